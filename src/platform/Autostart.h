#pragma once
// Starting the program when the user logs in, the freedesktop way (XDG autostart): a desktop
// entry named tarvex.desktop in $XDG_CONFIG_HOME/autostart, which every Linux desktop's session
// starts at login. The file itself is the setting: nothing else remembers it.
#include <QString>

// The entry's path: $XDG_CONFIG_HOME/autostart/tarvex.desktop.
QString AutostartFile();

// Whether the program starts at login: the entry exists and is not switched off in it (Hidden,
// or the GNOME key for a disabled entry).
bool AutostartEnabled();

// Writes the entry starting Program (an absolute path), or removes it. False, with the reason in
// Error, when the file could not be written or removed.
bool SetAutostart(bool Enabled, const QString& Program, QString* Error = nullptr);

// Program as the Exec key of a desktop entry holds it: quoted where it has characters the key
// reserves, with the escapes the format asks for.
QString DesktopExecValue(const QString& Program);
