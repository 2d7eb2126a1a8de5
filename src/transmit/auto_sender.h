#pragma once

// The automatic sender in 分组框2: sends the lines of the list box
// 编辑框_循环 one per tick of 时钟甲型发送 through the current send mode,
// once or in a loop, with the blinking indicator 外形框_自动发送; and the
// "↑" label that copies the list into the log.

#include <QObject>
#include <string>
#include <vector>

#include "transmit/mode_send.h"
#include "transmit/port_access.h"
#include "transmit/send_list.h"

QT_BEGIN_NAMESPACE
class QAbstractButton;
class QComboBox;
class QPlainTextEdit;
class QWidget;
QT_END_NAMESPACE

namespace quorvel {

struct LineStamps;

class BalloonTip;
class ClickLabel;
class LogView;
class LongTextLineEdit;
class PeriodTimer;
class ShapeIndicator;
class TrafficCounters;
struct TextStyle;

// What the automatic sender reads and writes; nothing is owned.
struct AutoSendControls {
  QPlainTextEdit* list = nullptr;           // 编辑框_循环: one item per line
  ClickLabel* copy_label = nullptr;         // 透明标签1, "↑"
  ShapeIndicator* indicator = nullptr;      // 外形框_自动发送
  QAbstractButton* toggle = nullptr;        // 按钮_自动发送: its caption shows the running state
  PeriodTimer* timer = nullptr;             // 时钟甲型发送
  LongTextLineEdit* send_text = nullptr;    // 编辑框_发送: each tick writes its item here
  const SendOptions* options = nullptr;     // how each item is sent
  const AutoSendOptions* auto_options = nullptr;  // the interval of 组合框_毫秒, 选择框_循环
  QWidget* send_button = nullptr;           // 按钮_发送, disabled while running
  QWidget* open_button = nullptr;           // 按钮_打开串口, disabled while running
  QWidget* save_button = nullptr;           // 按钮_保存, disabled while running
  QWidget* group = nullptr;                 // 分组框2: the hint points into it
  LogView* log = nullptr;                   // 超级编辑框1
  BalloonTip* tip = nullptr;                // 气球提示框1
  const LineStamps* stamps = nullptr;       // time stamps of the logged items, none when null
};

// Keeps `options` equal to what `interval` (组合框_毫秒) and `loop`
// (选择框_循环) show, now and at every change while `context` lives: the
// interval is the integer value of the box's text, typed or chosen
// ("20ms" -> 20, "abc" -> 0), the loop the box's tick.
void BindAutoSendOptions(QComboBox* interval, QAbstractButton* loop, AutoSendOptions& options, QObject* context);

class AutoSender : public QObject {
  Q_OBJECT

 public:
  // Connects the toggle button's click, the timer's tick and the label's
  // left-button release to the operations below. `send_list` (SendList, GBK
  // items) and `send_index` (SendIndex, 1-based) are the program-wide state
  // the sender works on. `tx_style` (TxStyle) and `list_style` (ListStyle)
  // are read at each write. `window` is the main window: the hint is placed
  // from its frame, messages are shown over it.
  AutoSender(AutoSendControls controls, PortAccess port, std::vector<std::string>& send_list, int& send_index,
             TrafficCounters& counters, const TextStyle& tx_style, const TextStyle& list_style, QWidget* window,
             QObject* parent = nullptr);

  // Click on 按钮_自动发送. A list of nothing but spaces shows the hint and
  // changes nothing else, even while running. Otherwise SendList becomes the
  // split list box text (SplitSendList), then the sender stops when running,
  // else starts.
  void Toggle();

  // An interval whose text has the integer value 0 or less ("abc", "0", "-5")
  // gives the message "发送间隔无效！" titled "提示" and the sender stays
  // idle, the port untouched. Else opens a closed port with TogglePort
  // (which reports its own failure) and stays idle when it stays closed.
  // Else: caption "停止发送", the timer's period the interval's integer
  // value, the three buttons disabled, SendIndex 1. The first tick comes one
  // period later.
  void Start();

  // Timer stopped, caption "自动发送", indicator unfilled, the three buttons
  // enabled. SendList and SendIndex stay.
  void Stop();

  // Sends item SendIndex as SendInMode does (text mode without the item's
  // spaces), after writing the item's ChosenText into the send box and
  // flipping the indicator between unfilled and yellow. A refused item
  // leaves SendIndex as it is; ticks that fall due while its message is up
  // are dropped. The log shows the frame with a CRC, the whole item
  // (annotation included) without. Past the last item SendIndex goes back to
  // 1 with the loop box ticked, else the sender stops.
  // "01 03 10 00 00 25 D1 80  → 1", hex, no CRC -> box "01 03 10 00 00 25 D1 80 ",
  // the 8 bytes sent, TX +8, the log "\r\n01 03 10 00 00 25 D1 80  → 1\r\n"
  void Tick();

  // Left-button release over "↑": an empty list (spaces only) shows the
  // hint; else CR LF and the list text in ListStyle at the log's caret, no
  // scroll, and the focus to the log. The sender's state is not touched.
  void CopyListToLog();

  // The balloon tip "请输入要自动发送的数据，一行为一条数据！" at
  // HintPoint 50 pixels into the group box, both ways; it stays until the
  // next click or key press.
  void ShowSendListHint();

  // Between a start and a stop. Running, the caption of 按钮_自动发送 reads
  // "停止发送" and the three buttons are disabled; idle, "自动发送" and
  // enabled.
  bool IsRunning() const { return running_; }

 private:
  // The list box text as GBK with CR LF line breaks.
  std::string ListText() const;
  // The running state, and the caption and the three buttons that show it.
  void SetRunning(bool running);

  AutoSendControls controls_;
  PortAccess port_;
  std::vector<std::string>& send_list_;  // SendList
  int& send_index_;                      // SendIndex
  TrafficCounters& counters_;
  const TextStyle& tx_style_;
  const TextStyle& list_style_;
  QWidget* window_;
  bool running_ = false;
  bool warning_up_ = false;             // a tick's length warning is on screen
  bool blink_lit_ = false;              // the indicator's phase: yellow or no fill
};

}  // namespace quorvel
