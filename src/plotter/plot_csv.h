#pragma once

// The kept values of a plot as a CSV file: UTF-8 with a byte order mark,
// comma-separated, CR LF; the head line, then a line per kept text line,
// oldest first: its time, then the value of each series, empty where the
// line gave that series none. Values are written in the shortest form that
// reads back as the same double ("23.5", "1e+300").
//
// The head's texts come UTF-8 from the caller (the core holds GBK names),
// as does the time's text, so that the caller's clock and zone apply.
//
//   PlotCsv(store, {"时间", "温度"}, time_text)
//   -> BOM "时间,温度\r\n2024-05-01 12:00:00.250,23.5\r\n"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plotter/plot_store.h"

namespace quorvel {

// `utf8_head`: the time column's title, then the name of each series (a
// series without a name gets an empty title; a name without a series an
// empty column). `time_text` gives the text of a time, msecs since the
// epoch.
std::string PlotCsv(const PlotStore& store, const std::vector<std::string>& utf8_head,
                    const std::function<std::string(std::int64_t msecs)>& time_text);

}  // namespace quorvel
