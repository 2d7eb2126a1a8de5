#pragma once

// The numbers in received text lines, as boards print them to be plotted:
// "temp:23.5,hum:41" or "12 -3 0.5".
//
// The bytes come in pieces cut anywhere. A line ends at CR, LF or CR LF (a
// CR that ends one piece and an LF that starts the next are one end too).
// Lines are numbered from 1, each end counting, also of a line that gives
// nothing. A line is cut into fields at spaces, tabs, commas and semicolons:
//   - `name:value` or `name=value` gives the value to the series `name`
//     (GBK bytes, as received); blanks may stand around the ':' or '='
//     ("temp: 23.5", "temp = 23.5"), a comma or semicolon may not;
//   - a bare number gives it to the series named by its place among the
//     line's bare numbers, "1", "2", ...; a word takes no place, while a
//     number no plot can show (nan, inf, 1e400) keeps its place and gives
//     nothing, so a column that goes bad does not move the ones after it;
//   - anything else is skipped.
// A number is decimal: an optional sign, digits with an optional fraction
// (".5" and "5." too) and an optional exponent ("-2.5e-3"), read alike in
// every locale. A series takes one value a line, the first. A line without
// values gives nothing. A line longer than kMaxLineBytes is dropped whole,
// and no more than that is ever held of a line.
// The first kMaxSeries names become series, numbered in the order they first
// come; values of further names are skipped and counted.
//
//   parser.Feed("temp:23.5,hum:41\r", on_line);  // line 1: series 0 = 23.5, series 1 = 41
//   parser.Feed("\n12 -3\n", on_line);          // line 2: series 2 ("1") = 12, series 3 ("2") = -3

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

struct PlotValue {
  int series;
  double value;

  friend bool operator==(const PlotValue&, const PlotValue&) = default;
};

// The values of one line, in the order of their fields.
struct PlotLine {
  std::int64_t number = 0;
  std::vector<PlotValue> values;
};

class PlotLineParser {
 public:
  static constexpr std::size_t kMaxLineBytes = 64 * 1024;
  static constexpr int kMaxSeries = 64;
  using LineSink = std::function<void(const PlotLine&)>;

  // Reads the next piece of the stream; `on_line` gets each line it ends
  // that gives values, in order (the line is valid during the call).
  void Feed(std::string_view bytes, const LineSink& on_line);

  // The stream has a gap (its reader stopped a while): the line being read
  // lost its end or the line after it its start, so the line the next end
  // closes is dropped.
  void Interrupt();

  // Forgets the series, the counts and the line numbers: the next line ends
  // as line 1. A line being read stays, its end is still to come.
  void Clear();

  int SeriesCount() const { return static_cast<int>(names_.size()); }
  // The name of a series, "" for one that does not exist.
  const std::string& SeriesName(int series) const;
  // Values skipped because kMaxSeries series were made before their name
  // came.
  std::uint64_t SkippedValues() const { return skipped_values_; }
  // Lines dropped for being longer than kMaxLineBytes.
  std::uint64_t DroppedLines() const { return dropped_lines_; }
  // The lines ended so far (the number of the last one).
  std::int64_t Lines() const { return lines_; }
  // The bytes held of the line being read (at most kMaxLineBytes).
  std::size_t HeldBytes() const { return partial_.size(); }

 private:
  // The part of a line between delimiters; `after_blanks` when only spaces
  // and tabs stand between it and the one before.
  struct Field {
    std::string_view text;
    bool after_blanks;
  };

  void EndLine(std::string_view line, const LineSink& on_line);
  void ReadFields(std::string_view line);
  void TakeLabelled(std::string_view name, std::string_view value);
  void TakeBare(std::string_view field);
  void Take(std::string_view name, double value);
  // The series of `name`, made when there is room; -1 when there is not.
  int SeriesOf(std::string_view name);

  std::string partial_;      // the line being read, when it started in an earlier piece
  bool dropping_ = false;    // the line being read is dropped at its end
  bool too_long_ = false;    // ... because it is too long
  bool after_cr_ = false;    // the last byte read was a CR: an LF now ends nothing
  std::int64_t lines_ = 0;

  std::map<std::string, int, std::less<>> series_;  // by name; at most kMaxSeries
  std::vector<std::string> names_;                  // by series
  std::uint64_t skipped_values_ = 0;
  std::uint64_t dropped_lines_ = 0;

  // Reused from line to line, so that reading a line allocates nothing.
  std::vector<Field> fields_;
  PlotLine line_;
  std::uint64_t taken_ = 0;  // the series the line being read gave values, a bit each
  int bare_numbers_ = 0;     // of the line being read
};

}  // namespace quorvel
