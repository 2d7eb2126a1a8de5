/*
 * Measures each character's advance in the current font once and caches it: ASCII codes in a fixed
 * array, all other codes in a hash, both emptied by SetFont.
 */
#include "platform/font_advances.h"

#include <QFont>
#include <QString>
#include <algorithm>

namespace quorvel {

FontAdvances::FontAdvances(const QFont& font) : metrics_(font) {}

void FontAdvances::SetFont(const QFont& font) {
  metrics_ = QFontMetricsF(font);
  ascii_.fill(0);
  others_.clear();
}

qreal FontAdvances::Of(char32_t code) const {
  if (code < 0x20) code = u' ';
  if (code < ascii_.size()) {
    qreal& known = ascii_[code];
    // The floor of 1 also keeps a measured entry from reading as the unmeasured 0.
    if (known == 0) known = std::max<qreal>(1, metrics_.horizontalAdvance(QChar(code)));
    return known;
  }
  auto known = others_.constFind(code);
  if (known == others_.constEnd()) {
    known = others_.insert(code, std::max<qreal>(1, metrics_.horizontalAdvance(QString::fromUcs4(&code, 1))));
  }
  return *known;
}

}  // namespace quorvel
