#pragma once

// The serial port the program talks through: opens COMn with the line
// settings, sends without blocking and hands received bytes to the window's
// thread in batches. Port numbers after the local ones name ports on other
// machines (NetworkPort); those connect asynchronously.

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serial/connect_failure.h"
#include "serial/device_loss.h"
#include "serial/line_control.h"
#include "serial/line_settings.h"
#include "serial/network_address.h"
#include "serial/network_port.h"

namespace quorvel {

class SerialPort : public QObject {
  Q_OBJECT

 public:
  // `settings_folder` is the folder of the settings file, where ports/COMn
  // pins a name to a device (see port_naming.h); empty pins nothing.
  explicit SerialPort(QString settings_folder = {}, QObject* parent = nullptr);
  ~SerialPort() override;

  void SetSettingsFolder(QString settings_folder) { settings_folder_ = std::move(settings_folder); }
  const QString& SettingsFolder() const { return settings_folder_; }

  // The folder of the devices' stable names, /dev/serial/by-id unless set.
  void SetStableNamesFolder(QString folder) { stable_names_folder_ = std::move(folder); }
  const QString& StableNamesFolder() const { return stable_names_folder_; }

  // The ports on other machines, as the settings file keeps their
  // addresses: port number kLocalPortCount + 1 is the first. An entry that
  // is no address (ParseNetworkAddress) never opens.
  void SetNetworkPorts(std::vector<std::string> addresses) { network_addresses_ = std::move(addresses); }
  // The address of port number `port_number`, when it is a port on another
  // machine with a valid address.
  std::optional<NetworkAddress> NetworkAddressOf(int port_number) const;

  // Stored, clamped (ClampLineSettings), for the next open; an open port is
  // not reconfigured.
  void SetLineSettings(const LineSettings& settings) { settings_ = ClampLineSettings(settings); }
  const LineSettings& CurrentLineSettings() const { return settings_; }

  // Closes the port if it is open, then opens COM<port number> for reading
  // and writing, exclusively, with the line settings, raw, with the flow
  // control and the DTR and RTS levels of Control() (by default none, both
  // asserted), and starts reception;
  // bytes the driver already holds are kept and delivered first. True when
  // open; false when any step fails (no device, a path that is no character device,
  // device in use, settings the driver refuses), the device then released.
  //
  // A port on another machine only starts connecting here: true when the
  // connect started (IsConnecting), and connected or connectFailed
  // follows; false at once for a port number with no valid address.
  bool PortOpen();

  // After the device went away (lost): PortOpen again, quietly, for the
  // device that went away. An adapter that had a stable name
  // (StableDeviceName) is looked for by that name, so that it is found when
  // it comes back under another number; otherwise COM<port number> is
  // resolved as PortOpen does. False while the device is not back, and while
  // another program holds it.
  // A port on another machine starts connecting again, unless a connect is
  // under way, and gives false: connected tells of its return.
  bool PortReopen();

  // Stops reception and closes the device; received bytes not yet delivered
  // are dropped. Bytes still queued for the line first get the time the line
  // needs for them (DrainTimeMs of the settings the port was opened with,
  // counting what the driver still holds), at most 2 s; what is left after
  // that is dropped and reported by sendsDropped. During that wait the caller
  // waits in an event loop that handles everything but user input: the
  // window paints, received bytes go on being delivered, sends are refused.
  // A loss during the wait ends it, without lost. Nothing happens when
  // the port is not open.
  // A port on another machine closes at once: what its connection does not
  // take then is reported by sendsDropped. A connect under way is dropped.
  void PortClose();

  bool IsOpen() const { return port_.isOpen() || network_.IsOpen(); }
  // A port on another machine is connecting.
  bool IsConnecting() const { return network_.IsOpening(); }

  // What the open (or connecting) port is.
  enum class Kind { kLocal, kRfc2217, kRawTcp };
  Kind OpenKind() const { return open_kind_; }

