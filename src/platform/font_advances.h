#pragma once

// The advances of characters in a font, each measured once: a long text in
// the send box draws every character by itself at the sum of the advances
// before it. A control character is as wide as a space, and a character no
// wider than nothing still takes a pixel, so that every walk over shown
// characters ends within the box's width in pixels.
// FontAdvances(font).Of(U'\t') == FontAdvances(font).Of(U' ')

#include <QFontMetricsF>
#include <QHash>
#include <array>

QT_BEGIN_NAMESPACE
class QFont;
QT_END_NAMESPACE

namespace quorvel {

class FontAdvances {
 public:
  explicit FontAdvances(const QFont& font);

  // Forgets what was measured in the old font.
  void SetFont(const QFont& font);
  const QFontMetricsF& Metrics() const { return metrics_; }

  qreal Of(char32_t code) const;

 private:
  QFontMetricsF metrics_;
  mutable std::array<qreal, 128> ascii_{};  // 0 until measured
  mutable QHash<char32_t, qreal> others_;
};

}  // namespace quorvel
