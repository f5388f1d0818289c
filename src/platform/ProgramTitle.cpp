/*
 * Keeps the title in a function-local static, created on first use.
 */
#include "platform/ProgramTitle.h"

namespace {
QString& Title()
{
  static QString title;
  return title;
}
}  // namespace

void SetProgramTitle(const QString& Title_)
{
  Title() = Title_;
}

QString ProgramTitle()
{
  return Title();
}
