#pragma once

// The main window's choices in the settings file: every write goes through
// here, and the lists whose selection the file keeps are restored from it
// and written back when the user chooses.

#include <QObject>
#include <string_view>
#include <vector>

#include "app/main_controls.h"

namespace quorvel {

class SettingsStore;

class SettingsBinding : public QObject {
  Q_OBJECT

 public:
  SettingsBinding(const SettingsStore& store, QObject* parent);

  // Writes the value. A settings file too large to be rewritten emits
  // writesRefused, once: without a word the user would lose every choice
  // from then on.
  void Write(std::string_view section, std::string_view key, std::string_view value);

  // Selects each list's stored index (clamped to the list), then writes the
  // index the user chooses from then on. A typed text in an editable list is
  // no choice; only an item picked from it is.
  void BindLists(const std::vector<PersistedList>& lists);

 signals:
  void writesRefused();

 private:
  const SettingsStore& store_;
  bool refused_told_ = false;
};

}  // namespace quorvel
