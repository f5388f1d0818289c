// The main window's own values in the settings key: place, size and state, sort, code page,
// status bar and column widths, read at start-up and written at the end.
#include "app/TX_Form.h"

#include "app/TX_FormShared.h"
#include "app/WindowPlacement.h"
#include "platform/RegistryStore.h"
#include "settings/TX_Options.h"

#include "ui_TX_Form.h"

#include <QHeaderView>
#include <QStatusBar>
#include <QTreeView>

using namespace form_detail;

namespace {

// The window's place and size in its form, used until the stored settings say otherwise.
constexpr int FormLeft = 0;
constexpr int FormTop = 111;
constexpr int FormWidth = 650;
constexpr int FormHeight = 300;

// An integer value of the settings key: missing, or a text that is no number, gives Default.
int ReadInteger(const RegistryStore& Store, const char* Name, int Default)
{
  if (!Store.ValueExists(Name)) return Default;
  return StrToIntDef(Store.ReadString(Name), Default);
}

// Window state codes of the settings key: 0 normal, 1 minimised, 2 maximised.
int StateCode(Qt::WindowStates State)
{
  if (State & Qt::WindowMinimized) return 1;
  if (State & Qt::WindowMaximized) return 2;
  return 0;
}

}  // namespace

void TTarvexForm::LoadSettings()
{
  FLayoutLoaded = false;
  RegistryStore store;
  store.OpenKey(true);
  // Each value takes effect as soon as it is read: an error in a later one leaves these applied.
  QRect rect = geometry();
  rect.moveLeft(ReadInteger(store, "Left", FormLeft));
  setGeometry(rect);
  rect.moveTop(ReadInteger(store, "Top", FormTop));
  setGeometry(rect);
  rect.setWidth(ReadInteger(store, "Width", FormWidth));
  setGeometry(rect);
  rect.setHeight(ReadInteger(store, "Height", FormHeight));
  setGeometry(rect);
  // The screens may have changed since (a monitor unplugged), and a value may be unusable.
  const QRect fitted = FitToScreens(rect, AvailableScreenAreas(), minimumSizeHint().expandedTo(minimumSize()),
                                    QSize(FormWidth, FormHeight));
  if (fitted != rect) setGeometry(fitted);
  switch (ReadInteger(store, "State", StateCode(windowState()))) {
    case 0: setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)); break;
    case 1: setWindowState(windowState() | Qt::WindowMinimized); break;
    case 2: setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized); break;
    default: break;  // no state of ours: the window keeps the one it has
  }
  FSortColumn = ReadInteger(store, "SortColumn", 0);
  FSortDirect = ReadInteger(store, "SortDirect", -1);
  FCharSet = ReadInteger(store, "CharSet", -1);
  FUi->StatusBar->setVisible(ReadInteger(store, "StatusBar", 1) != 0);
  QHeaderView* header = FUi->MailView->header();
  for (int column = 0; column < header->count(); ++column) {
    const std::string name = "Column" + std::to_string(column);
    header->resizeSection(column, ReadInteger(store, name.c_str(), header->sectionSize(column)));
  }
  FLayoutLoaded = true;
}

void TTarvexForm::SaveSettings()
{
  RegistryStore store;
  store.OpenKey(true);
  // The normal rectangle: what the window has when restored, also while it is maximised,
  // minimised or hidden in the tray.
  const QRect rect = normalGeometry();
  const auto write = [&store](const std::string& Name, int Value) { store.WriteString(Name, std::to_string(Value)); };
  write("Left", rect.left());
  write("Top", rect.top());
  write("Width", rect.width());
  write("Height", rect.height());
  write("State", StateCode(windowState()));
  write("SortColumn", FSortColumn);
  write("SortDirect", FSortDirect);
  write("CharSet", FCharSet);
  store.WriteString("StatusBar", FUi->StatusBar->isHidden() ? "0" : "1");
  const QHeaderView* header = FUi->MailView->header();
  for (int column = 0; column < MailViewColumns; ++column)
    write("Column" + std::to_string(column), header->sectionSize(column));
  store.Flush();
}
