#include "serial/network_port.h"

#include <gensio/gensio.h>
#include <gensio/gensio_os_funcs_public.h>
#include <gensio/sergensio.h>
#include <pthread.h>
#include <signal.h>

#include <QMetaObject>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "serial/rfc2217_line_settings.h"

namespace quorvel {
namespace {

// gensio wakes a thread that waits in its selector with this signal when
// another thread gives it work; it must have a handler (its default action
// ends the process) and be blocked in the waiting thread outside the wait.
constexpr int kWakeSignal = GENSIO_DEF_WAKE_SIG;

void IgnoreWake(int) {}

void InstallWakeHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    sigaction(kWakeSignal, nullptr, &current);
    if (current.sa_handler != SIG_DFL) return;  // someone handles it already
    struct sigaction action {};
    action.sa_handler = IgnoreWake;
    sigemptyset(&action.sa_mask);
    sigaction(kWakeSignal, &action, nullptr);
  });
}

void LogGensio(gensio_os_funcs*, gensio_log_levels level, const char* log, va_list args) {
  if (level > GENSIO_LOG_ERR) return;
  std::fprintf(stderr, "gensio: ");
  std::vfprintf(stderr, log, args);
  std::fprintf(stderr, "\n");
}

// Why a connect failed, from the gensio error it failed with.
ConnectFailure ConnectFailureOf(int error) {
  switch (error) {
    case GE_NOTFOUND:
    case GE_UNKNOWN_NAME_ERROR:
    case GE_NAME_ERROR:
    case GE_NAME_SERVER_FAILURE:
    case GE_NAME_INVALID:
    case GE_NAME_NET_NOT_UP:
      return {.kind = ConnectFailure::Kind::kUnknownHost};
    case GE_CONNREFUSE:
      return {.kind = ConnectFailure::Kind::kRefused};
    case GE_HOSTDOWN:
      return {.kind = ConnectFailure::Kind::kUnreachable};
    case GE_TIMEDOUT:
      return {.kind = ConnectFailure::Kind::kTimedOut};
    case GE_REMCLOSE:
      return {.kind = ConnectFailure::Kind::kClosedByServer};
    default:
      return {.kind = ConnectFailure::Kind::kOther, .detail = gensio_err_to_str(error)};
  }
}

unsigned FlowValue(FlowControl flow) {
  switch (flow) {
    case FlowControl::kRtsCts: return SERGENSIO_FLOWCONTROL_RTS_CTS;
    case FlowControl::kXonXoff: return SERGENSIO_FLOWCONTROL_XON_XOFF;
    default: return SERGENSIO_FLOWCONTROL_NONE;
  }
}

// The thread that runs gensio for every network port. gensio's os handler
// is one per process (gensio keeps process-wide data made with it; os funcs
// of a port's own, freed with it, broke the next port's), so one thread
// services it. The ports hand it work through a queue and a wake; apart
// from the wake, only it calls into gensio.
class GensioLoop {
 public:
  static GensioLoop& Instance() {
    static GensioLoop loop;
    return loop;
  }

  bool Usable() const { return os_ != nullptr; }
  gensio_os_funcs* Os() const { return os_; }

  void Post(std::function<void()> work) {
    {
      const std::lock_guard lock(mutex_);
      work_.push_back(std::move(work));
    }
    if (os_ != nullptr) gensio_os_funcs_wake(os_, waiter_);
  }

 private:
  GensioLoop() {
    InstallWakeHandler();
    thread_ = std::thread([this] { Run(); });
    std::unique_lock lock(mutex_);
    started_.wait(lock, [this] { return ready_; });
  }

  ~GensioLoop() {
    Post([this] { stopping_ = true; });
    if (thread_.joinable()) thread_.join();
  }

