// ReceiveDecoder: however the received bytes are cut into batches, the log,
// its styles, the receive count and the wrap timer end up the same.
//
// Three decoders see the same bursts, option changes and timer ticks: one
// takes each burst whole, one in the pieces the input chooses, one byte by
// byte. Each applies what its decoder asks to a model of the main window;
// after every step the three windows must agree. The log keeps what each
// append holds in the log's stored form (LogStore::ToStored), so the check
// holds whatever text the decoder renders per byte; ModelWindow::Append is
// the one place that knows how the log takes an append.
//
// Input, a script of steps; each step's first byte % 8 chooses:
//   0-3  a burst: a length byte (1..32 bytes), the bytes, and four bytes
//        whose bits mark where the second decoder cuts the burst
//   4    the wrap timer ticks (only while it runs)
//   5    line wrap ticked or unticked
//   6    the display: next byte % 2 is hex or text
//   7    the wrap interval: next byte chooses from kIntervals
// A sender writing in its own style between steps is step 4 with a set high
// bit (byte >= 0x80).

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "log/log_store.h"
#include "receive/receive_decoder.h"

namespace {

using namespace quorvel::fuzz;
using quorvel::ReceiveDecoder;
using quorvel::ReceiveOptions;
using quorvel::ReceiveOutput;

constexpr int kIntervals[] = {50, 500, 0, -5, 1, INT_MAX, INT_MIN, -1};

// What the main window does with a decoder's output: the wrap timer with its
// period rules, the log with the style each byte was written in, the counter.
struct ModelWindow {
  std::string log;
  std::string styles;  // per byte of log: 'T' another writer's style, 'R' RxStyle
  char style = 'T';
  std::uint64_t rx_count = 0;
  int period = 0;
  int timer_starts = 0;
  bool appended = false;  // an append since the last burst began

  void Append(std::string_view text) {
    const std::string stored = quorvel::LogStore::ToStored(text);
    log += stored;
    styles.append(stored.size(), style);
    appended = true;
  }

  // Negative is 0; 0 stops; the same period again changes nothing.
  void SetPeriod(int ms) {
    ms = std::max(ms, 0);
    if (ms == period) return;
    period = ms;
    if (ms > 0) ++timer_starts;
  }

  void Apply(const ReceiveOutput& out) {
    if (out.wrap_period) SetPeriod(*out.wrap_period);
    FUZZ_CHECK(!out.wrap_only_open_line || out.wrap_break);
    if (out.wrap_break) Append("\r\n");
    if (out.set_style) style = 'R';
    if (out.append) Append(out.text);
    FUZZ_CHECK(out.scroll == (out.count > 0));
    rx_count += out.count;
  }

  void Tick(ReceiveDecoder& decoder) {
    decoder.OnWrapTick();
    SetPeriod(0);
  }

  bool operator==(const ModelWindow&) const = default;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  ReceiveDecoder whole_decoder, cut_decoder, single_decoder;
  ModelWindow whole, cut, single;
  ReceiveOptions options;

  for (int step = 0; step < 256 && !input.AtEnd(); ++step) {
    const std::uint8_t what = input.Byte();
    switch (what % 8) {
      case 0:
      case 1:
      case 2:
      case 3: {
        const std::size_t length = 1 + input.Byte() % 32;
        std::string burst;
        for (std::size_t i = 0; i < length && !input.AtEnd(); ++i) burst.push_back(static_cast<char>(input.Byte()));
        const std::uint32_t cuts = input.Word() | static_cast<std::uint32_t>(input.Word()) << 16;
        whole.appended = cut.appended = single.appended = false;

        whole.Apply(whole_decoder.DecodeReceivedBytes(burst, options));
        std::size_t piece_start = 0;
        for (std::size_t i = 0; i < burst.size(); ++i) {
          if (i + 1 == burst.size() || (cuts >> i) & 1) {
            cut.Apply(cut_decoder.DecodeReceivedBytes(std::string_view(burst).substr(piece_start, i + 1 - piece_start),
                                                      options));
            piece_start = i + 1;
          }
        }
        for (const char c : burst) single.Apply(single_decoder.DecodeReceivedByte(static_cast<unsigned char>(c), options));
        break;
      }
      case 4:
        if (what >= 0x80) {
          for (ModelWindow* window : {&whole, &cut, &single}) {
            window->style = 'T';
            window->Append("TX");
          }
        } else if (whole.period > 0) {
          whole.Tick(whole_decoder);
          cut.Tick(cut_decoder);
          single.Tick(single_decoder);
        }
        break;
      case 5:
        options.wrap = !options.wrap;
        break;
      case 6:
        options.display = input.Byte() % 2 == 0 ? quorvel::DisplayMode::kHex : quorvel::DisplayMode::kText;
        break;
      default:
        options.WrapIntervalMs = kIntervals[input.Byte() % 8];
        break;
    }
    FUZZ_CHECK(whole == cut);
    FUZZ_CHECK(whole == single);
  }

  // An empty batch asks for nothing and keeps a pending line break.
  const ReceiveOutput nothing = whole_decoder.DecodeReceivedBytes({}, options);
  FUZZ_CHECK(!nothing.wrap_period && !nothing.wrap_break && !nothing.set_style && !nothing.append && !nothing.scroll &&
             nothing.count == 0);
  return 0;
}
