#pragma once

// The program-wide state the main window owns and hands to the parts: one
// record, created with the window and released with it. Its members are
// named as the program's state is named (WrapIntervalMs, TxStyle, SendList,
// ...): each is a value the controls show and the parts read, never read
// back from a control.

#include <string>
#include <vector>

#include "log/line_stamp.h"
#include "log/text_style.h"
#include "receive/receive_decoder.h"
#include "receive/traffic_counters.h"
#include "settings/settings_store.h"
#include "transmit/mode_send.h"
#include "transmit/send_list.h"

namespace quorvel {

struct ProgramState {
  // The line-wrap interval in milliseconds: the integer value of its box,
  // and whether 选择框_自动换行 is ticked.
  int WrapIntervalMs = 0;
  bool WrapOn = false;

  // How texts are sent and received bytes shown. The option buttons show
  // them and set them when the user (or the window's coupling of the
  // options) changes a button; the senders and the receive path read them.
  SendOptions Sending;
  DisplayMode Display = DisplayMode::kHex;

  // The automatic sender's interval and loop.
  AutoSendOptions AutoSending;

  // The formats of sent data, received data and the copied send list, and
  // of the lines a script writes into the log.
  TextStyle TxStyle;
  TextStyle RxStyle;
  TextStyle ListStyle;
  TextStyle ScriptStyle;

  // Whether lines of data in the log start with their time (时间戳), in a
  // grey of their own, and the clock they read.
  LineStamps Stamps;

  // peizhi.ini at ConfigPath.
  SettingsStore Settings;

  // TxCount and RxCount, shown in the status bar.
  TrafficCounters Counters;

  // The id of the registered Enter hotkey; 0 before the first registration
  // and when it was refused. Kept when the hotkey is removed.
  int HotkeyId = 0;

  // The automatic sender's items (GBK), taken from its list box at a click
  // on the automatic send button, and the 1-based number of the item the next tick sends.
  std::vector<std::string> SendList;
  int SendIndex = 0;
};

}  // namespace quorvel
