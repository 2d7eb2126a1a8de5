#pragma once

// A list of texts kept in one section of the settings file as the keys
// "1", "2", ... (the ports on other machines, for one). Two instances of the
// program that share the settings folder each edit the list they read at
// their start; an instance that wrote the whole list from its own copy would
// undo the other's changes. So an edit is merged with what the file holds
// now, and the merged list is written back as keys 1..n, each key written
// only when its value changes.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {

class SettingsStore;

// One key of the list as the file holds it: its number and its value.
using NumberedEntry = std::pair<int, std::string>;

// The keys "1" to "max_key" of `section`, in order, the file read once;
// missing keys are left out, empty ones kept (with an empty value).
std::vector<NumberedEntry> ReadNumberedEntries(const SettingsStore& settings, const std::string& section, int max_key);
// The same from the values of NumberedKeys(max_key), read by someone else
// (nothing for a missing key).
std::vector<std::string> NumberedKeys(int max_key);
std::vector<NumberedEntry> NumberedEntriesOf(const std::vector<std::optional<std::string>>& values);

// The list the entries hold: their non-empty values in key order, at most
// `max_items` (a list another instance edited may have gaps).
//   {1 "a"}, {2 ""}, {3 "b"} -> "a", "b"
std::vector<std::string> NumberedListValues(const std::vector<NumberedEntry>& entries, std::size_t max_items);

// The three-way merge of an edit: `base` is the list this instance read,
// `edited` what its user made of it, `stored` what the file holds now. The
// edited list stands, as it is (an item twice included), less the items
// another instance removed meanwhile (in base, not stored), followed by the
// items another instance added (in stored, not in base nor edited), in
// their order, once each; at most `max_items`.
//   base a b, edited a b c, stored a b d -> a b c d
//   base a b c, edited a c, stored a b -> a
std::vector<std::string> MergeListEdit(const std::vector<std::string>& base, const std::vector<std::string>& edited,
                                       const std::vector<std::string>& stored, std::size_t max_items);

// The writes that make the file hold `list` as keys 1..n: for each key whose
// stored value differs, the key and its new value; keys after n that still
// hold a value are emptied.
//   stored {1 a} {2 b} {3 c}, list a c -> {2 c} {3 ""}
std::vector<NumberedEntry> NumberedListWrites(const std::vector<NumberedEntry>& stored,
                                              const std::vector<std::string>& list);

}  // namespace quorvel
