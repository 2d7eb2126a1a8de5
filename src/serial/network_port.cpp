/*
 * Keeps a network port's closed, opening or open state on its own thread and turns
 * NetworkConnection's queued reports into signals. Every Open, Close, failure and loss advances
 * session_, so a report carrying an older session number is ignored. Sends made while opening wait
 * in held_, up to kMaxHeldBytes, and go to the connection only after opened() has been emitted, so
 * settings and lines set there precede them. Held bytes that never go are reported by both
 * sendsDropped and heldSendsDropped.
 */
#include "serial/network_port.h"

#include <QMetaObject>
#include <string>
#include <utility>

namespace quorvel {

NetworkPort::NetworkPort(QObject* parent)
    : QObject(parent),
      connection_(std::make_shared<NetworkConnection>(this, static_cast<NetworkConnection::Listener*>(this))) {
  // Registered with Qt's meta-type system, which the queued calls and signals carrying these types
  // need.
  qRegisterMetaType<ModemLines>();
  qRegisterMetaType<LineSettings>();
  qRegisterMetaType<ConnectFailure>();
  connect_timeout_.setSingleShot(true);
  connect_timeout_.setInterval(kConnectTimeoutMs);
  connect(&connect_timeout_, &QTimer::timeout, this, [this] {
    if (state_ != State::kOpening) return;
    // Close advances session_, so a late OnOpened for the given-up connect is ignored, and it
    // drops the held sends itself; ConnectFailed then finds none and only emits openFailed.
    Close();
    ConnectFailed({.kind = ConnectFailure::Kind::kNoAnswer});
  });
}

NetworkPort::~NetworkPort() {
  // Reports already queued for this object go with it.
  connection_->Detach();
}

bool NetworkPort::Open(const NetworkAddress& address, const LineSettings& settings) {
  // Close advances session_ and the increment below advances it again: from 4, Close makes 5 and
  // the new connect gets 6, so reports for 4 and 5 are ignored.
  Close();
  if (!IsValidNetworkAddress(address) || !NetworkConnection::Usable()) return false;
  address_ = address;
  settings_ = ClampLineSettings(settings);
  state_ = State::kOpening;
  ++session_;
  connection_->Connect(session_, NetworkAddressGensio(address), address.kind == NetworkAddress::kRfc2217);
  connect_timeout_.start();
  return true;
}

void NetworkPort::Close() {
  // Advanced even when already closed, so any report still queued for an earlier connection is
  // ignored.
  ++session_;
  connect_timeout_.stop();
  // Open, sends can be held only while opened()'s handlers run: they go
  // as the rest of what was sent does.
  if (state_ == State::kOpen) WriteHeldSends();
  // When opening, the held bytes never went out and are dropped; when open, they were just
  // written, so held_ is empty here.
  DropHeldSends();
  if (state_ == State::kClosed) return;
  state_ = State::kClosed;
  connection_->Disconnect();
}

bool NetworkPort::Send(std::string_view bytes) {
  if (state_ == State::kOpening) {
    // All or nothing: with 1048000 bytes held, a send of 600 makes 1048600, above 1 << 20 =
    // 1048576, so it is refused and nothing of it is held.
    if (held_.size() + bytes.size() > kMaxHeldBytes) return false;
    held_.append(bytes);
    return true;
  }
  if (state_ != State::kOpen) return false;
  // Sent by a handler of opened(): after what was held.
  WriteHeldSends();
  if (!bytes.empty()) connection_->Write(std::string(bytes));
  return true;
}

qint64 NetworkPort::QueuedBytes() const {
  // Unsent reads an atomic that the gensio thread updates, so this can be called without waiting
  // on that thread.
  return static_cast<qint64>(held_.size()) + static_cast<qint64>(connection_->Unsent());
}

void NetworkPort::WriteHeldSends() {
  // std::exchange empties held_ as it hands the bytes over, so the same bytes cannot be written
  // twice.
  if (!held_.empty()) connection_->Write(std::exchange(held_, {}));
}

void NetworkPort::DropHeldSends() {
  if (held_.empty()) return;
  const auto dropped = static_cast<qint64>(held_.size());
  held_.clear();
  emit sendsDropped(dropped);
  emit heldSendsDropped(dropped);
}

void NetworkPort::ConnectFailed(ConnectFailure failure) {
  // The host comes from the address, whatever the failure's source.
  failure.host = address_.host;
  DropHeldSends();
  emit openFailed(failure);
}

void NetworkPort::SetLineSettings(const LineSettings& settings) {
  settings_ = ClampLineSettings(settings);
  // Always stored; a raw TCP port or one not yet open only keeps it, and OnOpened sends it at the
  // next open.
  if (state_ == State::kOpen && CarriesLineSettings()) connection_->Configure(settings_);
}

void NetworkPort::SetFlowControl(FlowControl flow) {
  // Unlike SetLineSettings, an unchanged flow is not sent again.
  const bool changed = flow != flow_;
  flow_ = flow;
  if (changed && state_ == State::kOpen && CarriesLineSettings()) connection_->SetFlow(flow_);
}

bool NetworkPort::SetDtr(bool asserted) {
  if (state_ != State::kOpen || !CarriesLineSettings()) return false;
  connection_->SetDtr(asserted);
  return true;
}

bool NetworkPort::SetRts(bool asserted) {
  if (state_ != State::kOpen || !CarriesLineSettings()) return false;
  connection_->SetRts(asserted);
  return true;
}

bool NetworkPort::SetBreak(bool on) {
  if (state_ != State::kOpen || !CarriesLineSettings()) return false;
  connection_->SetBreak(on);
  return true;
}

void NetworkPort::OnOpened(std::uint64_t session, const std::optional<ConnectFailure>& failure) {
  // A report for a connect that Close, a new Open or the timeout replaced carries an older session
  // and is ignored.
  if (session != session_ || state_ != State::kOpening) return;
  connect_timeout_.stop();
  if (failure) {
    state_ = State::kClosed;
    // Advanced so a later OnLost for this failed connect is ignored.
    ++session_;
    ConnectFailed(*failure);
    return;
  }
  state_ = State::kOpen;
  if (CarriesLineSettings()) {
    // Queued before opened() is emitted, so they reach the server before any DTR or RTS its
    // handlers set.
    connection_->SetFlow(flow_);
    connection_->Configure(settings_);
  }
  emit opened();
  // What was sent while the connect ran goes first, after the settings and
  // the lines opened()'s handlers set, unless a send of theirs took it.
  if (state_ == State::kOpen) WriteHeldSends();
}

void NetworkPort::OnBytes(std::uint64_t session) {
  bool more = false;
  // Taken before the session and state checks, so a batch that is then ignored is still removed
  // from the connection and reading can go on.
  const QByteArray bytes = connection_->TakeReceived(session, &more);
  // The rest after what was posted meanwhile, timers included.
  if (more) QMetaObject::invokeMethod(this, [this, session] { OnBytes(session); }, Qt::QueuedConnection);
  if (session != session_ || state_ != State::kOpen || bytes.isEmpty()) return;
  emit bytesReceived(bytes);
}

void NetworkPort::OnLost(std::uint64_t session) {
  if (session != session_ || state_ == State::kClosed) return;
  // A loss while opening is reported as a connect failure, kClosedByServer, not as lost().
  const bool was_open = state_ == State::kOpen;
  connect_timeout_.stop();
  state_ = State::kClosed;
  ++session_;
  if (was_open) {
    emit lost();
  } else {
    ConnectFailed({.kind = ConnectFailure::Kind::kClosedByServer});
  }
}

void NetworkPort::OnStatusLines(std::uint64_t session, const ModemLines& status) {
  if (session != session_ || state_ != State::kOpen) return;
  emit statusLinesReported(status);
}

// No session check: dropped bytes were counted by Send whatever the connection, so every report is
// passed on.
void NetworkPort::OnSendsDropped(qint64 bytes) { emit sendsDropped(bytes); }

void NetworkPort::OnLineSettings(std::uint64_t session, const LineSettings& settings) {
  if (session != session_ || state_ != State::kOpen) return;
  LineSettings reported = settings;
  // The port number reported is this side's stored one, not the server's.
  reported.port_number = settings_.port_number;
  emit lineSettingsReported(reported);
}

}  // namespace quorvel