  void Run() {
    // Only this thread waits in gensio; the wake signal reaches it inside
    // the wait alone. A peer that goes away must not raise SIGPIPE here.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, kWakeSignal);
    sigaddset(&blocked, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    gensio_os_funcs* os = nullptr;
    if (gensio_default_os_hnd(kWakeSignal, &os) == 0) {
      gensio_os_funcs_set_vlog(os, LogGensio);
      waiter_ = gensio_os_funcs_alloc_waiter(os);
      if (waiter_ == nullptr) os = nullptr;
    }
    {
      const std::lock_guard lock(mutex_);
      os_ = os;
      ready_ = true;
    }
    started_.notify_all();
    if (os_ == nullptr) return;
    while (!stopping_) {
      std::deque<std::function<void()>> work;
      {
        const std::lock_guard lock(mutex_);
        work.swap(work_);
      }
      for (auto& item : work) item();
      if (!stopping_) gensio_os_funcs_wait(os_, waiter_, 1, nullptr);
    }
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable started_;
  bool ready_ = false;
  std::deque<std::function<void()>> work_;  // guarded by mutex_
  gensio_os_funcs* os_ = nullptr;
  gensio_waiter* waiter_ = nullptr;
  bool stopping_ = false;  // the loop thread's own
};

}  // namespace

// One port's side on the gensio thread: its connection. The window's thread
// only queues work for it; it reports back with queued calls on the port,
// unless the port has gone.
class NetworkPort::Engine : public std::enable_shared_from_this<NetworkPort::Engine> {
 public:
  explicit Engine(NetworkPort* port) : port_(port) {}

  static bool Usable() { return GensioLoop::Instance().Usable(); }

  // The port goes: nothing is reported to it after this returns, and its
  // connection is dropped.
  void Detach() {
    {
      const std::lock_guard lock(port_mutex_);
      port_ = nullptr;
    }
    Disconnect();
  }

  // Everything below is called on the window's thread and only queues.
  void Connect(std::uint64_t session, std::string gensio_text, bool rfc2217) {
    Post([session, text = std::move(gensio_text), rfc2217](Engine& e) { e.StartConnection(session, text, rfc2217); });
  }
  void Disconnect() {
    Post([](Engine& e) {
      if (e.connection_) e.Drop(e.connection_);
    });
  }

  // The window's thread takes what was read for `session`, at most
  // kMaxBatchBytes at a time, so that each delivery is short and timers run
  // between them; `more` says whether the rest waits for another call.
  // Reading goes on once the window has caught up, if it had stopped.
  QByteArray TakeReceived(std::uint64_t session, bool* more) {
    QByteArray bytes;
    *more = false;
    bool resume = false;
    {
      const std::lock_guard lock(in_mutex_);
      if (session != in_session_) return bytes;  // an older connection's
      const qsizetype unread = in_.size() - in_taken_;
      if (unread <= kMaxBatchBytes) {
        bytes = in_taken_ == 0 ? std::exchange(in_, QByteArray()) : in_.mid(in_taken_);
        in_.clear();
        in_taken_ = 0;
        in_posted_ = false;
      } else {
        bytes = in_.mid(in_taken_, kMaxBatchBytes);
        in_taken_ += kMaxBatchBytes;
        *more = true;
      }
      if (in_paused_ && in_.size() - in_taken_ < kMaxUnreadBytes / 2) {
        in_paused_ = false;
        resume = true;
      }
    }
    if (resume) {
      Post([session](Engine& e) {
        if (e.connection_ && e.connection_->open && e.connection_->session == session) {
          gensio_set_read_callback_enable(e.connection_->io, true);
        }
      });
    }
    return bytes;
  }
  void Write(std::string bytes) {
    Post([bytes = std::move(bytes)](Engine& e) {
      if (!e.connection_ || !e.connection_->open) return;
      e.connection_->out.append(bytes);
      e.Flush(e.connection_);
    });
  }
  void Configure(const LineSettings& settings) {
    Post([settings](Engine& e) {
      Connection* c = e.Serial();
      if (c == nullptr) return;
      c->reported = {};
      c->replies = 0;
      sergensio_baud(c->sio, static_cast<unsigned>(settings.baud_rate), &Engine::OnBaud, c);
      sergensio_datasize(c->sio, static_cast<unsigned>(settings.data_bits), &Engine::OnDataSize, c);
      sergensio_parity(c->sio, Rfc2217Parity(settings.parity), &Engine::OnParity, c);
      sergensio_stopbits(c->sio, Rfc2217StopBits(settings.stop_bits), &Engine::OnStopBits, c);
    });
  }
  void SetFlow(FlowControl flow) {
    Post([flow](Engine& e) {
      if (Connection* c = e.Serial()) sergensio_flowcontrol(c->sio, FlowValue(flow), nullptr, nullptr);
    });
  }
  void SetDtr(bool on) {
    Post([on](Engine& e) {
      if (Connection* c = e.Serial()) sergensio_dtr(c->sio, on ? SERGENSIO_DTR_ON : SERGENSIO_DTR_OFF, nullptr, nullptr);
    });
  }
  void SetRts(bool on) {
    Post([on](Engine& e) {
      if (Connection* c = e.Serial()) sergensio_rts(c->sio, on ? SERGENSIO_RTS_ON : SERGENSIO_RTS_OFF, nullptr, nullptr);
    });
  }
  void SetBreak(bool on) {
    Post([on](Engine& e) {
      if (Connection* c = e.Serial())
        sergensio_sbreak(c->sio, on ? SERGENSIO_BREAK_ON : SERGENSIO_BREAK_OFF, nullptr, nullptr);
    });
  }

