#pragma once

// The control lines of an open serial port: DTR and RTS at the levels the
// user chose, set after every open and at once on a change; the reset pulse
// and the BREAK, timed by the event loop so that the window keeps running;
// and the modem status lines (CTS, DSR, DCD, RI) read every kPollMs while the
// port is open. A device without modem lines (a pseudo-terminal, some
// adapters) is found out at the open: the port works as before, and nothing
// here touches it again until the next open.
//
// When the open port is one on another machine (NetworkPort), its server
// holds the lines: DTR, RTS and BREAK are set through it, at the same times
// and with the same timing as on a local port, and its server's reports are
// the status lines (DTR and RTS as set here).

#include <QObject>
#include <QTimer>
#include <optional>

#include "serial/control_lines.h"

QT_BEGIN_NAMESPACE
class QSerialPort;
QT_END_NAMESPACE

namespace quorvel {

class NetworkPort;

class LineControl : public QObject {
  Q_OBJECT

 public:
  // How often the status lines are read while open: a change shows within
  // 100 ms.
  static constexpr int kPollMs = 40;

  LineControl(QSerialPort& port, NetworkPort& network, QObject* parent = nullptr);

  // The user's choice. Flow control reaches the port's settings (applied by
  // the next open, or at once when open); DTR and RTS are set at once when
  // open.
  void SetControlLines(const ControlLines& lines);
  const ControlLines& Lines() const { return lines_; }

  // Right after the port opened (a reopen included): DTR and RTS are set,
  // and the status read starts. False when the device cannot do modem lines.
  bool Opened();
  // Right after the port on another machine connected (in a handler of
  // NetworkPort::opened, so that DTR and RTS go before what was sent while
  // it connected): DTR and RTS are set. False when its connection carries
  // no control lines (raw TCP).
  bool OpenedRemote();
  // The port closed: the status read, a pulse and a BREAK end.
  void Closed();
  // Whether the open device can do modem lines.
  bool Supported() const { return supported_; }

  // Pulses the reset line to the level opposite its set one (the inactive
  // level, as it is normally set) for reset_ms, then back. False, doing
  // nothing, when the port is closed, cannot do modem lines, a pulse runs,
  // or the line is RTS under RTS/CTS flow control.
  bool PulseReset();
  // Holds the line in BREAK for break_ms. False, doing nothing, when the
  // port is closed or a BREAK runs.
  bool SendBreak();

  // The lines as last read; nothing before the first read and when the
  // device cannot do modem lines.
  std::optional<ModemLines> Current() const { return current_; }

 signals:
  // The status lines (or DTR and RTS) changed, or were read for the first
  // time since the open.
  void linesChanged(const quorvel::ModemLines& lines);
  // A reset pulse or a BREAK ended.
  void pulseEnded();

 private:
  // The open port, local or on another machine.
  bool PortIsOpen() const;
  bool SetLevel(ResetLine line, bool asserted);
  bool SetBreak(bool on);
  bool ApplyLevels();
  // The lines now: on another machine, the status lines its server last
  // reported with DTR and RTS as set here. Nothing when closed or unread.
  std::optional<ModemLines> ReadLines();
  // linesChanged when the lines changed.
  void Poll();
  // The server reported the status lines of the port on another machine.
  void OnStatusReported(const ModemLines& status);

  QSerialPort& port_;
  NetworkPort& network_;
  bool remote_ = false;  // the open port is the network port
  ModemLines remote_status_;  // as its server last reported them
  ControlLines lines_;
  bool supported_ = false;
  std::optional<ModemLines> current_;
  QTimer poll_;
  QTimer pulse_;   // the reset pulse's end
  QTimer break_;   // the BREAK's end
  std::optional<ResetLine> pulsing_;  // the line a pulse holds
};

}  // namespace quorvel

Q_DECLARE_METATYPE(quorvel::ModemLines)
