#include "serial/serial_port.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QTimer>
#include <cmath>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <sys/stat.h>
#endif

#include "serial/port_naming.h"
#include "serial/qt_line_settings.h"

namespace quorvel {
namespace {

// POSIX terminals know one or two stop bits. Qt would quietly set one for
// one and a half, so the adapter refuses it the way a driver would.
bool StopBitsSupported(StopBits stop_bits) {
#ifdef Q_OS_WIN
  Q_UNUSED(stop_bits);
  return true;
#else
  return stop_bits != StopBits::kOneAndHalf;
#endif
}

// Only a character device can be a serial port. A FIFO or a regular file
// where a device is looked for is never opened: the open would make a lock
// file for it, and a FIFO could block.
bool IsCharacterDevice(const QString& path) {
#ifdef Q_OS_UNIX
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISCHR(info.st_mode);
#else
  Q_UNUSED(path);
  return true;
#endif
}

QString DeviceFor(int port_number, const QString& settings_folder) {
#ifdef Q_OS_WIN
  Q_UNUSED(settings_folder);
  return QStringLiteral("\\\\.\\COM%1").arg(port_number);
#else
  const std::optional<PortDevice> device = FindPortDevice(port_number, settings_folder);
  return device ? device->path : QString();
#endif
}

}  // namespace

SerialPort::SerialPort(QString settings_folder, QObject* parent)
    : QObject(parent), settings_folder_(std::move(settings_folder)), control_(port_, network_) {
  connect(&port_, &QSerialPort::readyRead, this, &SerialPort::OnReadyRead);
  connect(&port_, &QSerialPort::errorOccurred, this, &SerialPort::OnError);
  WireNetwork();
}

SerialPort::~SerialPort() {
  // Going with the window: nothing is waited for and nobody is told.
  ++session_;
  if (port_.isOpen()) port_.close();
}

void SerialPort::WireNetwork() {
  connect(&network_, &NetworkPort::opened, this, [this] {
    // DTR and RTS are set before anything is sent, what was held included.
    const bool modem_lines = control_.OpenedRemote();
    emit opened(modem_lines);
    emit connected();
  });
  connect(&network_, &NetworkPort::openFailed, this, &SerialPort::connectFailed);
  connect(&network_, &NetworkPort::heldSendsDropped, this, &SerialPort::heldSendsDropped);
  connect(&network_, &NetworkPort::bytesReceived, this, [this](const QByteArray& bytes) { emit bytesReceived(bytes); });
  connect(&network_, &NetworkPort::sendsDropped, this, [this](qint64 bytes) { emit sendsDropped(bytes); });
  connect(&network_, &NetworkPort::lost, this, [this] {
    ++session_;
    control_.Closed();
    emit lost();
  });
}

std::optional<NetworkAddress> SerialPort::NetworkAddressOf(int port_number) const {
  const int index = port_number - kLocalPortCount - 1;
  if (index < 0 || index >= static_cast<int>(network_addresses_.size())) return std::nullopt;
  return ParseNetworkAddress(network_addresses_[static_cast<std::size_t>(index)]);
}

bool SerialPort::PortOpen() {
  PortClose();
  if (settings_.port_number > kLocalPortCount) {
    const std::optional<NetworkAddress> address = NetworkAddressOf(settings_.port_number);
    return address && OpenNetwork(*address);
  }
  return OpenDevice(DeviceFor(settings_.port_number, settings_folder_));
}

bool SerialPort::OpenNetwork(const NetworkAddress& address) {
  if (!network_.Open(address, settings_)) return false;
  open_kind_ = address.kind == NetworkAddress::kRfc2217 ? Kind::kRfc2217 : Kind::kRawTcp;
  open_settings_ = settings_;
  ++session_;
  return true;
}

bool SerialPort::PortReopen() {
  if (settings_.port_number > kLocalPortCount) {
    if (network_.IsOpening()) return false;
    PortClose();
    const std::optional<NetworkAddress> address = NetworkAddressOf(settings_.port_number);
    if (address) OpenNetwork(*address);
    return false;
  }
  PortClose();
  QString device;
  if (stable_name_.isEmpty()) {
    device = DeviceFor(settings_.port_number, settings_folder_);
  } else {
    // The adapter may come back under another number; its stable name
    // follows it, and COMn might by now be another adapter.
    device = QFileInfo(stable_name_).canonicalFilePath();
  }
  return OpenDevice(device);
}

bool SerialPort::OpenDevice(const QString& device) {
  if (device.isEmpty() || !IsCharacterDevice(device)) return false;

  const bool data_bits_supported =
      settings_.data_bits >= QSerialPort::Data5 && settings_.data_bits <= QSerialPort::Data8;
  if (!data_bits_supported || !StopBitsSupported(settings_.stop_bits)) return false;

  // Settings given to a closed QSerialPort are only stored; its open takes
  // the lock file (the exclusive hold between programs), opens the device and
  // applies all of them, and fails, releasing the device, on anything the
  // driver refuses. Setting every one each time also keeps settings of an
  // earlier session from reaching this device.
  port_.setPortName(device);
  port_.setBaudRate(settings_.baud_rate);
  port_.setDataBits(static_cast<QSerialPort::DataBits>(settings_.data_bits));
  port_.setParity(QtParity(settings_.parity));
  port_.setStopBits(QtStopBits(settings_.stop_bits));
  // The flow control is the one LineControl holds.
  if (!port_.open(QIODevice::ReadWrite)) return false;

  // DTR and RTS as the user set them. A device without modem lines (a
  // pseudo-terminal) is still a usable port.
  const bool modem_lines = control_.Opened();
  // What the driver already holds stays: a device that talks the moment its
  // port is back, and bytes that came before the user opened, are shown.
  port_.clearError();
  loss_.Reset();
  open_kind_ = Kind::kLocal;
  open_settings_ = settings_;
  stable_name_ = StableDeviceName(device, stable_names_folder_);
  ++session_;
  emit opened(modem_lines);
  return true;
}

void SerialPort::PortClose() { Close(true); }

void SerialPort::Close(bool drain) {
  ++session_;
  if (network_.IsOpen() || network_.IsOpening()) {
    control_.Closed();
    network_.Close();
    return;
  }
  if (!port_.isOpen()) return;
  if (drain) Drain();
  // The sends counted these bytes, but closing discards them.
  const qint64 dropped = port_.bytesToWrite();
  control_.Closed();
  port_.close();
  if (dropped > 0) emit sendsDropped(dropped);
}

void SerialPort::Drain() {
  const qint64 queued = port_.bytesToWrite();
  if (queued <= 0 || loss_.Gone()) return;
  // What the driver holds goes out first; the queue follows it. The window
  // goes on painting and taking received bytes meanwhile; the user's input
  // waits until the port is closed, so nothing opens or sends half way.
  QEventLoop wait;
  QTimer deadline;
  deadline.setSingleShot(true);
  connect(&deadline, &QTimer::timeout, &wait, &QEventLoop::quit);
  connect(&port_, &QSerialPort::bytesWritten, &wait, [this, &wait] {
    if (port_.bytesToWrite() <= 0) wait.quit();
  });
  // A failed write or a device found gone ends the wait early.
  connect(&port_, &QSerialPort::errorOccurred, &wait, [this, &wait](QSerialPort::SerialPortError error) {
    if (error == QSerialPort::WriteError || loss_.Gone()) wait.quit();
  });
  deadline.start(DrainTimeMs(open_settings_, queued + QueuedInDriver()));
  draining_ = true;
  wait.exec(QEventLoop::ExcludeUserInputEvents);
  draining_ = false;
}

qint64 SerialPort::QueuedBytes() const {
  if (network_.IsOpen() || network_.IsOpening()) return network_.QueuedBytes();
  if (!port_.isOpen()) return 0;
  return port_.bytesToWrite() + QueuedInDriver();
}

qint64 SerialPort::QueuedInDriver() const {
#ifdef TIOCOUTQ
  int queued = 0;
  if (::ioctl(port_.handle(), TIOCOUTQ, &queued) == 0 && queued > 0) return queued;
#endif
  return 0;
}

int SerialPort::DrainTimeMs(const LineSettings& settings, qint64 bytes) {
  if (bytes <= 0) return 0;
  if (settings.baud_rate <= 0) return kMaxDrainMs;
  double stop_bits = 1;
  if (settings.stop_bits == StopBits::kOneAndHalf) stop_bits = 1.5;
  if (settings.stop_bits == StopBits::kTwo) stop_bits = 2;
  const double bits = 1 + settings.data_bits + (settings.parity != Parity::kNone ? 1 : 0) + stop_bits;
  const double ms = std::ceil(static_cast<double>(bytes) * bits * 1000 / settings.baud_rate);
  return ms < kMaxDrainMs ? static_cast<int>(ms) : kMaxDrainMs;
}

bool SerialPort::PortSendText(std::string_view gbk) { return PortSendBytes(gbk); }

bool SerialPort::PortSendBytes(std::string_view bytes) {
  if (network_.IsOpen() || network_.IsOpening()) return network_.Send(bytes);
  if (!port_.isOpen() || loss_.Gone() || draining_) return false;
  if (bytes.empty()) return true;
  // QSerialPort keeps what the driver cannot take yet and writes it as the
  // line drains, so this never waits for the line. Nothing received is
  // discarded before a write.
  const qint64 queued = port_.write(bytes.data(), static_cast<qint64>(bytes.size()));
  return queued == static_cast<qint64>(bytes.size());
}

void SerialPort::OnReadyRead() {
  const QByteArray bytes = port_.readAll();
  if (bytes.isEmpty()) return;
  loss_.Note(DeviceLossDetector::Report::kData);
  emit bytesReceived(bytes);
}

void SerialPort::OnError(QSerialPort::SerialPortError error) {
  if (error == QSerialPort::NoError || !port_.isOpen()) return;
  DeviceLossDetector::Report report = DeviceLossDetector::Report::kOtherError;
  if (error == QSerialPort::ResourceError) report = DeviceLossDetector::Report::kResourceError;
  if (error == QSerialPort::ReadError) report = DeviceLossDetector::Report::kReadError;
  if (!loss_.Note(report)) return;
  // A close is letting the queue drain: it ends now, and closes.
  if (draining_) return;
  // The report comes from inside QSerialPort's own notifier; closing here
  // would delete that notifier under its feet. Close once control is back in
  // the event loop, unless the port has been closed or reopened by then.
  const quint64 session = session_;
  QMetaObject::invokeMethod(this, [this, session] { CloseAfterLoss(session); }, Qt::QueuedConnection);
}

void SerialPort::CloseAfterLoss(quint64 session) {
  if (session != session_ || !port_.isOpen()) return;
  // Nothing drains to a device that is gone.
  Close(false);
  emit lost();
}

}  // namespace quorvel
