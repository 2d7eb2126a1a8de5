/*
 * Turns a section of numbered keys into a plain list and back again. ReadNumberedEntries or
 * NumberedEntriesOf gives the entries, and NumberedListValues gives the list from them.
 * MergeListEdit combines a user's edit with a fresh read of the file. NumberedListWrites turns the
 * merged list into key writes. The functions keep no state, so the caller must reread the file
 * before merging and before computing writes.
 */
#include "settings/numbered_list.h"

#include <algorithm>
#include <map>
#include <optional>

#include "settings/settings_store.h"

namespace quorvel {
namespace {

// Linear search; MergeListEdit calls it per item, so a merge costs roughly the product of the list
// lengths.
bool Holds(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

std::vector<NumberedEntry> ReadNumberedEntries(const SettingsStore& settings, const std::string& section,
                                               int max_key) {
  return NumberedEntriesOf(settings.ReadSettings(section, NumberedKeys(max_key)));
}

std::vector<std::string> NumberedKeys(int max_key) {
  std::vector<std::string> keys;
  for (int number = 1; number <= max_key; ++number) keys.push_back(std::to_string(number));
  return keys;
}

std::vector<NumberedEntry> NumberedEntriesOf(const std::vector<std::optional<std::string>>& values) {
  std::vector<NumberedEntry> entries;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Slot i stands for key i+1, so a missing key leaves a gap in the numbers rather than shifting
    // later ones: {"a", nothing, "c"} gives {1 a}, {3 c}.
    if (values[i]) entries.emplace_back(static_cast<int>(i) + 1, *values[i]);
  }
  return entries;
}

std::vector<std::string> NumberedListValues(const std::vector<NumberedEntry>& entries, std::size_t max_items) {
  std::vector<std::string> values;
  for (const auto& [number, value] : entries) {
    // The bound is checked before each push, so empty values never count toward it and max_items 0
    // gives an empty list.
    if (values.size() == max_items) break;
    if (!value.empty()) values.push_back(value);
  }
  return values;
}

std::vector<std::string> MergeListEdit(const std::vector<std::string>& base, const std::vector<std::string>& edited,
                                       const std::vector<std::string>& stored, std::size_t max_items) {
  std::vector<std::string> merged;
  for (const std::string& item : edited) {
    // Every copy of such an item is dropped, even one the user duplicated. For base a b c, edited
    // a c, stored a b, the item c is dropped and a is kept.
    const bool removed_elsewhere = Holds(base, item) && !Holds(stored, item);
    if (!removed_elsewhere && merged.size() < max_items) merged.push_back(item);
  }
  for (const std::string& item : stored) {
    // The check against merged keeps a value stored twice to one copy. The check against edited
    // skips an item the user added as well, which the first loop already placed.
    if (!Holds(base, item) && !Holds(edited, item) && !Holds(merged, item) && merged.size() < max_items) {
      merged.push_back(item);
    }
  }
  return merged;
}

std::vector<NumberedEntry> NumberedListWrites(const std::vector<NumberedEntry>& stored,
                                              const std::vector<std::string>& list) {
  // On two entries with the same number the map keeps the first.
  std::map<int, std::string> now(stored.begin(), stored.end());
  std::vector<NumberedEntry> writes;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    const auto found = now.find(number);
    // A key missing from the file is written even when its new value is empty.
    if (found == now.end() || found->second != list[i]) writes.emplace_back(number, list[i]);
  }
  for (const auto& [number, value] : now) {
    // Keys past the new length are emptied, and NumberedListValues skips them on the next read.
    // Keys already empty are left alone: stored {1 a} {2 ""} {4 d} with list x gives {1 x}, {4
    // ""}.
    if (number > static_cast<int>(list.size()) && !value.empty()) writes.emplace_back(number, std::string());
  }
  return writes;
}

}  // namespace quorvel
