/*
 * Turns received byte pieces into numbered lines and each line into series values. Feed cuts the
 * bytes at CR and LF, holding an unfinished line in partial_ across pieces, along with flags for a
 * line to drop and for a CR that ended the last piece. EndLine counts every end and, unless the
 * line is dropped, resets the per-line state and hands the text to ReadFields. ReadFields sends
 * each field to TakeLabelled or TakeBare; both read numbers through ReadNumber and end in Take,
 * which finds the series through SeriesOf and keeps only the first value of each series in a line.
 */
#include "plotter/plot_line_parser.h"

#include <charconv>
#include <cmath>

namespace quorvel {
namespace {

bool IsDelimiter(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLabelMark(char c) { return c == ':' || c == '='; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

enum class Number {
  kValue,      // a value a plot can show
  kUnshowable, // a number, but nan, an infinity or beyond a double
  kNone,       // no number at all
};

// Only `text` is lowered, and only ASCII letters, so `lower` must already be lowercase: "NaN" and
// "INF" match.
bool SameLetters(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != lower[i]) return false;
  }
  return true;
}

// Reads a whole field as a decimal number. std::from_chars reads alike in
// every locale; it is given only what the decimal form allows, since it
// would also take "inf", "nan" and a number followed by anything.
Number ReadNumber(std::string_view text, double& value) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t sign = i;
  std::size_t digits = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) ++digits;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && IsDigit(text[i]); ++i) ++digits;
  }
  // `digits` counts integer and fraction digits together, so ".5" and "5." pass, while ".", "+" or
  // "-" alone fall to the word check.
  if (digits == 0) {
    // The sign is skipped, so "-inf" is unshowable; a lone sign leaves an empty word, which is no
    // number.
    const std::string_view word = text.substr(sign);
    const bool unshowable = SameLetters(word, "nan") || SameLetters(word, "inf") || SameLetters(word, "infinity");
    return unshowable ? Number::kUnshowable : Number::kNone;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) ++exponent_digits;
    if (exponent_digits == 0) return Number::kNone;
  }
  // Anything left over, as in "12abc" or "1e5x", makes the whole field no number.
  if (i != text.size()) return Number::kNone;
  // from_chars takes a minus but no plus.
  const std::size_t from = text[0] == '+' ? 1 : 0;
  const auto [end, error] = std::from_chars(text.data() + from, text.data() + text.size(), value);
  // An exponent beyond a double, as in "1e400", is out of range: a number that keeps its bare
  // place but gives no value.
  if (error == std::errc::result_out_of_range) return Number::kUnshowable;
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return Number::kNone;
  return Number::kValue;
}

}  // namespace

void PlotLineParser::Feed(std::string_view bytes, const LineSink& on_line) {
  std::size_t pos = 0;
  // An empty piece leaves the flag set, so the LF of a CR LF split by empty pieces is still
  // skipped.
  if (after_cr_ && !bytes.empty()) {
    after_cr_ = false;
    if (bytes[0] == '\n') pos = 1;
  }
  while (pos < bytes.size()) {
    const std::size_t end = bytes.find_first_of("\r\n", pos);
    const std::string_view piece = bytes.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // Checked before anything is appended, so partial_ never holds more than kMaxLineBytes: 60 KB
    // held plus a 5 KB piece drops the line.
    if (!dropping_ && partial_.size() + piece.size() > kMaxLineBytes) {
      dropping_ = true;
      too_long_ = true;
    }
    if (end == std::string_view::npos) {
      if (dropping_) {
        partial_.clear();
      } else {
        partial_.append(piece);
      }
      return;
    }
    // With nothing held, the piece is read in place without a copy; a dropped line's text is never
    // read.
    if (partial_.empty() || dropping_) {
      EndLine(piece, on_line);
    } else {
      partial_.append(piece);
      EndLine(partial_, on_line);
    }
    partial_.clear();
    pos = end + 1;
    if (bytes[end] == '\r') {
      if (pos == bytes.size()) {
        after_cr_ = true;
      } else if (bytes[pos] == '\n') {
        ++pos;
      }
    }
  }
}

