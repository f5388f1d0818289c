// The hourglass hook: how the decoders show the busy cursor without knowing about Qt.
//
// decode/ and mail/ link the standard library only. The long text operations (TX_Decode's
// DecodeBase64Text and DecodeQPText, TX_CharSet's ConvertCharSet) put up the hourglass through
// an `Hourglass` guard; the guard calls the installed hook's Show when it is made and its
// Restore when it goes away, on every way out, errors included. Nothing is installed by
// default, so the guard is a no-op until the windows install a hook
// (QApplication::setOverrideCursor(Qt::WaitCursor) / restoreOverrideCursor()).
#pragma once

#include <functional>

struct HourglassHook {
  std::function<void()> Show;     // put up the hourglass
  std::function<void()> Restore;  // back to the default cursor; must not throw
};

// Installs Hook (empty members mean "do nothing") and returns the hook that was installed.
HourglassHook SetHourglassHook(HourglassHook Hook);

// Installs a hook for the guard's lifetime and puts the previous one back when it goes away.
class ScopedHourglassHook {
public:
  explicit ScopedHourglassHook(HourglassHook Hook);
  ~ScopedHourglassHook();
  ScopedHourglassHook(const ScopedHourglassHook&) = delete;
  ScopedHourglassHook& operator=(const ScopedHourglassHook&) = delete;

private:
  HourglassHook FPrevious;
};

// Shows the hourglass while it lives. The destructor restores the cursor also when the scope
// is left by an exception. If Show itself throws, nothing was shown and nothing is restored.
class Hourglass {
public:
  Hourglass();
  ~Hourglass();
  Hourglass(const Hourglass&) = delete;
  Hourglass& operator=(const Hourglass&) = delete;

private:
  std::function<void()> FRestore;  // the Restore of the hook that showed the hourglass
};
