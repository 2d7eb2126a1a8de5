#include "platform/frame_scroll_bar.h"

namespace quorvel {

FrameScrollBar::FrameScrollBar() : QScrollBar(Qt::Vertical), repaint_([this] { update(); }) {}

void FrameScrollBar::sliderChange(SliderChange change) {
  if (isSliderDown()) {
    QScrollBar::sliderChange(change);  // the user's own drag shows at once
  } else {
    repaint_.Request();
  }
}

}  // namespace quorvel
