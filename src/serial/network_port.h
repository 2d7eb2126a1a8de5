#pragma once

// A serial port on another machine, reached over the network through
// gensio: RFC 2217 (telnet with the serial-port options, as ser2net serves
// it), which carries the line settings, flow control, DTR and RTS, BREAK
// and the modem status lines, or raw TCP, which carries the bytes alone.
//
// gensio runs on a thread of its own (GensioLoop, one for all network
// ports), where the port's connection lives (NetworkConnection); everything
// it reports reaches this object on the thread that owns it (the window's),
// by queued calls, and nothing here waits for the network on that thread.
// This object holds the port's state: closed, opening or open.

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "serial/connect_failure.h"
#include "serial/control_lines.h"
#include "serial/line_settings.h"
#include "serial/network_address.h"
#include "serial/network_connection.h"

namespace quorvel {

class NetworkPort : public QObject, private NetworkConnection::Listener {
  Q_OBJECT

 public:
  // The longest an open waits for the other machine to answer.
  static constexpr int kConnectTimeoutMs = 5000;

  explicit NetworkPort(QObject* parent = nullptr);
  // Drops the connection without waiting; nothing is emitted.
  ~NetworkPort() override;

  // Closes what is open or opening, then starts connecting to `address` and
  // returns at once: true when the connect started (opened() or openFailed()
  // follows), false, emitting nothing, for an address that is not a valid
  // NetworkAddress (a host that cannot be resolved, or an address gensio
  // refuses, ends in openFailed(), since resolving happens on gensio's
  // thread). Under RFC 2217 the line settings and the flow control are
  // queued for the server as the connection comes up, before opened(); DTR
  // and RTS are for opened()'s handlers to set (SetDtr, SetRts), and what
  // was sent while the connect ran goes out after them.
  bool Open(const NetworkAddress& address, const LineSettings& settings);

  // Drops the connection (or the connect under way) at once. What was
  // queued goes to the socket as far as it takes it; anything beyond that is
  // dropped and reported by sendsDropped.
  void Close();

  bool IsOpen() const { return state_ == State::kOpen; }
  bool IsOpening() const { return state_ == State::kOpening; }

  // Queues bytes for the connection and returns at once: true when queued
  // (or empty), false when closed. Bytes go out in the order queued. While
  // the connect runs, up to kMaxHeldBytes are held and go out once it is
  // up; a connect that fails or is given up drops them (heldSendsDropped).
  bool Send(std::string_view bytes);
  // Bytes sent that have not gone to the network yet: held during a
  // connect, or queued for the connection.
  qint64 QueuedBytes() const;
  static constexpr std::size_t kMaxHeldBytes = 1 << 20;

  // Whether the connection carries line settings and control lines (RFC
  // 2217). For raw TCP the settings below are only stored, and the lines
  // are not set.
  bool CarriesLineSettings() const { return address_.kind == NetworkAddress::kRfc2217; }

  // Stored (clamped) and, when open under RFC 2217, sent at once; sent at
  // every open.
  void SetLineSettings(const LineSettings& settings);
  const LineSettings& CurrentLineSettings() const { return settings_; }
  // Stored and, when open under RFC 2217 and changed, sent at once; sent
  // at every open.
  void SetFlowControl(FlowControl flow);

  // DTR, RTS and BREAK on the server's device, set at once: true when sent,
  // false, doing nothing, when not open under RFC 2217. Their levels and
  // timing are LineControl's, as for a local port.
  bool SetDtr(bool asserted);
  bool SetRts(bool asserted);
  bool SetBreak(bool on);

 signals:
  void opened();
  // The connect failed: refused, no answer within kConnectTimeoutMs
  // (kNoAnswer), an unknown host, or the server dropped it before it was
  // up; `failure` says which, and the host of the address.
  void openFailed(const quorvel::ConnectFailure& failure);
  // Every received byte, in order, in batches as they came.
  void bytesReceived(const QByteArray& bytes);
  // The connection dropped while open. It is closed when this is emitted.
  void lost();
  // The server reported its modem status lines (RFC 2217): CTS, DSR, DCD
  // and RI. DTR and RTS are this side's (SetDtr, SetRts) and are false here.
  void statusLinesReported(const quorvel::ModemLines& status);
  // The line settings the server reports after applying a change (RFC
  // 2217): what its device took. Emitted once per SetLineSettings and after
  // an open.
  void lineSettingsReported(const quorvel::LineSettings& settings);
  // `bytes` queued by Send never reached the network: what the connection
  // did not take when it was closed or dropped.
  void sendsDropped(qint64 bytes);
  // The sends held while the connect ran were dropped with it (they are
  // reported by sendsDropped as well).
  void heldSendsDropped(qint64 bytes);

 private:
  enum class State { kClosed, kOpening, kOpen };

  // What the connection reports, on this object's thread. A report of a
  // session other than session_ is an earlier connection's.
  void OnOpened(std::uint64_t session, const std::optional<ConnectFailure>& failure) override;
  void OnBytes(std::uint64_t session) override;
  void OnLost(std::uint64_t session) override;
  void OnStatusLines(std::uint64_t session, const ModemLines& status) override;
  void OnLineSettings(std::uint64_t session, const LineSettings& settings) override;
  void OnSendsDropped(qint64 bytes) override;

  // The connect ended without a connection: the sends held go.
  void ConnectFailed(ConnectFailure failure);
  void DropHeldSends();
  // The sends held while the connect ran go to the connection.
  void WriteHeldSends();

  std::shared_ptr<NetworkConnection> connection_;
  State state_ = State::kClosed;
  std::uint64_t session_ = 0;
  NetworkAddress address_;
  LineSettings settings_;
  FlowControl flow_ = FlowControl::kNone;
  QTimer connect_timeout_;
  // Sent while the connect ran.
  std::string held_;
};

}  // namespace quorvel
