#pragma once

// The send and display options of the main window: the values in force,
// which the senders and the receive path read, and the coupling between the
// option buttons. The buttons show the options; the values follow every
// change of a button, the user's or the coupling's.

#include <QObject>

#include "log/receive_decoder.h"
#include "transmit/mode_send.h"

QT_BEGIN_NAMESPACE
class QCheckBox;
class QRadioButton;
QT_END_NAMESPACE

namespace quorvel {

struct OptionButtons {
  QRadioButton* hex_send;
  QRadioButton* text_send;
  QRadioButton* hex_display;
  QRadioButton* text_display;
  QCheckBox* crc;
  QCheckBox* crc_low_first;
};

class OptionModel : public QObject {
  Q_OBJECT

 public:
  // Takes the buttons' current states into `send` and `display`, and keeps
  // them equal from then on. The coupling, on a click:
  // - hex send: hex display, CRC can be ticked;
  // - text send: text display, CRC unticked and greyed out;
  // - a display button: the other one unchecked.
  OptionModel(const OptionButtons& buttons, SendOptions& send, DisplayMode& display, QObject* parent);

 private:
  void OnHexSendClicked();
  void OnTextSendClicked();
  void OnHexDisplayClicked();
  void OnTextDisplayClicked();

  OptionButtons buttons_;
};

}  // namespace quorvel
