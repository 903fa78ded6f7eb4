/*
 * Runs a callback on a modal window that opens later: a zero-delay timer looks at the active modal
 * widget and queues itself again, one event-loop turn at a time, until the window matches or the
 * turns run out.
 */
#include "ui/qt/modal_answer.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <utility>

#include "ui/qt/qt_toolkit.h"

namespace kavit {

namespace {

void Attempt(std::shared_ptr<const ModalAnswer> answer, int turnsLeft) {
  QTimer::singleShot(0, qApp, [answer = std::move(answer), turnsLeft] {
    QWidget* active = QApplication::activeModalWidget();
    // An empty matches counts as no match, so such an answer ends in missed once the turns are
    // spent.
    if (active != nullptr && answer->matches && answer->matches(*active)) {
      if (answer->act) answer->act(*active);
    } else if (turnsLeft <= 0) {
      if (answer->missed) answer->missed(active);
    } else {
      Attempt(answer, turnsLeft - 1);
    }
  });
}

}  // namespace

void AnswerNextModal(ModalAnswer answer) {
  Attempt(std::make_shared<const ModalAnswer>(std::move(answer)), kAnswerTurns);
}

ModalAnswer AnswerTemplate(int templateId, std::function<void(QWidget& dialog)> act,
                           std::function<void(QWidget* active)> missed) {
  return {[templateId](QWidget& active) { return TemplateIdOf(&active) == templateId; },
          std::move(act), std::move(missed)};
}

}  // namespace kavit