 private:
  // A connection keeps its engine alive until gensio is done with it.
  struct Connection {
    Connection(std::shared_ptr<Engine> owner, std::uint64_t id) : engine(std::move(owner)), session(id) {}
    std::shared_ptr<Engine> engine;
    std::uint64_t session;
    gensio* io = nullptr;
    sergensio* sio = nullptr;
    bool open = false;
    bool dropped = false;
    std::string out;  // queued, not yet taken by gensio
    LineSettings reported;
    int replies = 0;
  };

  template <typename Work>
  void Post(Work work) {
    GensioLoop::Instance().Post([self = shared_from_this(), work = std::move(work)] { work(*self); });
  }

  // Calls `call` with the port on the port's thread, if the port is there.
  template <typename Call>
  void Report(Call call) {
    const std::lock_guard lock(port_mutex_);
    if (port_ == nullptr) return;
    NetworkPort* port = port_;
    QMetaObject::invokeMethod(port, [port, call = std::move(call)] { call(port); }, Qt::QueuedConnection);
  }

  void StartConnection(std::uint64_t session, const std::string& text, bool rfc2217) {
    if (connection_) Drop(connection_);
    auto* c = new Connection(shared_from_this(), session);
    // str_to_gensio resolves the host name: here, not on the window's thread.
    if (const int error = str_to_gensio(text.c_str(), GensioLoop::Instance().Os(), &Engine::OnEvent, c, &c->io);
        error != 0) {
      delete c;
      Report([session, error](NetworkPort* port) { port->OnOpened(session, ConnectFailureOf(error)); });
      return;
    }
    if (rfc2217) c->sio = gensio_to_sergensio(c->io);
    if (const int error = gensio_open(c->io, &Engine::OnOpenDone, c); error != 0) {
      Free(c);
      Report([session, error](NetworkPort* port) { port->OnOpened(session, ConnectFailureOf(error)); });
      return;
    }
    connection_ = c;
  }

  // The connection is no longer wanted: closed now, or once its open has
  // finished (gensio leaves a close during the open undefined).
  // What was queued goes to the socket as far as it takes it now; the
  // rest is reported as dropped.
  void Drop(Connection* c) {
    if (c == connection_) connection_ = nullptr;
    if (c->dropped) return;
    c->dropped = true;
    if (!c->open) return;
    Flush(c);
    if (!c->out.empty()) {
      Report([dropped = static_cast<qint64>(c->out.size())](NetworkPort* port) { emit port->sendsDropped(dropped); });
      c->out.clear();
    }
    Close(c);
  }

