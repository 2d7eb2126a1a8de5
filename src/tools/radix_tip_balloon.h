#pragma once

// The selection radix tip on screen: the words selected in the log, read as
// hexadecimal numbers, shown with their decimal and binary values in the
// balloon tip at the mouse pointer.

#include <QPoint>
#include <cstddef>

namespace quorvel {

class BalloonTip;
class LogView;

// ShowRadixTip, the handler of the left-button release in the log: shows the
// radix tip of the log's selection at the mouse pointer's position on the
// screen, without time-out, so that it stays until the next click or key
// press, or until the next tip replaces it. Nothing is shown when there is
// no tip text (an empty selection, or spaces only); a tip already up stays.
// The tip has cells for as many pieces as fit on the screen's width
// (RadixTipCellsThatFit; fewer when unusual characters make its cells wider)
// and "…" at the end of its lines when it leaves pieces out. It reads only the
// start of the selection (at most kRadixTipReadCap bytes), so its cost and
// its size do not grow with the selection.
// The selection "01 FF 1A" -> three lines "16进制：      01       FF       1A ",
// "10进制：       1      255       26 ", " 2进制：00000001 11111111 00011010 "
void ShowRadixTip(const LogView& log, BalloonTip& tip);

// How many cells fit into a tip shown at `screen_point`: the width of the
// screen there (its available part), less the bubble's edges, the label and
// the "…", divided by the width of the widest usual cell in the tip's font
// (digits, question marks, Chinese characters, replacement characters).
std::size_t RadixTipCellsThatFit(const BalloonTip& tip, const QPoint& screen_point);

}  // namespace quorvel
