/*
 * Keeps the network serial-port addresses and shows them in the port list after the local ports.
 * At construction it reads the numbered entries of the network section of the settings and caps
 * them at kMaxNetworkPorts. It then appends them to the combo box, each with a tip. The 网络串口
 * action runs Edit, which asks through ask_ (AskNetworkPorts at first) for a new list. Edit merges
 * that list with what the settings file holds now, writes the numbered entries, refills the combo
 * box and keeps the chosen address chosen before it emits changed.
 */
#include "app/network_ports.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/window_settings.h"
#include "platform/gbk_codec.h"
#include "serial/network_address.h"
#include "settings/numbered_list.h"
#include "settings/settings_store.h"

namespace quorvel {
namespace {

// Any kind other than kRfc2217 is shown as raw TCP.
QString KindText(NetworkAddress::Kind kind) {
  return kind == NetworkAddress::kRfc2217 ? QStringLiteral("RFC 2217") : QStringLiteral("原始TCP");
}

// An entry that no longer parses still gets a tip, one saying the address is invalid, rather than
// being hidden.
QString EntryTip(const std::string& text) {
  const std::optional<NetworkAddress> address = ParseNetworkAddress(text);
  if (!address) return QStringLiteral("地址无效");
  return QStringLiteral("网络串口（%1）\n%2").arg(KindText(address->kind), FromGbk(text));
}

}  // namespace

NetworkPorts::NetworkPorts(QWidget* window, QComboBox* port_list, const SettingsStore& settings,
                           SettingsWriter write_setting)
    : QObject(window),
      window_(window),
      port_list_(port_list),
      settings_(settings),
      write_setting_(std::move(write_setting)),
      ask_(&AskNetworkPorts),
      edit_(new QAction(QStringLiteral("网络串口..."), this)) {
  setObjectName(QStringLiteral("networkPorts"));
  edit_->setObjectName(QStringLiteral("动作_网络串口"));
  connect(edit_, &QAction::triggered, this, &NetworkPorts::Edit);
  // The list is too narrow for an address: the chosen one is its tip.
  connect(port_list_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Indices below kLocalPortCount are local ports, whose names fit, so they get no tip.
    port_list_->setToolTip(index >= kLocalPortCount ? port_list_->itemText(index) : QString());
  });
  // Up to kNetworkKeysRead numbered keys are read, and at most kMaxNetworkPorts values are kept.
  addresses_ = NumberedListValues(ReadNumberedEntries(settings_, window_settings::kNetworkSection, kNetworkKeysRead),
                                  kMaxNetworkPorts);
  FillPortList();
}

// A restored port index that points past the list's end falls back to the first entry, but only
// while network entries exist.
void NetworkPorts::CheckStoredChoice(int stored_index) {
  if (!addresses_.empty() && stored_index >= port_list_->count()) port_list_->setCurrentIndex(0);
}

// Only the items after the local ports are removed and added again, so the local entries and their
// order are untouched.
void NetworkPorts::FillPortList() {
  while (port_list_->count() > kLocalPortCount) port_list_->removeItem(port_list_->count() - 1);
  int widest = 0;
  for (const std::string& text : addresses_) {
    const QString shown = FromGbk(text);
    port_list_->addItem(shown);
    port_list_->setItemData(port_list_->count() - 1, EntryTip(text), Qt::ToolTipRole);
    widest = std::max(widest, port_list_->fontMetrics().horizontalAdvance(shown));
  }
  // The list keeps its size; its drop-down is as wide as the longest address.
  port_list_->view()->setMinimumWidth(widest > 0 ? widest + 32 : 0);
}