  // Flow control, DTR and RTS, the reset pulse, the BREAK and the status
  // lines of this port.
  LineControl& Control() { return control_; }

  // Queue bytes for the line and return at once: true when queued (or when
  // there is nothing to send), false when the port is not open, is being closed, or its
  // device is gone. While a port on another machine connects, what is sent
  // is held (NetworkPort::Send) and goes out once it is open.
  // Bytes go out in the order they were queued. PortSendText takes the GBK
  // bytes of a text and sends them unchanged, without a terminating zero.
  bool PortSendText(std::string_view gbk);
  bool PortSendBytes(std::string_view bytes);
  // Bytes sent that the line has not taken yet: queued in the program and,
  // where it tells, in the driver (a port on another machine: not yet
  // handed to the network). What a sender paced to the line waits for.
  qint64 QueuedBytes() const;

  // The longest a close waits for queued bytes to go out.
  static constexpr int kMaxDrainMs = 2000;

  // The time in milliseconds the line needs for `bytes` characters under
  // `settings`: a start bit, the data bits, a parity bit unless there is no
  // parity, and the stop bits (1, 1.5 or 2), at the baud rate; rounded
  // up, at most kMaxDrainMs, which is also the time for a baud rate of 0 or
  // less. 0 bytes take 0 ms.
  // 960 bytes at 9600 baud 8N1 -> 1000
  static int DrainTimeMs(const LineSettings& settings, qint64 bytes);

 signals:
  // Every received byte, in arrival order, in batches as they were read;
  // only while the port is open.
  void bytesReceived(const QByteArray& bytes);

  // The device went away while open (a USB adapter pulled out). The port is
  // already closed when this is emitted; emitted once per loss.
  void lost();

  // `bytes` queued by the sends never reached the driver: dropped by
  // PortClose after its wait, or all that was queued when the device went
  // away (emitted before lost). Not emitted for nothing, nor when the
  // port object is destroyed.
  void sendsDropped(qint64 bytes);

  // The port opened (by PortOpen or PortReopen); `modem_lines` false when
  // its device cannot do modem lines. A port on another machine: when it
  // has connected, just before connected.
  void opened(bool modem_lines);

  // A port on another machine connected, or its connect failed (refused,
  // no answer within NetworkPort::kConnectTimeoutMs, an unknown host).
  void connected();
  void connectFailed(const quorvel::ConnectFailure& failure);
  // The sends held during a connect that failed or was given up were
  // dropped (sendsDropped tells it too, for the TX count).
  void heldSendsDropped(qint64 bytes);

 private:
  // Opens `device` (a path; empty for none) with the line settings.
  bool OpenDevice(const QString& device);
  void OnReadyRead();
  void OnError(QSerialPort::SerialPortError error);
  void CloseAfterLoss(quint64 session);
  // Closes an open port, first waiting for the queued bytes when `drain`,
  // and reports what was dropped.
  void Close(bool drain);
  // Lets the queued bytes go out for the time the line needs for them.
  void Drain();
  // Bytes written to the driver that it has not sent yet, where it tells.
  qint64 QueuedInDriver() const;
  // Starts connecting to the port on another machine at `address`.
  bool OpenNetwork(const NetworkAddress& address);
  void WireNetwork();

  QString settings_folder_;
  QString stable_names_folder_ = QStringLiteral("/dev/serial/by-id");
  LineSettings settings_;
  // The settings the open port was configured with.
  LineSettings open_settings_;
  // The stable name of the device opened last, or empty.
  QString stable_name_;
  QSerialPort port_;
  NetworkPort network_;
  std::vector<std::string> network_addresses_;
  Kind open_kind_ = Kind::kLocal;
  LineControl control_;
  DeviceLossDetector loss_;
  // Counts opens and closes, so that a loss noticed during one session is not
  // acted on in the next.
  quint64 session_ = 0;
  // A close is waiting for the queue to go out.
  bool draining_ = false;
};

}  // namespace quorvel
