#pragma once

// The RX and TX panels of the status bar. The counters change with every
// received batch, thousands of times a second; a panel shows at most one
// count a frame, always the latest.

#include <QElapsedTimer>
#include <QObject>
#include <string>
#include <string_view>

QT_BEGIN_NAMESPACE
class QLabel;
class QTimer;
QT_END_NAMESPACE

namespace quorvel {

class CounterPanels : public QObject {
  Q_OBJECT

 public:
  enum Panel { kRx = 0, kTx = 1 };

  // `rx` and `tx` stay owned by their status bar.
  CounterPanels(QLabel* rx, QLabel* tx, QObject* parent);

  // Puts `text` (GBK) into the panel, as wide as the text needs and never
  // narrower than its designed 60 pixels. The text shows at once when the
  // panel was last written a frame ago or more, otherwise at the end of that
  // frame.
  void Show(Panel panel, std::string_view text);

 private:
  struct Shown {
    QLabel* label = nullptr;
    // The length of the text the panel was last fitted to.
    int fitted_length = 0;
    std::string pending;
    QElapsedTimer since_shown;
    QTimer* frame_end = nullptr;
  };

  void ShowPending(Shown& shown);

  Shown panels_[2];
};

}  // namespace quorvel
