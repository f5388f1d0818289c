/*
 * Calls g_mime_init once, on the first UseGMime call.
 */
#include "platform/GMimeLibrary.h"


void UseGMime()
{
  static const bool started = [] {
    g_mime_init();
    return true;
  }();
  (void)started;
}
