/*
 * Connects the option buttons to the program state. The constructor copies each control's current
 * state into ProgramState, then a toggled connection per control keeps that value equal from then
 * on, whoever changed the control. The clicked handlers add the coupling between the send and
 * display buttons. They change buttons only through setChecked and setEnabled, so the toggled
 * connections carry their effects into the state as well.
 */
#include "app/option_model.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

#include "app/program_state.h"
#include "transmit/auto_sender.h"

namespace quorvel {

// The lambdas below hold references into `state`, so it must outlive this object, which is the
// context of every connection.
OptionModel::OptionModel(const OptionButtons& buttons, ProgramState& state, QObject* parent)
    : QObject(parent), buttons_(buttons) {
  SendOptions& send = state.Sending;
  DisplayMode& display = state.Display;
  connect(buttons_.hex_send, &QRadioButton::clicked, this, &OptionModel::OnHexSendClicked);
  connect(buttons_.text_send, &QRadioButton::clicked, this, &OptionModel::OnTextSendClicked);
  connect(buttons_.hex_display, &QRadioButton::clicked, this, &OptionModel::OnHexDisplayClicked);
  connect(buttons_.text_display, &QRadioButton::clicked, this, &OptionModel::OnTextDisplayClicked);

  // The starting values come from the controls as they stand now. Later changes reach the state
  // only through the toggled connections made below.
  send.mode = buttons_.text_send->isChecked() ? SendMode::kText : SendMode::kHex;
  send.crc = buttons_.crc->isChecked();
  send.crc_low_byte_first = buttons_.crc_low_first->isChecked();
  display = buttons_.text_display->isChecked() ? DisplayMode::kText : DisplayMode::kHex;
  // Toggled fires both for the button turned on and for its mate turned off, so only the checked
  // one applies its value. For example, checking text_send sets kText, while hex_send's unchecking
  // changes nothing.
  const auto on_check = [this](QAbstractButton* button, auto&& apply) {
    connect(button, &QAbstractButton::toggled, this, [apply](bool checked) {
      if (checked) apply();
    });
  };
  on_check(buttons_.hex_send, [&send] { send.mode = SendMode::kHex; });
  on_check(buttons_.text_send, [&send] { send.mode = SendMode::kText; });
  on_check(buttons_.hex_display, [&display] { display = DisplayMode::kHex; });
  on_check(buttons_.text_display, [&display] { display = DisplayMode::kText; });
  connect(buttons_.crc, &QCheckBox::toggled, this, [&send](bool checked) { send.crc = checked; });
  connect(buttons_.crc_low_first, &QCheckBox::toggled, this,
          [&send](bool checked) { send.crc_low_byte_first = checked; });

  state.WrapOn = buttons_.wrap->isChecked();
  connect(buttons_.wrap, &QCheckBox::toggled, this, [&state](bool checked) { state.WrapOn = checked; });
  BindAutoSendOptions(buttons_.interval, buttons_.loop, state.AutoSending, this);
}

void OptionModel::OnHexSendClicked() {
  // Acts only when the click left the button checked.
  if (!buttons_.hex_send->isChecked()) return;
  buttons_.hex_display->setChecked(true);  // unchecks the text display button, its group mate
  // CRC becomes tickable again but stays unticked, as text send left it.
  buttons_.crc->setEnabled(true);
}

void OptionModel::OnTextSendClicked() {
  if (!buttons_.text_send->isChecked()) return;
  buttons_.text_display->setChecked(true);  // unchecks the hex display button
  // Unticking before greying out emits toggled, so send.crc also becomes false.
  buttons_.crc->setChecked(false);
  buttons_.crc->setEnabled(false);
}

// The display buttons share a container, which already keeps one of them
// checked; checking the clicked one again states the rule.
void OptionModel::OnHexDisplayClicked() {
  if (buttons_.hex_display->isChecked()) buttons_.text_display->setChecked(false);
}

void OptionModel::OnTextDisplayClicked() {
  if (buttons_.text_display->isChecked()) buttons_.hex_display->setChecked(false);
}

}  // namespace quorvel
