#include "app/counter_panels.h"

#include <QFontMetricsF>
#include <QLabel>
#include <algorithm>
#include <cmath>

#include "platform/gbk_codec.h"

namespace quorvel {
namespace {

// The designed width of the RX and TX panels; a panel is never narrower.
constexpr int kCounterPanelWidth = 60;

// The width a counter panel needs to show a text as long as `text` whatever
// its digits: each digit is measured as the font's widest one.
int CounterPanelWidth(const QLabel* panel, QString text) {
  const QFontMetricsF metrics(panel->font());
  QChar widest = QLatin1Char('0');
  for (char digit = '1'; digit <= '9'; ++digit) {
    if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest)) widest = QLatin1Char(digit);
  }
  for (QChar& ch : text) {
    if (ch.isDigit()) ch = widest;
  }
  const qreal text_width = metrics.horizontalAdvance(text);
  return static_cast<int>(std::ceil(text_width)) + 2 * panel->frameWidth() + 2 * panel->margin() +
         std::max(0, panel->indent());
}

}  // namespace

CounterPanels::CounterPanels(QLabel* rx, QLabel* tx, QObject* parent) : QObject(parent) {
  panels_[kRx].label = rx;
  panels_[kTx].label = tx;
  for (Shown& shown : panels_) {
    shown.fitted_length = static_cast<int>(shown.label->text().size());
    shown.throttle = std::make_unique<FrameThrottle>([&shown] { ShowPending(shown); });
  }
}

void CounterPanels::Show(Panel panel, std::string_view text) {
  Shown& shown = panels_[panel];
  shown.pending = text;
  shown.throttle->Request();
}

void CounterPanels::ShowPending(Shown& shown) {
  const QString text = FromGbk(shown.pending);
  shown.label->setText(text);
  // The panel is measured only when the text's length changes, which is
  // when a count gains or loses a digit, and then for the widest digits, so
  // that every count of that length fits.
  const int length = static_cast<int>(shown.pending.size());
  if (length == shown.fitted_length) return;
  shown.fitted_length = length;
  shown.label->setFixedWidth(std::max(kCounterPanelWidth, CounterPanelWidth(shown.label, text)));
}

}  // namespace quorvel
