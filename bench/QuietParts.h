// What the window benchmarks build the main window with: a tray and a shell that do nothing, so
// that only the program's own work is timed.
#pragma once

#include "app/TX_Form.h"
#include "platform/DesktopShell.h"
#include "settings/TX_Options.h"
#include "tray/TX_TrayShell.h"

#include <memory>
#include <string>

class NoTray : public TTrayShell {
public:
  bool Add(const TNotifyIconData&) override { return true; }
  bool Modify(const TNotifyIconData&) override { return true; }
  bool Delete(const TNotifyIconData&) override { return true; }
};

class NoSound : public TShellServices {
public:
  void PlayMailBeep() override {}
  void OpenReader(const std::string&) override {}
};

// The main window over Options, with the tray and the sound that do nothing.
inline std::unique_ptr<TTarvexForm> QuietForm(std::unique_ptr<TOptions> Options)
{
  static NoTray tray;
  static NoSound sound;
  TTarvexFormParts parts;
  parts.TrayShell = &tray;
  parts.Shell = &sound;
  parts.Options = std::move(Options);
  return std::make_unique<TTarvexForm>(std::move(parts));
}
