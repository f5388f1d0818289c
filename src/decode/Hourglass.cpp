#include "decode/Hourglass.h"

#include <utility>

namespace {
HourglassHook& InstalledHook()
{
  static HourglassHook hook;
  return hook;
}
}  // namespace

HourglassHook SetHourglassHook(HourglassHook Hook)
{
  return std::exchange(InstalledHook(), std::move(Hook));
}

ScopedHourglassHook::ScopedHourglassHook(HourglassHook Hook)
  : FPrevious(SetHourglassHook(std::move(Hook)))
{
}

ScopedHourglassHook::~ScopedHourglassHook()
{
  SetHourglassHook(std::move(FPrevious));
}

Hourglass::Hourglass()
{
  const HourglassHook& hook = InstalledHook();
  if (hook.Show) hook.Show();
  FRestore = hook.Restore;  // a hook changed meanwhile does not restore what this one showed
}

Hourglass::~Hourglass()
{
  try {
    if (FRestore) FRestore();
  } catch (...) {
    // A destructor may run while an exception is already on its way: never throw from here.
  }
}