  static void Close(Connection* c) {
    c->open = false;
    if (gensio_close(c->io, &Engine::OnCloseDone, c) != 0) Free(c);
  }

  static void Free(Connection* c) {
    gensio_free(c->io);
    delete c;
  }

  Connection* Serial() { return connection_ && connection_->open && connection_->sio ? connection_ : nullptr; }

  static void Flush(Connection* c) {
    while (!c->out.empty()) {
      gensiods taken = 0;
      if (gensio_write(c->io, &taken, c->out.data(), c->out.size(), nullptr) != 0) return;  // the read reports it
      if (taken == 0) break;
      c->out.erase(0, taken);
    }
    gensio_set_write_callback_enable(c->io, !c->out.empty());
  }

  static void NoteReply(Connection* c) {
    if (++c->replies < 4 || c->dropped) return;
    c->engine->Report([session = c->session, settings = c->reported](NetworkPort* port) {
      port->OnLineSettings(session, settings);
    });
  }

  static void OnOpenDone(gensio*, int err, void* data) {
    auto* c = static_cast<Connection*>(data);
    Engine& e = *c->engine;
    if (err != 0) {
      if (!c->dropped) {
        e.Report([session = c->session, err](NetworkPort* port) { port->OnOpened(session, ConnectFailureOf(err)); });
      }
      if (c == e.connection_) e.connection_ = nullptr;
      Free(c);
      return;
    }
    c->open = true;
    if (c->dropped) {
      Close(c);
      return;
    }
    gensio_set_read_callback_enable(c->io, true);
    // Every modem status line is reported, on each change.
    if (c->sio != nullptr) sergensio_modemstate(c->sio, 0xff);
    e.Report([session = c->session](NetworkPort* port) { port->OnOpened(session, std::nullopt); });
  }

  static void OnCloseDone(gensio*, void* data) { Free(static_cast<Connection*>(data)); }

  static int OnEvent(gensio*, void* data, int event, int err, unsigned char* buf, gensiods* buflen,
                     const char* const*) {
    auto* c = static_cast<Connection*>(data);
    Engine& e = *c->engine;
    switch (event) {
      case GENSIO_EVENT_READ:
        if (err != 0) {
          // The other end closed, or the connection broke.
          gensio_set_read_callback_enable(c->io, false);
          if (!c->dropped) e.Report([session = c->session](NetworkPort* port) { port->OnLost(session); });
          e.Drop(c);
          return 0;
        }
        if (!c->dropped && *buflen > 0) e.Received(c, buf, *buflen);
        return 0;  // *buflen stays: all taken
      case GENSIO_EVENT_WRITE_READY:
        if (c->open) {
          Flush(c);
        } else {
          gensio_set_write_callback_enable(c->io, false);
        }
        return 0;
      case GENSIO_EVENT_SER_MODEMSTATE:
        if (!c->dropped && buf != nullptr) {
          const unsigned state = *reinterpret_cast<unsigned*>(buf);
          e.Report([session = c->session, state](NetworkPort* port) { port->OnModemState(session, state); });
        }
        return 0;
      default:
        return GE_NOTSUP;
    }
  }

  // Bytes read wait in one buffer for the window's thread, which is told
  // once until it takes them; past kMaxUnreadBytes reading stops until it
  // has, and the server waits (TCP's own flow control).
  void Received(Connection* c, const unsigned char* buf, gensiods length) {
    bool post = false;
    {
      const std::lock_guard lock(in_mutex_);
      if (in_session_ != c->session) {
        in_session_ = c->session;
        in_.clear();
        in_taken_ = 0;
        in_posted_ = false;
        in_paused_ = false;
      }
      // What was taken goes once it is half the buffer: each byte moves at
      // most once more.
      if (in_taken_ > 0 && in_taken_ >= in_.size() / 2) {
        in_.remove(0, in_taken_);
        in_taken_ = 0;
      }
      in_.append(reinterpret_cast<const char*>(buf), static_cast<qsizetype>(length));
      if (in_.size() - in_taken_ >= kMaxUnreadBytes && !in_paused_) {
        in_paused_ = true;
        gensio_set_read_callback_enable(c->io, false);
      }
      post = !in_posted_;
      in_posted_ = true;
    }
    if (post) Report([session = c->session](NetworkPort* port) { port->OnBytes(session); });
  }

