#include "platform/outer_size.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace quorvel {

void OuterSize::Apply(QWidget* window) const { Place(window, QSize(0, 0)); }

void OuterSize::AdoptFrame(QWidget* window) {
  if (adopted_ || !window->isVisible()) return;
  const QSize frame = window->frameGeometry().size() - window->size();
  if (frame.isNull() || frame.width() < 0 || frame.height() < 0) return;
  adopted_ = true;
  if (window->isMaximized() || window->isFullScreen()) return;
  Place(window, frame);
}

void OuterSize::Place(QWidget* window, QSize frame) const {
  const QScreen* screen = window->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  // A large scale factor or a small screen can leave less room than the
  // designed size: the window then fills the room there is, so that its
  // title bar and every edge stay reachable.
  QSize outer = outer_;
  const QRect room = screen != nullptr ? screen->availableGeometry() : QRect();
  if (room.isValid()) outer = outer.boundedTo(room.size());
  if (border_ == Border::kFixed) {
    window->setFixedSize(outer - frame);
  } else {
    window->resize(outer - frame);
  }
  if (!room.isValid()) return;
  const QPoint centred = room.center() - QPoint(outer.width() / 2, outer.height() / 2);
  // A window as large as the room would start a pixel before it.
  window->move(std::max(centred.x(), room.left()), std::max(centred.y(), room.top()));
}

}  // namespace quorvel

