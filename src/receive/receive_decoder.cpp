#include "receive/receive_decoder.h"

namespace quorvel {
namespace {

// Bytes of text display that stand for themselves, whatever came before:
// all but byte 0, CR, LF and the bytes of double-byte characters.
bool IsShownAsItIs(unsigned char byte) { return byte != 0 && byte != '\r' && byte != '\n' && byte < 0x80; }

}  // namespace

ReceiveOutput ReceiveDecoder::DecodeReceivedBytes(std::string_view bytes, const ReceiveOptions& options) {
  ReceiveOutput out;
  if (bytes.empty()) return out;

  if (options.wrap) {
    out.wrap_period = options.WrapIntervalMs;
    // Only the first byte of a batch can find the flag set: the tick that
    // sets it is handled between batches.
    out.wrap_break = WrapPending;
    out.wrap_only_open_line = WrapPending && options.display == DisplayMode::kText;
    WrapPending = false;
  }
  out.set_style = true;

  if (options.display == DisplayMode::kHex) {
    out.hex_bytes.assign(bytes);
    out.append = true;
    after_cr_ = false;
  } else {
    out.text.reserve(bytes.size() + 1);
    for (std::size_t i = 0; i < bytes.size();) {
      // Most received text is bytes shown as they are: taken as a run.
      std::size_t run = i;
      while (run < bytes.size() && IsShownAsItIs(static_cast<unsigned char>(bytes[run]))) ++run;
      if (run > i) {
        out.text.append(bytes.substr(i, run - i));
        out.append = true;
        after_cr_ = false;
        i = run;
        continue;
      }
      const char c = bytes[i++];
      const auto byte = static_cast<unsigned char>(c);
      const bool joins_cr = after_cr_ && c == '\n';
      after_cr_ = c == '\r';
      if (byte < 0x80) {
        out.append = true;
        // The text of byte 0 is empty; an LF right after a CR is its break.
        if (byte == 0 || joins_cr) continue;
        if (c == '\n' && !out.text.empty() && out.text.back() == '\r') {
          out.text.push_back('\r');
        } else {
          out.text.push_back(c);
        }
      } else if (PairBuffer == 0) {
        PairBuffer = byte;
      } else {
        out.text.push_back(static_cast<char>(PairBuffer));
        out.text.push_back(c);
        PairBuffer = 0;
        out.append = true;
      }
    }
  }

  out.count = bytes.size();
  out.scroll = true;
  return out;
}

ReceiveOutput ReceiveDecoder::DecodeReceivedByte(int byte, const ReceiveOptions& options) {
  const char c = static_cast<char>(byte);
  return DecodeReceivedBytes(std::string_view(&c, 1), options);
}

}  // namespace quorvel