  static void OnBaud(sergensio*, int err, unsigned value, void* data) {
    auto* c = static_cast<Connection*>(data);
    if (err == 0) c->reported.baud_rate = static_cast<int>(value);
    NoteReply(c);
  }
  static void OnDataSize(sergensio*, int err, unsigned value, void* data) {
    auto* c = static_cast<Connection*>(data);
    if (err == 0) c->reported.data_bits = static_cast<int>(value);
    NoteReply(c);
  }
  static void OnParity(sergensio*, int err, unsigned value, void* data) {
    auto* c = static_cast<Connection*>(data);
    if (const std::optional<Parity> parity = ParityFromRfc2217(value); err == 0 && parity) c->reported.parity = *parity;
    NoteReply(c);
  }
  static void OnStopBits(sergensio*, int err, unsigned value, void* data) {
    auto* c = static_cast<Connection*>(data);
    if (const std::optional<StopBits> stop_bits = StopBitsFromRfc2217(value); err == 0 && stop_bits) {
      c->reported.stop_bits = *stop_bits;
    }
    NoteReply(c);
  }

  std::mutex port_mutex_;
  NetworkPort* port_;  // guarded by port_mutex_; none once detached

  // What was read and not yet taken by the window's thread, for one
  // connection; guarded by in_mutex_.
  static constexpr qsizetype kMaxUnreadBytes = 4 * 1024 * 1024;
  static constexpr qsizetype kMaxBatchBytes = 16 * 1024;
  std::mutex in_mutex_;
  QByteArray in_;
  qsizetype in_taken_ = 0;  // the bytes at its start already taken
  std::uint64_t in_session_ = 0;
  bool in_posted_ = false;  // the window's thread has been told
  bool in_paused_ = false;  // reading stopped until it takes them

