/*
 * Reads named strings from a program file's version block and shows them in a modal About box.
 * GetVersionValue walks the block's translation list and returns the first non-empty value. Fill
 * puts each value into the %s of a label's design text. ShowAbout brings an already visible box
 * forward, or builds, fills and runs one for the running program; OK and bare Escape end it with
 * 1.
 */
#include "windows/TX_About.h"

#include "ui_TX_About.h"

#include "TarvexResources.h"
#include "platform/DisplayText.h"
#include "platform/FormatText.h"
#include "platform/ProgramTitle.h"
#include "platform/VersionBlock.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>

#include <string_view>

namespace {

constexpr int kModalOK = 1;

// Little-endian 16-bit read: bytes 0x09 then 0x04 give 0x0409; the caller keeps Offset + 1 inside
// Bytes.
std::uint16_t Get16(std::string_view Bytes, std::size_t Offset)
{
  return static_cast<std::uint16_t>(static_cast<unsigned char>(Bytes[Offset]) |
                                    static_cast<unsigned char>(Bytes[Offset + 1]) << 8);
}

// A design text with one %s, the version string's bytes in its place, for display.
QString WithValue(const QString& Design, const std::string& Value)
{
  return ToDisplayText(FormatText(Design.toStdString(), {Value}), -1);
}

} // namespace

std::string GetVersionValue(const std::string& FileName, const std::string& Name, const std::string& Default)
{
  std::string result = Default;
  const std::optional<std::string> block = ReadVersionBlock(FileName);
  if (!block) return Default;

  // The paths keep their doubled backslashes; empty parts between them are skipped.
  std::string_view root, translations;
  if (!VerQueryValue(*block, "\\\\", root) || !VerQueryValue(*block, "\\\\VarFileInfo\\\\Translation", translations))
    return Default;
  // Each translation is four bytes, language then code page; integer division drops a trailing
  // partial entry, so 10 bytes give 2 entries.
  const std::size_t count = translations.size() / 4;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string path = "\\\\StringFileInfo\\\\" +
                             VersionTableKey(Get16(translations, 4 * i), Get16(translations, 4 * i + 2)) +
                             "\\\\" + Name;
    std::string_view value;
    if (VerQueryValue(*block, path, value)) {
      // Anything from the first NUL on is dropped; an empty result tries the next translation, and
      // if none has text, Default stays.
      value = value.substr(0, value.find('\0'));
      if (!value.empty()) {
        result = std::string(value);
        break;
      }
    }
  }
  return result;
}

TAboutForm::TAboutForm()
  : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                       Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
    FUi(std::make_unique<Ui::AboutForm>())
{
  FUi->setupUi(this);
  connect(FUi->OKButton, &QPushButton::clicked, this, [this] { done(kModalOK); });
}

TAboutForm::~TAboutForm() = default;

void TAboutForm::Fill(const std::string& FileName)
{
  // The caption's design carries the %s that takes the program title.
  setWindowTitle(WithValue(windowTitle(), ProgramTitle().toStdString()));

  // The application's icon, the program's main icon when none is set.
  QIcon icon = QApplication::windowIcon();
  if (icon.isNull()) icon = TarvexIcon(QStringLiteral("MAINICON"));
  FUi->LogoImage->setPixmap(icon.pixmap(32, 32));

  FUi->ProductLabel->setText(WithValue(FUi->ProductLabel->text(), GetVersionValue(FileName, "FileDescription", "")));
  FUi->VersionLabel->setText(WithValue(FUi->VersionLabel->text(), GetVersionValue(FileName, "FileVersion", "")));
  FUi->CopyrightLabel->setText(WithValue(FUi->CopyrightLabel->text(), GetVersionValue(FileName, "LegalCopyright", "")));
  FUi->CommentsLabel->setText(WithValue(FUi->CommentsLabel->text(), GetVersionValue(FileName, "Comments", "")));
}

void TAboutForm::keyPressEvent(QKeyEvent* Key)
{
  // Only an unmodified Escape is taken over; every other key keeps the dialog's handling.
  if (Key->key() == Qt::Key_Escape && Key->modifiers() == Qt::NoModifier) {
    FUi->OKButton->click();
    return;
  }
  QDialog::keyPressEvent(Key);
}

std::unique_ptr<TAboutForm> CreateAboutForm(const std::string& FileName)
{
  auto form = std::make_unique<TAboutForm>();
  form->Fill(FileName);
  return form;
}

bool ShowAbout()
{
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* open = qobject_cast<TAboutForm*>(window); open && open->isVisible()) {
      open->raise();
      open->activateWindow();
      return true;
    }
  const std::unique_ptr<TAboutForm> form =
    CreateAboutForm(QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());
  // The box is destroyed on return; 1 comes only from OK or Escape.
  return form->exec() == kModalOK;
}
