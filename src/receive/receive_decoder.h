#pragma once

// Turns received bytes into log text: two hex digits and a space per byte in
// hex display, the characters themselves in text display (the two bytes of a
// double-byte GBK character joined), and the timed line wrap. Qt-free:
// ReceiveDisplay applies the result to the log, the wrap timer and the
// counter.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// How received bytes are shown: 单选框_16显示 or 单选框_ASCII显示. The
// window holds the one in force; the buttons show it.
enum class DisplayMode { kHex, kText };

// The receive options in force while a batch is decoded.
struct ReceiveOptions {
  bool wrap = false;                        // 选择框_自动换行 ticked
  DisplayMode display = DisplayMode::kHex;
  int WrapIntervalMs = 50;                  // the integer value of the wrap interval box
};

// What one batch asks of the main window, applied in this order:
//   if (wrap_period) wrap timer.SetPeriod(*wrap_period);
//   if (wrap_break)  Append("\r\n"), or with wrap_only_open_line a line
//                    break only where the log's last line is not empty;
//                    still in the style before
//   if (set_style)   SetStyle(RxStyle);
//   if (append)      Append(text), or in hexadecimal display
//                    AppendHex(hex_bytes);
//   if (scroll)      ScrollToEnd();
//   CountRx(count);
struct ReceiveOutput {
  std::optional<int> wrap_period;  // set while line wrap is ticked
  bool wrap_break = false;
  // In text display the timed wrap starts a new line only where the log's
  // last line holds something: after a line the data ended itself (CR, LF),
  // or at the start of the log, there is no line to end. In hexadecimal
  // display the break is written as it comes.
  bool wrap_only_open_line = false;
  bool set_style = false;          // every non-empty batch
  // True when some byte of the batch is shown on its own, even with an empty
  // text (byte 0 in text display).
  bool append = false;
  std::string text;                // GBK, in text display
  // In hexadecimal display: the received bytes, shown as "%02X " each
  // (HexGroups) and kept by the log as the bytes themselves.
  std::string hex_bytes;
  std::uint64_t count = 0;         // every byte counts, in every display
  bool scroll = false;             // every non-empty batch
};

// Received bytes come in batches; a batch gives the same log, counts and
// timer periods as handing its bytes over one at a time, because the wrap
// timer can only tick between batches and the options do not change inside
// one. So the log is written, scrolled and counted once per batch.
class ReceiveDecoder {
 public:
  // Decodes `bytes` in order.
  // - Line wrap ticked: the wrap period is WrapIntervalMs (the timer starts
  //   with the first byte after a stop; setting the same period again does
  //   nothing); a pending wrap breaks the line before the batch.
  // - Hex display: "%02X " per byte, handed over as the bytes themselves.
  //   "\x01\x03\x0A" -> "01 03 0A "
  // - Text display: a byte below 128 is shown as itself (byte 0 as nothing);
  //   a byte of 128 or above is held as a lead byte, and the next byte of 128
  //   or above is shown together with it; bytes below 128 in between are
  //   shown at once and the lead byte keeps waiting, across batches and
  //   display switches. "\xB0\x41\xA1" -> "A\xB0\xA1"
  //   A received CR immediately followed by a received LF is one line break,
  //   also when the two arrive in different batches: the CR's break is shown
  //   at once and the LF then adds nothing (it is counted all the same). A
  //   lone CR and a lone LF are each a line break; an LF after a CR with
  //   anything received between them (a byte 0, a waiting lead byte) is a
  //   break of its own, written as a second CR where it would otherwise meet
  //   the CR in one append, which the log takes as one break.
  ReceiveOutput DecodeReceivedBytes(std::string_view bytes, const ReceiveOptions& options);

  // One byte, 0..255: a batch of one.
  ReceiveOutput DecodeReceivedByte(int byte, const ReceiveOptions& options);

  // The tick of the wrap timer: the next batch that arrives while line wrap
  // is ticked starts on a new line. The caller then stops the timer
  // (period 0).
  void OnWrapTick() { WrapPending = true; }

 private:
  bool WrapPending = false;
  // The last byte received was a CR shown as a line break in text display.
  bool after_cr_ = false;
  // The lead byte of a double-byte character waiting for its second byte;
  // 0 is the empty pair (a lead byte is never below 128).
  unsigned char PairBuffer = 0;
};

}  // namespace quorvel
