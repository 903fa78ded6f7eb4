#pragma once

#include <functional>

class QWidget;

namespace kavit {

// One answer to a modal window that is about to be shown: when it is the active modal widget
// and `matches` it, `act` runs on it (and closes it, or leaves it for the user).
struct ModalAnswer {
  std::function<bool(QWidget& active)> matches;
  std::function<void(QWidget& active)> act;
  // Runs instead of `act` when no matching window became active in time; `active` is the modal
  // widget active then, or nullptr.
  std::function<void(QWidget* active)> missed;
};

// Queues the answer on a zero-delay timer that looks at the active modal widget. While another
// window is active it looks again on the next turn of the event loop, up to kAnswerTurns turns:
// so an answer queued before a chain of dialogs finds its own when that dialog's run begins.
inline constexpr int kAnswerTurns = 2000;
void AnswerNextModal(ModalAnswer answer);

// An answer to the next dialog of QtToolkit built from the template.
ModalAnswer AnswerTemplate(int templateId, std::function<void(QWidget& dialog)> act,
                           std::function<void(QWidget* active)> missed);

}  // namespace kavit