  // The gensio thread's own.
  Connection* connection_ = nullptr;  // the wanted one, or none
};

NetworkPort::NetworkPort(QObject* parent) : QObject(parent), engine_(std::make_shared<Engine>(this)) {
  qRegisterMetaType<ModemLines>();
  qRegisterMetaType<LineSettings>();
  qRegisterMetaType<ConnectFailure>();
  connect_timeout_.setSingleShot(true);
  connect_timeout_.setInterval(kConnectTimeoutMs);
  connect(&connect_timeout_, &QTimer::timeout, this, [this] {
    if (state_ != State::kOpening) return;
    Close();
    ConnectFailed({.kind = ConnectFailure::Kind::kNoAnswer});
  });
}

NetworkPort::~NetworkPort() {
  // Reports already queued for this object go with it.
  engine_->Detach();
}

bool NetworkPort::Open(const NetworkAddress& address, const LineSettings& settings) {
  Close();
  if (!IsValidNetworkAddress(address) || !Engine::Usable()) return false;
  address_ = address;
  settings_ = ClampLineSettings(settings);
  state_ = State::kOpening;
  ++session_;
  engine_->Connect(session_, NetworkAddressGensio(address), address.kind == NetworkAddress::kRfc2217);
  connect_timeout_.start();
  return true;
}

void NetworkPort::Close() {
  ++session_;
  connect_timeout_.stop();
  // Open, sends can be held only while opened()'s handlers run: they go
  // as the rest of what was sent does.
  if (state_ == State::kOpen) WriteHeldSends();
  DropHeldSends();
  if (state_ == State::kClosed) return;
  state_ = State::kClosed;
  engine_->Disconnect();
}

bool NetworkPort::Send(std::string_view bytes) {
  if (state_ == State::kOpening) {
    if (held_.size() + bytes.size() > kMaxHeldBytes) return false;
    held_.append(bytes);
    return true;
  }
  if (state_ != State::kOpen) return false;
  // Sent by a handler of opened(): after what was held.
  WriteHeldSends();
  if (!bytes.empty()) engine_->Write(std::string(bytes));
  return true;
}

void NetworkPort::WriteHeldSends() {
  if (!held_.empty()) engine_->Write(std::exchange(held_, {}));
}

void NetworkPort::DropHeldSends() {
  if (held_.empty()) return;
  const auto dropped = static_cast<qint64>(held_.size());
  held_.clear();
  emit sendsDropped(dropped);
  emit heldSendsDropped(dropped);
}

void NetworkPort::ConnectFailed(ConnectFailure failure) {
  failure.host = address_.host;
  DropHeldSends();
  emit openFailed(failure);
}

void NetworkPort::SetLineSettings(const LineSettings& settings) {
  settings_ = ClampLineSettings(settings);
  if (state_ == State::kOpen && CarriesLineSettings()) engine_->Configure(settings_);
}

void NetworkPort::SetFlowControl(FlowControl flow) {
  const bool changed = flow != flow_;
  flow_ = flow;
  if (changed && state_ == State::kOpen && CarriesLineSettings()) engine_->SetFlow(flow_);
}

bool NetworkPort::SetDtr(bool asserted) {
  if (state_ != State::kOpen || !CarriesLineSettings()) return false;
  engine_->SetDtr(asserted);
  return true;
}

bool NetworkPort::SetRts(bool asserted) {
  if (state_ != State::kOpen || !CarriesLineSettings()) return false;
  engine_->SetRts(asserted);
  return true;
}

bool NetworkPort::SetBreak(bool on) {
  if (state_ != State::kOpen || !CarriesLineSettings()) return false;
  engine_->SetBreak(on);
  return true;
}

void NetworkPort::OnOpened(std::uint64_t session, const std::optional<ConnectFailure>& failure) {
  if (session != session_ || state_ != State::kOpening) return;
  connect_timeout_.stop();
  if (failure) {
    state_ = State::kClosed;
    ++session_;
    ConnectFailed(*failure);
    return;
  }
  state_ = State::kOpen;
  if (CarriesLineSettings()) {
    engine_->SetFlow(flow_);
    engine_->Configure(settings_);
  }
  emit opened();
  // What was sent while the connect ran goes first, after the settings and
  // the lines opened()'s handlers set, unless a send of theirs took it.
  if (state_ == State::kOpen) WriteHeldSends();
}

void NetworkPort::OnBytes(std::uint64_t session) {
  bool more = false;
  const QByteArray bytes = engine_->TakeReceived(session, &more);
  // The rest after what was posted meanwhile, timers included.
  if (more) QMetaObject::invokeMethod(this, [this, session] { OnBytes(session); }, Qt::QueuedConnection);
  if (session != session_ || state_ != State::kOpen || bytes.isEmpty()) return;
  emit bytesReceived(bytes);
}

void NetworkPort::OnLost(std::uint64_t session) {
  if (session != session_ || state_ == State::kClosed) return;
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

void NetworkPort::OnModemState(std::uint64_t session, unsigned state) {
  if (session != session_ || state_ != State::kOpen) return;
  ModemLines status;
  status.cts = (state & SERGENSIO_MODEMSTATE_CTS) != 0;
  status.dsr = (state & SERGENSIO_MODEMSTATE_DSR) != 0;
  status.ri = (state & SERGENSIO_MODEMSTATE_RI) != 0;
  status.dcd = (state & SERGENSIO_MODEMSTATE_CD) != 0;
  emit statusLinesReported(status);
}

void NetworkPort::OnLineSettings(std::uint64_t session, const LineSettings& settings) {
  if (session != session_ || state_ != State::kOpen) return;
  LineSettings reported = settings;
  reported.port_number = settings_.port_number;
  emit lineSettingsReported(reported);
}

}  // namespace quorvel