// A cancel or an unchanged list returns here, so nothing is written and changed is not emitted.
void NetworkPorts::Edit() {
  const std::optional<std::vector<std::string>> edited = ask_(addresses_, window_);
  if (!edited || *edited == addresses_) return;
  std::vector<std::string> next(*edited);
  if (static_cast<int>(next.size()) > kMaxNetworkPorts) next.resize(kMaxNetworkPorts);

  // The chosen entry stays chosen where it is still in the list.
  const int chosen = port_list_->currentIndex();
  std::string chosen_address;
  // The chosen address is looked up in the old addresses_ before they are replaced, since the
  // index may mean another entry afterwards.
  if (chosen >= kLocalPortCount && chosen - kLocalPortCount < static_cast<int>(addresses_.size())) {
    chosen_address = addresses_[static_cast<std::size_t>(chosen - kLocalPortCount)];
  }
  // Another instance may have changed the list since it was read: the edit
  // is merged with what the file holds now.
  const std::vector<NumberedEntry> stored =
      ReadNumberedEntries(settings_, window_settings::kNetworkSection, kNetworkKeysRead);
  // MergeListEdit is given the list as it was, the edited list and the values now stored, and the
  // result is capped at kMaxNetworkPorts again.
  addresses_ = MergeListEdit(addresses_, next, NumberedListValues(stored, kNetworkKeysRead), kMaxNetworkPorts);
  for (const auto& [number, value] : NumberedListWrites(stored, addresses_)) {
    write_setting_(window_settings::kNetworkSection, std::to_string(number), value);
  }
  FillPortList();
  if (!chosen_address.empty()) {
    const auto found = std::find(addresses_.begin(), addresses_.end(), chosen_address);
    // When the address moved to position 2, the combo index is kLocalPortCount + 2. An address
    // that was removed falls back to index 0.
    const int index = found == addresses_.end() ? 0 : kLocalPortCount + static_cast<int>(found - addresses_.begin());
    port_list_->setCurrentIndex(index);
    // The stored port choice is rewritten only when the index moved, so the next start restores
    // the same address.
    if (index != chosen) write_setting_(window_settings::kPortSection, window_settings::kPort, std::to_string(index));
  } else {
    // A local port was chosen, and local indices do not change, so the same index is chosen again.
    port_list_->setCurrentIndex(chosen);
  }
  emit changed();
}

