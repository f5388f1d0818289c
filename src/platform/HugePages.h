#pragma once

#include <cstddef>

// Asks the system to back a large buffer that is about to be filled with huge pages where it
// grants them (Linux, transparent huge pages in "madvise" mode): filling 50 MB then costs some
// 25 page faults instead of some 13,000. Smaller buffers, and systems without the facility,
// are left as they are; the buffer's contents are never touched.
void PreferHugePages(void* data, std::size_t size);

// Gives the pages that the heap holds free back to the system, after work that allocated and
// freed much (a check of a large mailbox): what stays resident is what is in use. Does nothing
// where the C library offers no way.
void ReturnFreePages();
