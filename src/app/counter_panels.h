#pragma once

// The RX and TX panels of the status bar. The counters change with every
// received batch, thousands of times a second; a panel shows at most one
// count a frame, always the latest.

#include <QObject>
#include <memory>
#include <string>
#include <string_view>

#include "platform/frame_throttle.h"

QT_BEGIN_NAMESPACE
class QLabel;
QT_END_NAMESPACE

namespace quorvel {

class CounterPanels : public QObject {
  Q_OBJECT

 public:
  enum Panel { kRx = 0, kTx = 1 };

  // `rx` and `tx` stay owned by their status bar.
  CounterPanels(QLabel* rx, QLabel* tx, QObject* parent);

  // Puts `text` (GBK) into the panel, as wide as the text needs and never
  // narrower than its designed 60 pixels, at most once a frame
  // (FrameThrottle).
  void Show(Panel panel, std::string_view text);

 private:
  struct Shown {
    QLabel* label = nullptr;
    // The length of the text the panel was last fitted to.
    int fitted_length = 0;
    std::string pending;
    std::unique_ptr<FrameThrottle> throttle;
  };

  static void ShowPending(Shown& shown);

  Shown panels_[2];
};

}  // namespace quorvel
