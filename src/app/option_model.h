#pragma once

// The options of the main window as values: the send and display options,
// line wrap, and the automatic sender's interval and loop, which the
// senders and the receive path read; and the coupling between the option
// buttons. The controls show the options; the values follow every change of
// a control, the user's, the coupling's or the settings' restore.

#include <QObject>

QT_BEGIN_NAMESPACE
class QCheckBox;
class QComboBox;
class QRadioButton;
QT_END_NAMESPACE

namespace quorvel {

struct ProgramState;

struct OptionButtons {
  QRadioButton* hex_send;
  QRadioButton* text_send;
  QRadioButton* hex_display;
  QRadioButton* text_display;
  QCheckBox* crc;
  QCheckBox* crc_low_first;
  QCheckBox* wrap;         // 选择框_自动换行
  QComboBox* interval;     // 组合框_毫秒
  QCheckBox* loop;         // 选择框_循环
};

class OptionModel : public QObject {
  Q_OBJECT

 public:
  // Takes the controls' current states into `state` (Sending, Display,
  // WrapOn, AutoSending), and keeps them equal from then on. The coupling,
  // on a click:
  // - hex send: hex display, CRC can be ticked;
  // - text send: text display, CRC unticked and greyed out;
  // - a display button: the other one unchecked.
  OptionModel(const OptionButtons& buttons, ProgramState& state, QObject* parent);

 private:
  void OnHexSendClicked();
  void OnTextSendClicked();
  void OnHexDisplayClicked();
  void OnTextDisplayClicked();

  OptionButtons buttons_;
};

}  // namespace quorvel
