/*
 * Writes CSV text: CsvField quotes a field only where it has to, and CsvLine joins fields with
 * commas and ends the line in CR LF.
 */
#include "plot/csv_text.h"

namespace quorvel {

std::string CsvField(std::string_view field) {
  // An empty field has no edge to test, so it comes back empty and unquoted.
  const bool edge_space = !field.empty() && (field.front() == ' ' || field.back() == ' ');
  if (!edge_space && field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
  std::string quoted = "\"";
  for (const char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string CsvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) line += ',';
    line += CsvField(fields[i]);
  }
  line += "\r\n";
  return line;
}

}  // namespace quorvel
