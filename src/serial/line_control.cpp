#include "serial/line_control.h"

#include <QSerialPort>

#include "serial/network_port.h"

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace quorvel {
namespace {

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
  connect(&network_, &NetworkPort::modemLinesChanged, this, [this](const ModemLines& lines) {
    if (!remote_ || !supported_) return;
    current_ = lines;
    emit linesChanged(lines);
  });
  connect(&network_, &NetworkPort::pulseEnded, this, [this] {
    if (remote_) emit pulseEnded();
  });
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, &LineControl::Poll);
  // The pulse's and the BREAK's lengths are what the user set, to the
  // millisecond as far as the event loop allows.
  for (QTimer* timer : {&pulse_, &break_}) {
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
  }
  connect(&pulse_, &QTimer::timeout, this, [this] {
    const ResetLine line = *pulsing_;
    pulsing_.reset();
    SetLevel(line, line == ResetLine::kDtr ? lines_.dtr : lines_.rts);
    Poll();
    emit pulseEnded();
  });
  connect(&break_, &QTimer::timeout, this, [this] {
#ifdef Q_OS_UNIX
    ::ioctl(port_.handle(), TIOCCBRK);
#else
    port_.setBreakEnabled(false);
#endif
    emit pulseEnded();
  });
  port_.setFlowControl(QtFlow(lines_.flow));
}

void LineControl::SetControlLines(const ControlLines& lines) {
  const bool flow_changed = lines.flow != lines_.flow;
  lines_ = lines;
  network_.SetControlLines(lines_);
  // Stored for the next open, applied now when open.
  if (flow_changed) port_.setFlowControl(QtFlow(lines_.flow));
  if (remote_) return;
  if (port_.isOpen() && supported_) {
    ApplyLevels();
    Poll();
  }
}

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

bool LineControl::OpenedRemote() {
  Closed();
  remote_ = true;
  supported_ = network_.CarriesLineSettings();
  if (supported_) current_ = network_.Modem();
  return supported_;
}

void LineControl::Closed() {
  remote_ = false;
  poll_.stop();
  pulse_.stop();
  break_.stop();
  pulsing_.reset();
  current_.reset();
  supported_ = false;
}

bool LineControl::ApplyLevels() {
  // A pulse running keeps its line until it ends.
  bool done = true;
  if (pulsing_ != ResetLine::kDtr) done = SetLevel(ResetLine::kDtr, lines_.dtr) && done;
  if (RtsIsTheUsers(lines_) && pulsing_ != ResetLine::kRts) done = SetLevel(ResetLine::kRts, lines_.rts) && done;
  return done;
}

bool LineControl::SetLevel(ResetLine line, bool asserted) {
#ifdef Q_OS_UNIX
  // Straight to the driver: Qt would report a device without modem lines
  // as a port error.
  int bits = line == ResetLine::kDtr ? TIOCM_DTR : TIOCM_RTS;
  return ::ioctl(port_.handle(), asserted ? TIOCMBIS : TIOCMBIC, &bits) == 0;
#else
  const bool done = line == ResetLine::kDtr ? port_.setDataTerminalReady(asserted) : port_.setRequestToSend(asserted);
  port_.clearError();
  return done;
#endif
}

bool LineControl::PulseReset() {
  if (remote_) return network_.PulseReset();
  if (!port_.isOpen() || !supported_ || pulsing_) return false;
  const ResetLine line = lines_.reset_line;
  if (line == ResetLine::kRts && !RtsIsTheUsers(lines_)) return false;
  const bool set_level = line == ResetLine::kDtr ? lines_.dtr : lines_.rts;
  if (!SetLevel(line, !set_level)) return false;
  pulsing_ = line;
  pulse_.start(lines_.reset_ms);
  Poll();
  return true;
}

bool LineControl::SendBreak() {
  if (remote_) return network_.SendBreak();
  if (!port_.isOpen() || break_.isActive()) return false;
#ifdef Q_OS_UNIX
  if (::ioctl(port_.handle(), TIOCSBRK) != 0) return false;
#else
  if (!port_.setBreakEnabled(true)) {
    port_.clearError();
    return false;
  }
#endif
  break_.start(lines_.break_ms);
  return true;
}

void LineControl::Poll() {
  if (!port_.isOpen()) return;
  ModemLines lines;
#ifdef Q_OS_UNIX
  int bits = 0;
  if (::ioctl(port_.handle(), TIOCMGET, &bits) != 0) return;
  lines.cts = (bits & TIOCM_CTS) != 0;
  lines.dsr = (bits & TIOCM_DSR) != 0;
  lines.dcd = (bits & TIOCM_CD) != 0;
  lines.ri = (bits & TIOCM_RI) != 0;
  lines.dtr = (bits & TIOCM_DTR) != 0;
  lines.rts = (bits & TIOCM_RTS) != 0;
#else
  const QSerialPort::PinoutSignals pins = port_.pinoutSignals();
  if (port_.error() != QSerialPort::NoError) {
    port_.clearError();
    return;
  }
  lines.cts = pins.testFlag(QSerialPort::ClearToSendSignal);
  lines.dsr = pins.testFlag(QSerialPort::DataSetReadySignal);
  lines.dcd = pins.testFlag(QSerialPort::DataCarrierDetectSignal);
  lines.ri = pins.testFlag(QSerialPort::RingIndicatorSignal);
  lines.dtr = pins.testFlag(QSerialPort::DataTerminalReadySignal);
  lines.rts = pins.testFlag(QSerialPort::RequestToSendSignal);
#endif
  if (current_ == lines) return;
  current_ = lines;
  emit linesChanged(lines);
}

}  // namespace quorvel
