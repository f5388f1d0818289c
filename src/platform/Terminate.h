#pragma once

// The application's request to end. Exit sets it and ends every running event loop, so that a
// wait for the server gives up at once instead of holding the program open.
void RequestTerminate();
bool Terminating();
// For tests that run several "program lifetimes" in one process.
void ResetTerminate();

// While the machine goes to sleep, every wait for a server ends at once as a closed connection
// (the connections would die in the sleep anyway); set when sleep is announced, cleared on waking.
void SetWaitsSuspended(bool Suspended);
bool WaitsSuspended();
