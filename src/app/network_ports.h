#pragma once

// The serial ports on other machines the user added, kept in peizhi.ini as
// [网络串口] 1, 2, ... ("rfc2217://HOST:PORT" or "tcp://HOST:PORT"; missing
// and empty keys are skipped). An edit is merged with what the file holds
// when it is written, so two instances sharing the settings lose neither's
// entries (numbered_list.h). They follow COM30 in the port
// list, each shown by its address: the first is entry 30, the second 31,
// and so on. The user edits them in the dialog 网络串口, reached from the
// port group's menu while the port is closed.

#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

QT_BEGIN_NAMESPACE
class QAction;
class QComboBox;
class QWidget;
QT_END_NAMESPACE

#include "settings/settings_store.h"

namespace quorvel {


// At most this many ports on other machines are kept.
inline constexpr int kMaxNetworkPorts = 64;
// Keys up to this number are read: a list edited elsewhere may have gaps.
inline constexpr int kNetworkKeysRead = 2 * kMaxNetworkPorts;

class NetworkPorts : public QObject {
  Q_OBJECT

 public:
  // The dialog, replaceable by a test: the edited addresses, or nothing
  // when cancelled.
  using AskAddresses =
      std::function<std::optional<std::vector<std::string>>(const std::vector<std::string>& addresses, QWidget* parent)>;

  // Reads the addresses and adds them to `port_list` after its local ports.
  NetworkPorts(QWidget* window, QComboBox* port_list, const SettingsStore& settings, SettingsWriter write_setting);

  const std::vector<std::string>& Addresses() const { return addresses_; }
  // After the lists took their stored entries: an index past the end, with
  // ports on other machines in the list, is one removed since, and COM1 is
  // chosen instead of the last entry. Without them the list's own rule (the
  // last entry) stands.
  void CheckStoredChoice(int stored_index);
  // 动作_网络串口: opens the dialog.
  QAction* EditAction() const { return edit_; }
  void SetAddressesAsker(AskAddresses ask) { ask_ = std::move(ask); }

 signals:
  // The user changed the list; the port list shows it already.
  void changed();

 private:
  void Edit();
  void FillPortList();

  QWidget* window_;
  QComboBox* port_list_;
  const SettingsStore& settings_;
  SettingsWriter write_setting_;
  AskAddresses ask_;
  QAction* edit_;
  std::vector<std::string> addresses_;
};

// The dialog 网络串口: a list of addresses to add to, change and remove
// from; each address is checked as it is added or changed.
std::optional<std::vector<std::string>> AskNetworkPorts(const std::vector<std::string>& addresses, QWidget* parent);

}  // namespace quorvel
