/*
 * Keeps DTR and RTS at the user's levels, times the reset pulse and the BREAK, and reports the
 * modem lines through linesChanged, for either the local QSerialPort or the NetworkPort, as
 * remote_ chooses. On a local port, levels and status go straight to the driver by ioctl on Unix
 * and through QSerialPort elsewhere. On a remote one, SetLevel and SetBreak go through
 * NetworkPort, and ReadLines joins the server's last report with DTR and RTS as set here. Opened
 * or OpenedRemote must follow each open and Closed each close, and supported_ decides whether
 * anything touches the lines in between. pulsing_ is shared by PulseReset, ApplyLevels and
 * ReadLines, so a running pulse keeps its line.
 */
#include "serial/line_control.h"

#include <QSerialPort>

#include "serial/network_port.h"

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace quorvel {
namespace {

// Any value other than RTS/CTS and XON/XOFF means no flow control.
QSerialPort::FlowControl QtFlow(FlowControl flow) {
  switch (flow) {
    case FlowControl::kRtsCts: return QSerialPort::HardwareControl;
    case FlowControl::kXonXoff: return QSerialPort::SoftwareControl;
    default: return QSerialPort::NoFlowControl;
  }
}

}  // namespace

LineControl::LineControl(QSerialPort& port, NetworkPort& network, QObject* parent)
    : QObject(parent), port_(port), network_(network) {
  // Every server report arrives here, but OnStatusReported ignores it unless the open port is the
  // remote one and it carries control lines.
  connect(&network_, &NetworkPort::statusLinesReported, this, &LineControl::OnStatusReported);
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, &LineControl::Poll);
  // The pulse's and the BREAK's lengths are what the user set, to the
  // millisecond as far as the event loop allows.
  for (QTimer* timer : {&pulse_, &break_}) {
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
  }
  // pulsing_ is cleared before the restore and the Poll, so that the remote ReadLines shows the
  // line at its set level again. For example, with reset on DTR and dtr set true, the pulse held
  // DTR false, and now it goes back to true.
  connect(&pulse_, &QTimer::timeout, this, [this] {
    const ResetLine line = *pulsing_;
    pulsing_.reset();
    SetLevel(line, line == ResetLine::kDtr ? lines_.dtr : lines_.rts);
    Poll();
    emit pulseEnded();
  });
  connect(&break_, &QTimer::timeout, this, [this] {
    SetBreak(false);
    emit pulseEnded();
  });
  // The local port and the network port get the same starting flow control before any open.
  port_.setFlowControl(QtFlow(lines_.flow));
  network_.SetFlowControl(lines_.flow);
}

void LineControl::SetControlLines(const ControlLines& lines) {
  // This compares against the old settings, so it must come before lines_ is overwritten.
  const bool flow_changed = lines.flow != lines_.flow;
  lines_ = lines;
  // Stored for the next open, applied now when open.
  network_.SetFlowControl(lines_.flow);
  if (flow_changed) port_.setFlowControl(QtFlow(lines_.flow));
  // When the port is closed, or its device has no modem lines, the levels wait for the next
  // Opened.
  if (PortIsOpen() && supported_) {
    ApplyLevels();
    Poll();
  }
}

// Support needs both the levels to be set and a first read to succeed. On a device whose ioctl
// fails, current_ stays empty, supported_ becomes false and the poll never starts.
bool LineControl::Opened() {
  remote_ = false;
  current_.reset();
  supported_ = ApplyLevels();
  if (supported_) {
    Poll();
    supported_ = current_.has_value();
  }
  if (supported_) poll_.start();
  return supported_;
}

// Closed runs first, so that timers and a pulse left from a local open end before remote_
// switches. There is no polling here: the status comes from OnStatusReported.
bool LineControl::OpenedRemote() {
  Closed();
  remote_ = true;
  supported_ = network_.CarriesLineSettings();
  if (supported_) {
    ApplyLevels();
    // Nothing is known of the status lines until the server reports them.
    current_ = ReadLines();
  }
  return supported_;
}

void LineControl::Closed() {
  remote_ = false;
  poll_.stop();
  pulse_.stop();
  break_.stop();
  pulsing_.reset();
  current_.reset();
  remote_status_ = {};
  supported_ = false;
}

bool LineControl::PortIsOpen() const { return remote_ ? network_.IsOpen() : port_.isOpen(); }

bool LineControl::ApplyLevels() {
  // A pulse running keeps its line until it ends.
  bool done = true;
  // SetLevel comes before the && so that it always runs: RTS is still set after a DTR failure, and
  // the result is false if either failed.
  if (pulsing_ != ResetLine::kDtr) done = SetLevel(ResetLine::kDtr, lines_.dtr) && done;
  // RTS is left as it is when RtsIsTheUsers is false for these settings.
  if (RtsIsTheUsers(lines_) && pulsing_ != ResetLine::kRts) done = SetLevel(ResetLine::kRts, lines_.rts) && done;
  return done;
}

