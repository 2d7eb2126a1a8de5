/*
 * Sends every settings write through one place that notices a refused write. It also ties the
 * persisted lists to their keys: BindLists selects each stored index first, then connects the
 * lists so that later choices by the user are written back.
 */
#include "app/settings_binding.h"

#include <QComboBox>
#include <string>

#include "settings/settings_store.h"
#include "engine/gbk_text.h"
#include "platform/editable_combo_box.h"
#include "platform/list_select.h"

namespace quorvel {

SettingsBinding::SettingsBinding(const SettingsStore& store, QObject* parent) : QObject(parent), store_(store) {}

void SettingsBinding::Write(std::string_view section, std::string_view key, std::string_view value) {
  // Only kTooLarge is reported; every other result returns quietly.
  if (store_.TryWriteSetting(section, key, value) != SettingsStore::WriteResult::kTooLarge) return;
  // The store never rewrites a file it could not read whole.
  if (refused_told_) return;
  // The flag makes this the only time per object that writesRefused is emitted.
  refused_told_ = true;
  emit writesRefused();
}

void SettingsBinding::BindLists(const std::vector<PersistedList>& lists) {
  // All lists are restored before any is connected, so restoring writes nothing back.
  for (const PersistedList& persisted : lists) {
    SelectClamped(persisted.list,
                  TextToInteger(store_.ReadSetting(persisted.section, persisted.key, persisted.default_index)));
  }
  for (const PersistedList& persisted : lists) {
    // `persisted` is captured by value, so the lambda does not depend on the vector passed in.
    auto keep = [this, persisted] {
      Write(persisted.section, persisted.key, std::to_string(persisted.list->currentIndex()));
    };
    // An editable list writes only when an item is picked from it, not on typed text.
    if (auto* editable = qobject_cast<EditableComboBox*>(persisted.list)) {
      connect(editable, &EditableComboBox::itemChosen, this, keep);
    } else {
      connect(persisted.list, &QComboBox::activated, this, keep);
    }
  }
}

}  // namespace quorvel
