#pragma once

// The program-wide state the main window owns and hands to the parts: one
// record, created with the window and released with it.

#include <string>
#include <vector>

#include "settings/settings_store.h"
#include "log/line_stamp.h"
#include "log/receive_decoder.h"
#include "log/text_style.h"
#include "log/traffic_counters.h"
#include "transmit/mode_send.h"

namespace quorvel {

struct ProgramState {
  // The line-wrap interval in milliseconds: the integer value of its box.
  int WrapIntervalMs = 0;

  // How texts are sent and received bytes shown. The option buttons show
  // them and set them when the user (or the window's coupling of the
  // options) changes a button; the senders and the receive path read them.
  SendOptions send_options;
  DisplayMode display_mode = DisplayMode::kHex;

  // The formats of sent data, received data and the copied send list.
  TextStyle TxStyle;
  TextStyle RxStyle;
  TextStyle ListStyle;

  // Whether lines of data in the log start with their time (时间戳), in a
  // grey of their own, and the clock they read.
  LineStamps stamps;

  // peizhi.ini at ConfigPath.
  SettingsStore settings;

  // TxCount and RxCount, shown in the status bar.
  TrafficCounters counters;

  // The id of the registered Enter hotkey; 0 before the first registration
  // and when it was refused. Kept when the hotkey is removed.
  int HotkeyId = 0;

  // The automatic sender's items (GBK), taken from its list box at a click
  // on the automatic send button, and the 1-based number of the item the next tick sends.
  std::vector<std::string> SendList;
  int SendIndex = 0;
};

}  // namespace quorvel
