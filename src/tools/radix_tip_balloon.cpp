#include "tools/radix_tip_balloon.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPoint>
#include <QScreen>
#include <QString>
#include <algorithm>
#include <string>

#include "log/log_view.h"
#include "platform/balloon_tip.h"
#include "platform/gbk_codec.h"
#include "tools/radix_tip.h"

namespace quorvel {
namespace {

// Pixels the bubble may add around its text: its padding on both sides, with
// room to spare.
constexpr int kBubbleEdges = 40;
// Cells shown when there is no screen to measure.
constexpr std::size_t kCellsWithoutScreen = 8;
// Times the tip is built again with fewer cells when it came out too wide.
constexpr int kNarrowingSteps = 4;

// Widths in the tip's font: the room for a line of text on the screen, and
// what a line holds besides its cells.
struct TipRoom {
  int line = 0;
  int label_and_more = 0;
  int cell = 1;
};

TipRoom MeasureRoom(const BalloonTip& tip, const QPoint& screen_point) {
  const QScreen* screen = QGuiApplication::screenAt(screen_point);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  const QFontMetrics metrics(tip.font());
  TipRoom room;
  room.line = screen == nullptr ? -1 : screen->availableGeometry().width() - kBubbleEdges;
  room.label_and_more = std::max({metrics.horizontalAdvance(QStringLiteral(u"16进制：")),
                                  metrics.horizontalAdvance(QStringLiteral(u"10进制：")),
                                  metrics.horizontalAdvance(QStringLiteral(u" 2进制："))}) +
                        metrics.horizontalAdvance(QStringLiteral(u"…"));
  // A cell is 8 bytes and a space: digits, question marks, four Chinese
  // characters, or bytes that are no GBK character, one U+FFFD each.
  room.cell = std::max({1, metrics.horizontalAdvance(QStringLiteral(u"00000000 ")),
                        metrics.horizontalAdvance(QStringLiteral(u"     ??? ")),
                        metrics.horizontalAdvance(QStringLiteral(u"中中中中 ")),
                        metrics.horizontalAdvance(QString(8, QChar::ReplacementCharacter) + u' ')});
  return room;
}

std::size_t CellsThatFit(const TipRoom& room) {
  if (room.line < 0) return kCellsWithoutScreen;
  const int cells_room = room.line - room.label_and_more;
  return cells_room <= 0 ? 0 : static_cast<std::size_t>(cells_room / room.cell);
}

// The widest line as the balloon lays the text out.
int WidestLine(const QFontMetrics& metrics, const QString& text) {
  int widest = 0;
  qsizetype start = 0;
  for (qsizetype at = 0; at <= text.size(); ++at) {
    if (at == text.size() || text[at] == u'\r' || text[at] == u'\n') {
      widest = std::max(widest, metrics.horizontalAdvance(text.mid(start, at - start)));
      start = at + 1;
    }
  }
  return widest;
}

}  // namespace

std::size_t RadixTipCellsThatFit(const BalloonTip& tip, const QPoint& screen_point) {
  return CellsThatFit(MeasureRoom(tip, screen_point));
}

void ShowRadixTip(const LogView& log, BalloonTip& tip) {
  const QPoint pointer = QCursor::pos();
  const TipRoom room = MeasureRoom(tip, pointer);
  std::size_t max_cells = CellsThatFit(room);
  const auto selection_size = static_cast<std::size_t>(std::max<qint64>(0, log.SelectedTextSize()));
  const SelectionPrefixReader read_prefix = [&log](std::size_t max_bytes) { return log.SelectedTextPrefix(max_bytes); };
  QString text = FromGbkLines(RadixTipText(read_prefix, selection_size, max_cells));
  if (text.isEmpty()) return;

  // Tabs, control characters or unusual glyphs in the pieces can make cells
  // wider than reckoned: build the tip again with proportionally fewer cells,
  // and with none when that does not settle it.
  const QFontMetrics metrics(tip.font());
  for (int step = 1; room.line >= 0 && max_cells > 0; ++step) {
    const int widest = WidestLine(metrics, text);
    if (widest <= room.line) break;
    const std::size_t scaled = max_cells * static_cast<std::size_t>(room.line - room.label_and_more) /
                               static_cast<std::size_t>(widest - room.label_and_more);
    max_cells = step == kNarrowingSteps ? 0 : std::min(max_cells - 1, scaled);
    text = FromGbkLines(RadixTipText(read_prefix, selection_size, max_cells));
  }
  tip.ShowTip(pointer, text, 0);
}

}  // namespace quorvel
