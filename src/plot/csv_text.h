#pragma once

// Lines of comma-separated values as spreadsheets read them (RFC 4180).

#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// Put before the first line, it tells spreadsheets that the file is UTF-8,
// so that they read its Chinese.
inline constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// The field as it stands in a line: in double quotes, its quotes doubled,
// when it holds a comma, a quote, a line break or a space at either end;
// else as it is. `a,b` -> `"a,b"`; `say "hi"` -> `"say ""hi"""`
std::string CsvField(std::string_view field);

// The fields joined by commas, ending in CR LF.
std::string CsvLine(const std::vector<std::string>& fields);

}  // namespace quorvel
