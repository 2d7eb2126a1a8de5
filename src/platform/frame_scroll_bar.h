#pragma once

// A vertical scroll bar whose range and value follow every change at once
// but which repaints at most once per frame (FrameThrottle): a view whose
// range moves with every received batch, thousands of times a second, costs
// one repaint a frame. A drag of the user's own shows at once.
//
//   view->setVerticalScrollBar(new FrameScrollBar);

#include <QScrollBar>

#include "platform/frame_throttle.h"

namespace quorvel {

class FrameScrollBar : public QScrollBar {
 public:
  FrameScrollBar();

 protected:
  void sliderChange(SliderChange change) override;

 private:
  FrameThrottle repaint_;
};

}  // namespace quorvel
