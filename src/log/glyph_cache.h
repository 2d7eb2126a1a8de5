#pragma once

// The screen look of the log's text styles: for each style its font, its
// metrics and the glyphs of its characters, built on first use, and the
// advance widths the log wraps its rows with.

#include <QFont>
#include <QFontMetricsF>
#include <QRawFont>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "log/log_layout.h"

class QPaintDevice;

namespace quorvel {

class GlyphCache {
 public:
  // One style's look.
  struct Look {
    QFont font;
    QFontMetricsF metrics{QFont()};
    QRawFont raw;
    qreal ascent = 0;
    qreal below = 0;  // descent and leading
    qreal raise = 0;  // vertical offset in pixels, upwards
    qreal cell = 0;   // width of "0"
    std::uint32_t colour = 0;
    int top_px = 0;     // rows holding only this style: pixels above the baseline...
    int bottom_px = 0;  // ...and below it
    std::array<quint32, 128> ascii;                // glyph of each ASCII character, filled on demand
    std::unordered_map<quint16, quint32> pairs;  // glyph of each GBK pair, filled on demand
  };

  // Styles are looked up in `store`; fonts are measured for `device`.
  GlyphCache(const LogStore& store, const QPaintDevice* device);
  ~GlyphCache();

  // Forgets every look (the fonts or the device's resolution changed).
  void Reset() { looks_.clear(); }

  Look& LookOf(StyleId style);

  // The advance of one character (one or two GBK bytes) in `style`. A tab is
  // four spaces; other control characters are drawn blank, one space wide.
  // In a CJK monospace font a double-byte character is held to exactly two
  // cells, so that columns of hexadecimal bytes stay in line with it.
  LogUnits Measure(StyleId style, std::string_view character);

  // The glyph of a character in `look`'s raw font; 0 when it has none or the
  // bytes are no GBK character (they are then drawn through Qt's fallback).
  quint32 GlyphOf(Look& look, unsigned char lead, unsigned char trail, int length);

  // True for the bytes that are drawn blank.
  static bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

 private:
  const LogStore& store_;
  const QPaintDevice* device_;
  std::vector<std::unique_ptr<Look>> looks_;
};

}  // namespace quorvel
