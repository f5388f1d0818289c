#pragma once
// The program's title: the caption of its own boxes and of the About box. It is kept here rather
// than in Qt's application display name, which the X11 and Wayland platforms would append to the
// title of every window ("Options — Tarvex 1.7"); the program's windows carry exactly their own
// titles.
#include <QString>

void SetProgramTitle(const QString& Title);
// Empty until set.
QString ProgramTitle();