void PlotLineParser::EndLine(std::string_view line, const LineSink& on_line) {
  // Counted before the drop check, so dropped lines still take their number.
  ++lines_;
  if (dropping_) {
    // Only a line dropped for its length is counted; one dropped after Interrupt() is not.
    if (too_long_) ++dropped_lines_;
    dropping_ = false;
    too_long_ = false;
    return;
  }
  line_.number = lines_;
  line_.values.clear();
  taken_ = 0;
  bare_numbers_ = 0;
  ReadFields(line);
  if (!line_.values.empty()) on_line(line_);
}

void PlotLineParser::ReadFields(std::string_view line) {
  fields_.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    bool after_blanks = true;
    // A field keeps after_blanks only if every delimiter before it is a space or tab; "temp:,23.5"
    // leaves the value empty, and it is skipped.
    for (; i < line.size() && IsDelimiter(line[i]); ++i) after_blanks = after_blanks && IsBlank(line[i]);
    const std::size_t start = i;
    while (i < line.size() && !IsDelimiter(line[i])) ++i;
    if (i > start) fields_.push_back({line.substr(start, i - start), after_blanks});
  }

  // The value after a label may stand in the next field, when only blanks
  // part them: "temp: 23.5", "temp :23.5", "temp = 23.5".
  const auto next_after_blanks = [this](std::size_t k) {
    return k + 1 < fields_.size() && fields_[k + 1].after_blanks;
  };
  for (std::size_t k = 0; k < fields_.size(); ++k) {
    const std::string_view field = fields_[k].text;
    const std::size_t mark = field.find_first_of(":=");
    std::string_view name;
    std::string_view value;
    if (mark != std::string_view::npos) {
      name = field.substr(0, mark);
      value = field.substr(mark + 1);
    } else if (next_after_blanks(k) && IsLabelMark(fields_[k + 1].text[0])) {
      name = field;
      value = fields_[++k].text.substr(1);
    } else {
      TakeBare(field);
      continue;
    }
    if (value.empty() && next_after_blanks(k)) value = fields_[++k].text;
    TakeLabelled(name, value);
  }
}

void PlotLineParser::TakeLabelled(std::string_view name, std::string_view value) {
  double number = 0;
  // A labelled nan or inf gives nothing and takes no bare place.
  if (name.empty() || ReadNumber(value, number) != Number::kValue) return;
  Take(name, number);
}

void PlotLineParser::TakeBare(std::string_view field) {
  double number = 0;
  const Number read = ReadNumber(field, number);
  if (read == Number::kNone) return;
  ++bare_numbers_;
  // In "a 1 nan 3" the word takes no place, so 1 goes to series "1", nan holds place 2, and 3 goes
  // to series "3".
  if (read != Number::kValue) return;
  char name[12];
  const auto [end, error] = std::to_chars(name, name + sizeof name, bare_numbers_);
  (void)error;  // a line of 64 KB has fewer than 10^11 fields
  Take(std::string_view(name, static_cast<std::size_t>(end - name)), number);
}

void PlotLineParser::Take(std::string_view name, double value) {
  const int series = SeriesOf(name);
  if (series < 0) {
    ++skipped_values_;
    return;
  }
  // SeriesOf returns below kMaxSeries (64), so the shift stays within the 64-bit mask.
  const std::uint64_t bit = std::uint64_t{1} << series;
  if ((taken_ & bit) != 0) return;
  taken_ |= bit;
  line_.values.push_back({series, value});
}

int PlotLineParser::SeriesOf(std::string_view name) {
  // The transparent comparator finds a string_view without building a std::string.
  const auto found = series_.find(name);
  if (found != series_.end()) return found->second;
  if (SeriesCount() >= kMaxSeries) return -1;
  const int series = SeriesCount();
  names_.emplace_back(name);
  series_.emplace(names_.back(), series);
  return series;
}

void PlotLineParser::Interrupt() {
  partial_.clear();
  // Only the line the next end closes is dropped.
  dropping_ = true;
  too_long_ = false;
  after_cr_ = false;
}

void PlotLineParser::Clear() {
  lines_ = 0;
  series_.clear();
  names_.clear();
  skipped_values_ = 0;
  dropped_lines_ = 0;
}

const std::string& PlotLineParser::SeriesName(int series) const {
  // A static empty string lets a reference be returned for any series that does not exist.
  static const std::string kNone;
  return series >= 0 && series < SeriesCount() ? names_[static_cast<std::size_t>(series)] : kNone;
}

}  // namespace quorvel
