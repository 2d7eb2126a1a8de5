/*
 * Builds a Look for each text style the first time it is asked for and keeps it until Reset. Each
 * Look is used to measure characters in layout units and to map ASCII characters and GBK pairs to
 * glyph indexes of the style's raw font. Both kinds of lookup are cached per look.
 */
#include "log/glyph_cache.h"

#include <QPaintDevice>
#include <QString>
#include <cmath>

#include "log/log_font.h"
#include "platform/gbk_codec.h"

namespace quorvel {
namespace {

constexpr quint32 kUnknownGlyph = 0xFFFFFFFFu;

}  // namespace

GlyphCache::GlyphCache(const LogStore& store, const QPaintDevice* device) : store_(store), device_(device) {}

GlyphCache::~GlyphCache() = default;

GlyphCache::Look& GlyphCache::LookOf(StyleId style) {
  // Looks are held through unique_ptr, so a returned Look& stays valid when a later style grows
  // looks_.
  if (style < looks_.size() && looks_[style]) return *looks_[style];
  if (looks_.size() <= style) looks_.resize(static_cast<std::size_t>(style) + 1);
  auto look = std::make_unique<Look>();
  const TextStyle& text_style = store_.Style(style);
  look->font = LogFont(text_style);
  look->metrics = QFontMetricsF(look->font, device_);
  look->raw = QRawFont::fromFont(look->font);
  look->ascent = look->metrics.ascent();
  look->below = look->metrics.descent() + look->metrics.leading();
  // This converts points to pixels; 3 pt at 96 dpi raises the text by 4 px.
  look->raise = text_style.offset_pt * device_->logicalDpiY() / 72.0;
  look->cell = look->metrics.horizontalAdvance(QLatin1Char('0'));
  look->colour = text_style.colour;
  look->ascii.fill(kUnknownGlyph);
  // Raising the text moves it up, so the raise adds to the space above the baseline and takes from
  // the space below.
  look->top_px = static_cast<int>(std::ceil(look->ascent + look->raise));
  look->bottom_px = static_cast<int>(std::ceil(look->below - look->raise));
  looks_[style] = std::move(look);
  return *looks_[style];
}

LogUnits GlyphCache::Measure(StyleId style, std::string_view character) {
  Look& look = LookOf(style);
  // character must not be empty, since its first byte is read unchecked.
  const auto lead = static_cast<unsigned char>(character[0]);
  qreal width = 0;
  if (character.size() == 1 && lead == '\t') {
    width = 4 * look.metrics.horizontalAdvance(QLatin1Char(' '));
  } else if (character.size() == 1 && IsControl(lead)) {
    width = look.metrics.horizontalAdvance(QLatin1Char(' '));
  } else {
    width = look.metrics.horizontalAdvance(FromGbk(character));
    // A width within a tenth of a cell of two cells is snapped to two cells. With a cell of 8 px
    // and a measured 15.5 px, |15.5 − 16| = 0.5 ≤ 0.8, so the width becomes 16.
    if (character.size() == 2 && IsGbkPair(lead, static_cast<unsigned char>(character[1])) &&
        std::abs(width - 2 * look.cell) <= 0.1 * look.cell) {
      width = 2 * look.cell;
    }
  }
  return static_cast<LogUnits>(std::lround(width * kUnitsPerPixel));
}

quint32 GlyphCache::GlyphOf(Look& look, unsigned char lead, unsigned char trail, int length) {
  if (!look.raw.isValid()) return 0;
  if (length == 1 && lead < 0x80) {
    quint32& glyph = look.ascii[lead];
    // kUnknownGlyph marks a character not looked up yet, so that a result of 0 (no glyph) is
    // cached too and not asked for again.
    if (glyph == kUnknownGlyph) {
      const auto glyphs = look.raw.glyphIndexesForString(QString(QLatin1Char(static_cast<char>(lead))));
      glyph = glyphs.size() == 1 ? glyphs[0] : 0;
    }
    return glyph;
  }
  if (length == 2 && IsGbkPair(lead, trail)) {
    // The key puts the lead byte in the high byte and the trail byte in the low byte.
    const auto key = static_cast<quint16>(lead << 8 | trail);
    auto it = look.pairs.find(key);
    if (it == look.pairs.end()) {
      const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      const auto glyphs = look.raw.glyphIndexesForString(FromGbk(std::string_view(bytes, 2)));
      it = look.pairs.emplace(key, glyphs.size() == 1 ? glyphs[0] : 0).first;
    }
    return it->second;
  }
  return 0;
}

}  // namespace quorvel