bool LineControl::SetLevel(ResetLine line, bool asserted) {
  if (remote_) return line == ResetLine::kDtr ? network_.SetDtr(asserted) : network_.SetRts(asserted);
#ifdef Q_OS_UNIX
  // Straight to the driver: Qt would report a device without modem lines
  // as a port error.
  int bits = line == ResetLine::kDtr ? TIOCM_DTR : TIOCM_RTS;
  // TIOCMBIS raises the given bits and TIOCMBIC clears them; only a return of 0 counts as done.
  return ::ioctl(port_.handle(), asserted ? TIOCMBIS : TIOCMBIC, &bits) == 0;
#else
  const bool done = line == ResetLine::kDtr ? port_.setDataTerminalReady(asserted) : port_.setRequestToSend(asserted);
  port_.clearError();
  return done;
#endif
}

// The line is driven to the opposite of its set level for reset_ms, and the pulse_ timeout
// restores it. For example, with reset on RTS, rts set true and reset_ms 100, RTS goes false for
// 100 ms and then back to true.
bool LineControl::PulseReset() {
  if (!PortIsOpen() || !supported_ || pulsing_) return false;
  const ResetLine line = lines_.reset_line;
  if (line == ResetLine::kRts && !RtsIsTheUsers(lines_)) return false;
  const bool set_level = line == ResetLine::kDtr ? lines_.dtr : lines_.rts;
  if (!SetLevel(line, !set_level)) return false;
  pulsing_ = line;
  pulse_.start(lines_.reset_ms);
  // Polling here shows the pulsed level at once, rather than at the next tick.
  Poll();
  return true;
}

bool LineControl::SendBreak() {
  // The timer starts only when the BREAK was actually set, so a failed SetBreak leaves no timeout
  // that would clear it.
  if (!PortIsOpen() || break_.isActive() || !SetBreak(true)) return false;
  break_.start(lines_.break_ms);
  return true;
}

bool LineControl::SetBreak(bool on) {
  if (remote_) return network_.SetBreak(on);
#ifdef Q_OS_UNIX
  return ::ioctl(port_.handle(), on ? TIOCSBRK : TIOCCBRK) == 0;
#else
  const bool done = port_.setBreakEnabled(on);
  // The error is cleared only on failure, so that it does not stay on the port.
  if (!done) port_.clearError();
  return done;
#endif
}

void LineControl::OnStatusReported(const ModemLines& status) {
  if (!remote_ || !supported_) return;
  remote_status_ = status;
  current_ = ReadLines();
  // Every report is shown, a repeated one too.
  if (current_) emit linesChanged(*current_);
}

// A failed read leaves current_ as it was, and linesChanged fires only when the value differs.
void LineControl::Poll() {
  const std::optional<ModemLines> lines = ReadLines();
  if (!lines || current_ == lines) return;
  current_ = lines;
  emit linesChanged(*lines);
}

std::optional<ModemLines> LineControl::ReadLines() {
  if (!PortIsOpen()) return std::nullopt;
  ModemLines lines;
  if (remote_) {
    lines = remote_status_;
    // The pulsed line is reported inverted from the user's level. For example, with lines_.rts
    // true and pulsing_ on RTS, rts reads false.
    lines.dtr = pulsing_ == ResetLine::kDtr ? !lines_.dtr : lines_.dtr;
    lines.rts = pulsing_ == ResetLine::kRts ? !lines_.rts : lines_.rts;
    return lines;
  }
#ifdef Q_OS_UNIX
  int bits = 0;
  // A failed read gives nothing, and Opened takes that to mean the device has no modem lines.
  if (::ioctl(port_.handle(), TIOCMGET, &bits) != 0) return std::nullopt;
  lines.cts = (bits & TIOCM_CTS) != 0;
  lines.dsr = (bits & TIOCM_DSR) != 0;
  lines.dcd = (bits & TIOCM_CD) != 0;
  lines.ri = (bits & TIOCM_RI) != 0;
  lines.dtr = (bits & TIOCM_DTR) != 0;
  lines.rts = (bits & TIOCM_RTS) != 0;
#else
  const QSerialPort::PinoutSignals pins = port_.pinoutSignals();
  // Qt signals a failed read only through error(), so it is checked right after the read and
  // cleared, leaving no port error behind.
  if (port_.error() != QSerialPort::NoError) {
    port_.clearError();
    return std::nullopt;
  }
  lines.cts = pins.testFlag(QSerialPort::ClearToSendSignal);
  lines.dsr = pins.testFlag(QSerialPort::DataSetReadySignal);
  lines.dcd = pins.testFlag(QSerialPort::DataCarrierDetectSignal);
  lines.ri = pins.testFlag(QSerialPort::RingIndicatorSignal);
  lines.dtr = pins.testFlag(QSerialPort::DataTerminalReadySignal);
  lines.rts = pins.testFlag(QSerialPort::RequestToSendSignal);
#endif
  return lines;
}

}  // namespace quorvel
