// The Options dialog driven as a user drives it: it runs modally through TOptions::Execute, and
// a queued call types, clicks and presses keys in it.
#pragma once

#include "settings/TX_Options.h"
#include "settings/TX_OptionsForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>

// Readable failures for texts of the windows.
inline void PrintTo(const QString& text, std::ostream* out)
{
  *out << '"' << text.toStdString() << '"';
}

template <class T>
inline T* Control(TOptionsForm& form, const char* name)
{
  T* control = form.findChild<T*>(name);
  if (!control) ADD_FAILURE() << "no control " << name;
  return control;
}

inline QLineEdit* Edit(TOptionsForm& form, const char* name) { return Control<QLineEdit>(form, name); }
inline QCheckBox* Check(TOptionsForm& form, const char* name) { return Control<QCheckBox>(form, name); }

// Types text, one key per character (a character beyond ASCII as a key that types it).
inline void Type(QWidget* widget, const QString& text)
{
  for (const QChar c : text) {
    if (c.unicode() < 0x80) QTest::keyClick(widget, c.toLatin1());
    else QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

// Replaces the text of an edit by typing: select all, then the characters.
inline void TypeInto(QLineEdit* edit, const QString& text)
{
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Backspace);
  else Type(edit, text);
}

inline void Click(QWidget* widget)
{
  QTest::mouseClick(widget, Qt::LeftButton);
}

// A key pressed wherever the focus is in the dialog: Enter, Esc.
inline void PressKey(TOptionsForm& form, Qt::Key key)
{
  QWidget* target = form.focusWidget() ? form.focusWidget() : &form;
  QTest::keyClick(target, key);
}

// Runs TOptions::Execute on options; once the dialog is open, user acts on it from a queued
// call and must close it. Answers what Execute answered. OpenBrowser goes to Execute.
inline bool RunDialog(TOptions& options, const std::function<void(TOptionsForm&)>& user,
                      std::function<bool(const std::string&)> openBrowser = {})
{
  bool ran = false;
  QMetaObject::invokeMethod(
    qApp,
    [&] {
      ran = true;
      if (!OptionsForm) {
        ADD_FAILURE() << "no Options dialog is open";
        return;
      }
      TOptionsForm& form = *OptionsForm;
      EXPECT_TRUE(form.isModal() && form.isVisible());
      EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
      user(form);
      if (form.isVisible()) {
        ADD_FAILURE() << "the dialog was left open";
        form.reject();
      }
    },
    Qt::QueuedConnection);
  const bool result = options.Execute(std::move(openBrowser));
  EXPECT_TRUE(ran);
  EXPECT_EQ(OptionsForm, nullptr);
  return result;
}

