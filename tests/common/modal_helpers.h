#pragma once

// Answers the program's modal windows from inside a test: a message box is
// found once it is up, its title and text are recorded, and it is closed with
// OK, so the code that opened it goes on; a dialog gets the user's part.

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace quorvel::test {

class MessageBoxCatcher {
 public:
  // Starts watching; every box that comes up while the catcher lives is
  // recorded as "title|text" and accepted.
  MessageBoxCatcher() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || box->isHidden()) return;
      seen_ << box->windowTitle() + QLatin1Char('|') + box->text();
      box->accept();
    });
    timer_.start(5);
  }

  const QStringList& Seen() const { return seen_; }

 private:
  QTimer timer_;
  QStringList seen_;
};

// Runs `act` once, on the first modal window that is up and active while
// it lives: the user's part in a dialog that a call then opens and waits on.
class WhenModal {
 public:
  explicit WhenModal(std::function<void(QWidget*)> act) : act_(std::move(act)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || !modal->isVisible() || QApplication::activeWindow() != modal) return;
      timer_.stop();
      act_(modal);
    });
    timer_.start(5);
  }

 private:
  std::function<void(QWidget*)> act_;
  QTimer timer_;
};

}  // namespace quorvel::test