// Runs a modal dialog over a working copy of the list. It returns nothing on a cancel, and
// otherwise the list's texts in their shown order, converted back to GBK.
std::optional<std::vector<std::string>> AskNetworkPorts(const std::vector<std::string>& addresses, QWidget* parent) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("网络串口"));
  dialog.setWindowTitle(QStringLiteral("网络串口"));
  dialog.setMinimumWidth(360);

  auto* list = new QListWidget(&dialog);
  list->setObjectName(QStringLiteral("网络串口列表"));
  for (const std::string& text : addresses) list->addItem(FromGbk(text));

  auto* kind = new QComboBox(&dialog);
  kind->setObjectName(QStringLiteral("网络串口类型框"));
  kind->addItems({KindText(NetworkAddress::kRfc2217), KindText(NetworkAddress::kTcp)});
  auto* host = new QLineEdit(&dialog);
  host->setObjectName(QStringLiteral("网络串口主机框"));
  host->setPlaceholderText(QStringLiteral("主机名或IP地址"));
  // A line edit, not a spin box: a spin box turns a typed 70000 into 7000,
  // or 0 back into what it held, without a word. What is out of range is
  // refused in the note, as a bad host is.
  auto* port = new QLineEdit(QStringLiteral("2000"), &dialog);
  port->setObjectName(QStringLiteral("网络串口端口框"));
  // Ten characters leave room for a typed 70000, so that it reaches the range check and is refused
  // with a note instead of being cut off.
  port->setMaxLength(10);
  auto* note = new QLabel(&dialog);
  note->setObjectName(QStringLiteral("网络串口提示"));
  // The note shows, in red, why the typed address was refused.
  note->setStyleSheet(QStringLiteral("color: #C00000;"));

  auto button = [&](const char* text, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(text), &dialog);
    b->setObjectName(QString::fromUtf8(name));
    // Enter in the host box adds; it never closes the dialog.
    b->setAutoDefault(false);
    return b;
  };
  QPushButton* add = button("添加", "网络串口添加");
  QPushButton* change = button("修改", "网络串口修改");
  QPushButton* remove = button("删除", "网络串口删除");
  // No default button: a button box would make 确定 one, and Enter in the
  // host box would close the dialog.
  QPushButton* ok = button("确定", "网络串口确定");
  QPushButton* cancel = button("取消", "网络串口取消");

  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(QStringLiteral("类型："), &dialog), 0, 0);
  fields->addWidget(kind, 0, 1);
  fields->addWidget(new QLabel(QStringLiteral("主机："), &dialog), 1, 0);
  fields->addWidget(host, 1, 1);
  fields->addWidget(new QLabel(QStringLiteral("端口："), &dialog), 2, 0);
  fields->addWidget(port, 2, 1);
  auto* row = new QHBoxLayout;
  row->addWidget(add);
  row->addWidget(change);
  row->addWidget(remove);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(list);
  layout->addLayout(fields);
  layout->addLayout(row);
  layout->addWidget(note);
  auto* closing = new QHBoxLayout;
  closing->addStretch();
  closing->addWidget(ok);
  closing->addWidget(cancel);
  layout->addLayout(closing);

  // The address the fields give, or nothing with the reason shown.
  auto typed = [&]() -> std::optional<std::string> {
    bool number = false;
    // A typed " 70000 " trims and parses but fails the range check, and "abc" fails to parse. Both
    // show the same note.
    const int port_number = port->text().trimmed().toInt(&number);
    if (!number || port_number < 1 || port_number > 65535) {
      note->setText(QStringLiteral("端口应为1到65535之间的数字"));
      return std::nullopt;
    }
    const QString host_text = host->text().trimmed();
    // A host with a colon and no bracket is taken as IPv6 and bracketed, so "::1" becomes
    // "[::1]:2000" with the default port.
    const bool ipv6 = host_text.contains(QLatin1Char(':')) && !host_text.startsWith(QLatin1Char('['));
    // Index 0 is RFC 2217, which matches the order the kinds were added in.
    const QString text = (kind->currentIndex() == 0 ? QStringLiteral("rfc2217://") : QStringLiteral("tcp://")) +
                         (ipv6 ? QLatin1Char('[') + host_text + QLatin1Char(']') : host_text) + QLatin1Char(':') +
                         QString::number(port_number);
    const std::optional<NetworkAddress> address = ParseNetworkAddress(ToGbk(text));
    if (!address) {
      note->setText(QStringLiteral("主机名或IP地址无效"));
      return std::nullopt;
    }
    // The duplicate check compares the canonical text, and it skips the current row, so changing
    // an entry to its own address is not refused.
    const QString canonical = FromGbk(NetworkAddressText(*address));
    for (int i = 0; i < list->count(); ++i) {
      if (list->item(i)->text() == canonical && i != list->currentRow()) {
        note->setText(QStringLiteral("该地址已在列表中"));
        return std::nullopt;
      }
    }
    note->clear();
    return NetworkAddressText(*address);
  };
  auto add_typed = [&] {
    // The cap is checked before the fields, so a full list refuses any add.
    if (list->count() >= kMaxNetworkPorts) {
      note->setText(QStringLiteral("最多%1个网络串口").arg(kMaxNetworkPorts));
      return;
    }
    // Clearing the selection makes the duplicate check in typed() cover every row. The row-change
    // handler returns early for -1, so the fields are not overwritten.
    list->setCurrentRow(-1);
    if (const std::optional<std::string> text = typed()) {
      list->addItem(FromGbk(*text));
      list->setCurrentRow(list->count() - 1);
    }
  };
  QObject::connect(add, &QPushButton::clicked, &dialog, add_typed);
  QObject::connect(host, &QLineEdit::returnPressed, &dialog, add_typed);
  QObject::connect(change, &QPushButton::clicked, &dialog, [&] {
    if (list->currentRow() < 0) return;
    if (const std::optional<std::string> text = typed()) list->currentItem()->setText(FromGbk(*text));
  });
  QObject::connect(remove, &QPushButton::clicked, &dialog, [&] {
    // takeItem only detaches the item from the list, so it is deleted here.
    if (list->currentRow() >= 0) delete list->takeItem(list->currentRow());
  });
  // Selecting a row loads its address into the fields. A row whose text does not parse leaves the
  // fields as they are.
  QObject::connect(list, &QListWidget::currentRowChanged, &dialog, [&](int row_index) {
    change->setEnabled(row_index >= 0);
    remove->setEnabled(row_index >= 0);
    if (row_index < 0) return;
    const std::optional<NetworkAddress> address = ParseNetworkAddress(ToGbk(list->item(row_index)->text()));
    if (!address) return;
    kind->setCurrentIndex(address->kind == NetworkAddress::kRfc2217 ? 0 : 1);
    host->setText(FromGbk(address->host));
    port->setText(QString::number(address->port));
  });
  // No row is selected yet, so 修改 and 删除 start disabled.
  change->setEnabled(false);
  remove->setEnabled(false);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);

  // The lambdas capture the dialog's locals by reference, and they are only called while exec
  // runs, so those locals are still alive.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  std::vector<std::string> result;
  for (int i = 0; i < list->count(); ++i) result.push_back(ToGbk(list->item(i)->text()));
  return result;
}

}  // namespace quorvel
