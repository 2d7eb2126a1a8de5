// PlotLineParser and PlotStore: however the received bytes are cut into
// reads, the lines give the same values; there are never more than 64
// series, a line is never held beyond its limit, and the store's curves
// hold exactly the values of the lines it keeps.
//
// Two parsers read the same stream: one takes each stretch between two
// interruptions whole, the other each read as it comes, itself cut in two.
// After every interruption (and at the end) both must have given the same
// lines, names and counts.
//
// Input, a script of steps; each step's first byte % 5 chooses:
//   0  a read: a byte that cuts it, then a text (a length byte and the bytes)
//   1  a long read: a byte that cuts it, then a text of a two-byte length
//   2  a repeated read, for long lines: a text, then a byte; the text is
//      read (the byte + 1) times, each time as one read
//   3  an interruption: both parsers drop the line being read
//   4  time passes (a byte, ms) before the next reads; the store keeps 50 ms

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "plotter/plot_line_parser.h"
#include "plotter/plot_store.h"

namespace {

using namespace quorvel;
using namespace quorvel::fuzz;

struct Given {
  std::vector<std::int64_t> numbers;
  std::vector<PlotValue> values;  // of all lines, in order
  std::vector<std::size_t> ends;  // of each line's values in `values`
};

void CheckLine(const PlotLine& line, const PlotLineParser& parser) {
  FUZZ_CHECK(!line.values.empty());
  FUZZ_CHECK(line.number == parser.Lines());
  std::uint64_t seen = 0;
  for (const PlotValue& value : line.values) {
    FUZZ_CHECK(value.series >= 0 && value.series < parser.SeriesCount());
    FUZZ_CHECK(value.value == value.value && value.value - value.value == 0);  // finite
    const std::uint64_t bit = std::uint64_t{1} << value.series;
    FUZZ_CHECK((seen & bit) == 0);
    seen |= bit;
  }
}

PlotLineParser::LineSink Recorder(Given& given, const PlotLineParser& parser) {
  return [&given, &parser](const PlotLine& line) {
    CheckLine(line, parser);
    given.numbers.push_back(line.number);
    given.values.insert(given.values.end(), line.values.begin(), line.values.end());
    given.ends.push_back(given.values.size());
  };
}

void CheckSame(const PlotLineParser& whole, const Given& given_whole, const PlotLineParser& cut,
               const Given& given_cut) {
  FUZZ_CHECK(given_whole.numbers == given_cut.numbers);
  FUZZ_CHECK(given_whole.ends == given_cut.ends);
  FUZZ_CHECK(given_whole.values == given_cut.values);
  FUZZ_CHECK(whole.SeriesCount() == cut.SeriesCount());
  for (int series = 0; series < whole.SeriesCount(); ++series) {
    FUZZ_CHECK(whole.SeriesName(series) == cut.SeriesName(series));
  }
  FUZZ_CHECK(whole.Lines() == cut.Lines());
  FUZZ_CHECK(whole.SkippedValues() == cut.SkippedValues());
  FUZZ_CHECK(whole.DroppedLines() == cut.DroppedLines());
}

// The store's curves hold one point per kept line that gave their series a
// value, and no more lines than came.
void CheckStore(const PlotStore& store, std::int64_t lines) {
  std::size_t values = 0;
  std::size_t kept_lines = 0;
  store.ForEachLine([&](std::int64_t, std::int64_t, const std::vector<std::optional<double>>& row) {
    ++kept_lines;
    for (const std::optional<double>& value : row) values += value ? 1 : 0;
  });
  FUZZ_CHECK(kept_lines == store.KeptLines());
  FUZZ_CHECK(values == store.KeptPoints());
  FUZZ_CHECK(static_cast<std::int64_t>(kept_lines) <= lines);
  FUZZ_CHECK(store.SeriesCount() <= PlotLineParser::kMaxSeries);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  PlotLineParser whole;
  PlotLineParser cut;
  Given given_whole;
  Given given_cut;
  PlotStore store(50);
  std::int64_t now = 0;
  std::string stretch;  // read since the last interruption

  const PlotLineParser::LineSink to_whole = Recorder(given_whole, whole);
  const PlotLineParser::LineSink record_cut = Recorder(given_cut, cut);
  const PlotLineParser::LineSink to_cut = [&](const PlotLine& line) {
    record_cut(line);
    store.Add(line, now);
  };
  auto read = [&](std::string_view bytes, std::size_t at) {
    at = std::min(at, bytes.size());
    cut.Feed(bytes.substr(0, at), to_cut);
    cut.Feed(bytes.substr(at), to_cut);
    stretch.append(bytes);
    FUZZ_CHECK(cut.HeldBytes() <= PlotLineParser::kMaxLineBytes);
  };
  auto catch_up = [&] {
    whole.Feed(stretch, to_whole);
    stretch.clear();
    FUZZ_CHECK(whole.HeldBytes() <= PlotLineParser::kMaxLineBytes);
    CheckSame(whole, given_whole, cut, given_cut);
    CheckStore(store, cut.Lines());
  };

  while (!input.AtEnd()) {
    switch (input.Byte() % 5) {
      case 0: {
        const std::size_t at = input.Byte();
        read(input.Text(), at);
        break;
      }
      case 1: {
        const std::size_t at = input.Byte() * std::size_t{257};
        read(input.LongText(), at);
        break;
      }
      case 2: {
        const std::string_view text = input.Text();
        const int times = input.Byte() + 1;
        for (int i = 0; i < times; ++i) read(text, text.size());
        break;
      }
      case 3:
        catch_up();
        whole.Interrupt();
        cut.Interrupt();
        break;
      case 4:
        now += input.Byte();
        break;
    }
    FUZZ_CHECK(cut.SeriesCount() <= PlotLineParser::kMaxSeries);
  }
  catch_up();
  return 0;
}
