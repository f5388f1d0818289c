// GMime, the MIME library the display path reads mail with: its header, and its start on first
// use. Include this instead of <gmime/gmime.h>: GLib's headers use "signals" as a name, which
// Qt's headers define as a keyword.
#pragma once

#ifdef signals
#undef signals
#include <gmime/gmime.h>
#define signals Q_SIGNALS
#else
#include <gmime/gmime.h>
#endif

void UseGMime();
