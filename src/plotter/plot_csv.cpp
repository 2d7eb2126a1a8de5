#include "plotter/plot_csv.h"

#include <algorithm>
#include <charconv>

#include "plot/csv_text.h"

namespace quorvel {

std::string PlotCsv(const PlotStore& store, const std::vector<std::string>& utf8_head,
                    const std::function<std::string(std::int64_t msecs)>& time_text) {
  const std::size_t columns = std::max<std::size_t>(utf8_head.size(), static_cast<std::size_t>(store.SeriesCount()) + 1);
  std::vector<std::string> fields(utf8_head);
  fields.resize(columns);
  std::string text = kUtf8Bom + CsvLine(fields);

  // The lines of one read share their time: it is written once for them.
  std::int64_t last_msecs = 0;
  std::string last_time;
  store.ForEachLine([&](std::int64_t msecs, std::int64_t, const std::vector<std::optional<double>>& values) {
    if (last_time.empty() || msecs != last_msecs) {
      last_msecs = msecs;
      last_time = time_text(msecs);
    }
    fields[0] = last_time;
    for (std::size_t column = 1; column < columns; ++column) {
      std::string& field = fields[column];
      field.clear();
      if (column - 1 >= values.size() || !values[column - 1]) continue;
      char number[32];
      const auto [end, error] = std::to_chars(number, number + sizeof number, *values[column - 1]);
      (void)error;  // the shortest form of a double has at most 24 characters
      field.assign(number, end);
    }
    text += CsvLine(fields);
  });
  return text;
}

}  // namespace quorvel
