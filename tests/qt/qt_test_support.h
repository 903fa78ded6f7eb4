#pragma once

// Playing the user of the Qt dialogs: modal dialogs are answered from zero-delay timers that
// find the active modal widget, and controls are clicked, typed into and picked with real
// mouse and key events.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <functional>
#include <string>

#include "ui/qt/modal_answer.h"
#include "ui/qt/qt_toolkit.h"

namespace kavit::test {

// A window that no answer was waiting for is a failure; it is closed so that the test goes on.
inline void CloseUnanswered(QWidget* active, const std::string& expected) {
  ADD_FAILURE() << expected << " was not shown; the active modal window was "
                << (active != nullptr ? active->windowTitle().toStdString() : "none");
  if (auto* dialog = qobject_cast<QDialog*>(active)) dialog->reject();
}

// Answers the next dialog built from the template, once it runs.
inline void Answer(int templateId, std::function<void(QWidget& dialog)> act) {
  AnswerNextModal(AnswerTemplate(templateId, std::move(act), [templateId](QWidget* active) {
    CloseUnanswered(active, "Dialog " + std::to_string(templateId));
  }));
}

// Answers the next modal window of a Qt class (a file dialog, a message box).
template <typename Window>
void AnswerWindow(std::function<void(Window& window)> act) {
  AnswerNextModal(
      {[](QWidget& active) { return qobject_cast<Window*>(&active) != nullptr; },
       [act = std::move(act)](QWidget& active) { act(*qobject_cast<Window*>(&active)); },
       [](QWidget* active) { CloseUnanswered(active, "A window of the class asked"); }});
}

template <typename Widget>
Widget* Find(QWidget& dialog, int controlId) {
  auto* widget = qobject_cast<Widget*>(ControlWidget(&dialog, controlId));
  EXPECT_NE(widget, nullptr) << "control " << controlId << " of dialog " << TemplateIdOf(&dialog);
  return widget;
}

// A mouse click in the middle of a push button, or on the box of a check box.
inline void Click(QWidget& dialog, int controlId) {
  auto* button = Find<QAbstractButton>(dialog, controlId);
  if (button == nullptr) return;
  QPoint where = button->rect().center();
  if (auto* box = qobject_cast<QCheckBox*>(button)) {
    QStyleOptionButton option;
    option.initFrom(box);
    where = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
  }
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, where);
}

// Replaces the text of an edit box as typed: everything selected, then the new keys.
inline void Type(QWidget& dialog, int controlId, const QString& text) {
  QWidget* box = ControlWidget(&dialog, controlId);
  ASSERT_NE(box, nullptr) << "edit box " << controlId;
  box->setFocus();
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  if (text.isEmpty()) {
    QTest::keyClick(box, Qt::Key_Delete);
  } else {
    QTest::keyClicks(box, text);
  }
}

// Picks entry n (from 1) of a drop-down list: opens it and clicks the entry.
inline void Pick(QWidget& dialog, int controlId, int entry) {
  auto* list = Find<QComboBox>(dialog, controlId);
  if (list == nullptr) return;
  ASSERT_TRUE(entry >= 1 && entry <= list->count()) << "entry " << entry;
  list->showPopup();
  QAbstractItemView* view = list->view();
  const QRect item = view->visualRect(view->model()->index(entry - 1, 0));
  ASSERT_TRUE(item.isValid());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
}

// What the user sees in a control.
inline std::string Shown(QWidget& dialog, int controlId) {
  QWidget* widget = ControlWidget(&dialog, controlId);
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
  if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) return box->toPlainText().toStdString();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().toStdString();
  if (auto* list = qobject_cast<QComboBox*>(widget)) return list->currentText().toStdString();
  if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title().toStdString();
  ADD_FAILURE() << "no text control " << controlId;
  return {};
}

inline int Selection(QWidget& dialog, int controlId) {
  auto* list = Find<QComboBox>(dialog, controlId);
  return list != nullptr ? list->currentIndex() + 1 : -1;
}

inline bool Enabled(QWidget& dialog, int controlId) {
  QWidget* widget = ControlWidget(&dialog, controlId);
  return widget != nullptr && widget->isEnabled();
}

inline bool Ticked(QWidget& dialog, int controlId) {
  auto* box = Find<QAbstractButton>(dialog, controlId);
  return box != nullptr && box->isChecked();
}

}  // namespace kavit::test
