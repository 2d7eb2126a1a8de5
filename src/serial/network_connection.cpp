/*
 * Runs one connection to a serial port on another machine through gensio. Work is handed to
 * GensioLoop's thread by Post, and results go back to the listener on context_'s thread by Report,
 * through a queued invokeMethod. Each connect makes a heap Session that holds a shared_ptr to this
 * object and is freed from gensio's open or close callbacks. current_ is the only session that
 * takes writes and settings; a replaced one is marked dropped and reports nothing more. Every
 * report carries the session id, so the listener can tell an older connection's reports apart.
 * Received bytes wait in a buffer guarded by in_mutex_ until TakeReceived drains them, and reading
 * pauses while too much is unread.
 */
#include "serial/network_connection.h"

#include <gensio/gensio.h>
#include <gensio/sergensio.h>

#include <QMetaObject>
#include <QObject>
#include <utility>

#include "serial/gensio_loop.h"
#include "serial/rfc2217_line_settings.h"

namespace quorvel {
namespace {

// Why a connect failed, from the gensio error it failed with.
ConnectFailure ConnectFailureOf(int error) {
  // All of gensio's name-resolution errors count as an unknown host. Any error not listed keeps
  // gensio's own text as the detail.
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

// Only the four status lines are read from the state; DTR and RTS stay at ModemLines's defaults.
ModemLines StatusLinesOf(unsigned state) {
  ModemLines status;
  status.cts = (state & SERGENSIO_MODEMSTATE_CTS) != 0;
  status.dsr = (state & SERGENSIO_MODEMSTATE_DSR) != 0;
  status.ri = (state & SERGENSIO_MODEMSTATE_RI) != 0;
  status.dcd = (state & SERGENSIO_MODEMSTATE_CD) != 0;
  return status;
}

}  // namespace

struct NetworkConnection::Session {
  // The owning shared_ptr keeps the NetworkConnection alive for as long as gensio still calls back
  // with this Session.
  Session(std::shared_ptr<NetworkConnection> owner, std::uint64_t id) : connection(std::move(owner)), session(id) {}

  static void Close(Session* s) {
    s->open = false;
    // A close that starts is freed by OnCloseDone; one that fails to start is freed here at once.
    if (gensio_close(s->io, &Session::OnCloseDone, s) != 0) Free(s);
  }

  static void Free(Session* s) {
    gensio_free(s->io);
    delete s;
  }

  // Writes as much as gensio takes, and takes those bytes off unsent_. The write callback stays on
  // only while bytes remain, so WRITE_READY calls this again for the rest.
  static void Flush(Session* s) {
    while (!s->out.empty()) {
      gensiods taken = 0;
      if (gensio_write(s->io, &taken, s->out.data(), s->out.size(), nullptr) != 0) return;  // the read reports it
      if (taken == 0) break;
      s->out.erase(0, taken);
      s->connection->unsent_ -= static_cast<std::int64_t>(taken);
    }
    gensio_set_write_callback_enable(s->io, !s->out.empty());
  }

  static void NoteReply(Session* s) {
    // Configure sends four requests and every answer, failed or not, counts here. So the settings
    // are reported once, on the fourth answer: three answers report nothing, and a dropped session
    // reports nothing.
    if (++s->replies < 4 || s->dropped) return;
    s->connection->Report([session = s->session, settings = s->reported](Listener& listener) {
      listener.OnLineSettings(session, settings);
    });
  }

  // The open finished, either failed or connected.
  static void OnOpenDone(gensio*, int err, void* data) {
    auto* s = static_cast<Session*>(data);
    NetworkConnection& owner = *s->connection;
    if (err != 0) {
      if (!s->dropped) {
        owner.Report(
            [session = s->session, err](Listener& listener) { listener.OnOpened(session, ConnectFailureOf(err)); });
      }
      // current_ is cleared only if it is still this session, since a later StartConnection may
      // already have replaced it.
      if (s == owner.current_) owner.current_ = nullptr;
      Free(s);
      return;
    }
    s->open = true;
    // Drop does not close a session whose open is still running, so a session dropped in the
    // meantime is closed here.
    if (s->dropped) {
      Close(s);
      return;
    }
    // Reads start only once the open is known to have succeeded.
    gensio_set_read_callback_enable(s->io, true);
    // Every modem status line is reported, on each change.
    if (s->sio != nullptr) sergensio_modemstate(s->sio, 0xff);
    owner.Report([session = s->session](Listener& listener) { listener.OnOpened(session, std::nullopt); });
  }

  static void OnCloseDone(gensio*, void* data) { Free(static_cast<Session*>(data)); }

  static int OnEvent(gensio*, void* data, int event, int err, unsigned char* buf, gensiods* buflen,
                     const char* const*) {
    auto* s = static_cast<Session*>(data);
    NetworkConnection& owner = *s->connection;
    switch (event) {
      case GENSIO_EVENT_READ:
        if (err != 0) {
          // The other end closed, or the connection broke.
          gensio_set_read_callback_enable(s->io, false);
          if (!s->dropped) owner.Report([session = s->session](Listener& listener) { listener.OnLost(session); });
          owner.Drop(s);
          return 0;
        }
        if (!s->dropped && *buflen > 0) owner.Received(s, buf, *buflen);
        return 0;  // *buflen stays: all taken
      case GENSIO_EVENT_WRITE_READY:
        // Once the close has started, no more is written, and the callback is turned off.
        if (s->open) {
          Flush(s);
        } else {
          gensio_set_write_callback_enable(s->io, false);
        }
        return 0;
      case GENSIO_EVENT_SER_MODEMSTATE:
        if (!s->dropped && buf != nullptr) {
          // For this event, buf holds the modem state as an unsigned.
          const ModemLines status = StatusLinesOf(*reinterpret_cast<unsigned*>(buf));
          owner.Report([session = s->session, status](Listener& listener) { listener.OnStatusLines(session, status); });
        }
        return 0;
      default:
        // Any other event is answered as not supported.
        return GE_NOTSUP;
    }
  }

  // A failed answer keeps the default that Configure reset, but it still counts towards the four.
  static void OnBaud(sergensio*, int err, unsigned value, void* data) {
    auto* s = static_cast<Session*>(data);
    if (err == 0) s->reported.baud_rate = static_cast<int>(value);
    NoteReply(s);
  }
  static void OnDataSize(sergensio*, int err, unsigned value, void* data) {
    auto* s = static_cast<Session*>(data);
    if (err == 0) s->reported.data_bits = static_cast<int>(value);
    NoteReply(s);
  }
  static void OnParity(sergensio*, int err, unsigned value, void* data) {
    auto* s = static_cast<Session*>(data);
    // An answer whose value has no Parity mapping also keeps the default.
    if (const std::optional<Parity> parity = ParityFromRfc2217(value); err == 0 && parity) s->reported.parity = *parity;
    NoteReply(s);
  }
  static void OnStopBits(sergensio*, int err, unsigned value, void* data) {
    auto* s = static_cast<Session*>(data);
    if (const std::optional<StopBits> stop_bits = StopBitsFromRfc2217(value); err == 0 && stop_bits) {
      s->reported.stop_bits = *stop_bits;
    }
    NoteReply(s);
  }

  std::shared_ptr<NetworkConnection> connection;
  std::uint64_t session;
  gensio* io = nullptr;
  sergensio* sio = nullptr;
  bool open = false;
  bool dropped = false;
  std::string out;  // queued, not yet taken by gensio
  LineSettings reported;
  int replies = 0;
};

NetworkConnection::NetworkConnection(QObject* context, Listener* listener) : context_(context), listener_(listener) {}

bool NetworkConnection::Usable() { return GensioLoop::Instance().Usable(); }

// The capture of shared_from_this keeps the connection alive until the posted work has run.
template <typename Work>
void NetworkConnection::Post(Work work) {
  GensioLoop::Instance().Post([self = shared_from_this(), work = std::move(work)] { work(*self); });
}

template <typename Call>
void NetworkConnection::Report(Call call) {
  // The lock orders this against Detach. After Detach, no new call is queued, though ones queued
  // before it still carry the listener.
  const std::lock_guard lock(listener_mutex_);
  if (listener_ == nullptr) return;
  Listener* listener = listener_;
  QMetaObject::invokeMethod(context_, [listener, call = std::move(call)] { call(*listener); }, Qt::QueuedConnection);
}

void NetworkConnection::Detach() {
  {
    const std::lock_guard lock(listener_mutex_);
    listener_ = nullptr;
  }
  // After the listener is cleared, the current session is dropped on the loop thread.
  Disconnect();
}

void NetworkConnection::Connect(std::uint64_t session, std::string gensio_text, bool rfc2217) {
  Post([session, text = std::move(gensio_text), rfc2217](NetworkConnection& self) {
    self.StartConnection(session, text, rfc2217);
  });
}

void NetworkConnection::Disconnect() {
  Post([](NetworkConnection& self) {
    if (self.current_) self.Drop(self.current_);
  });
}

QByteArray NetworkConnection::TakeReceived(std::uint64_t session, bool* more) {
  QByteArray bytes;
  *more = false;
  bool resume = false;
  {
    const std::lock_guard lock(in_mutex_);
    // An older connection's id gets nothing, with *more false.
    if (session != in_session_) return bytes;  // an older connection's
    const qsizetype unread = in_.size() - in_taken_;
    if (unread <= kMaxBatchBytes) {
      // When nothing has been taken yet, the whole buffer is moved out instead of copied.
      bytes = in_taken_ == 0 ? std::exchange(in_, QByteArray()) : in_.mid(in_taken_);
      in_.clear();
      in_taken_ = 0;
      in_posted_ = false;
    } else {
      bytes = in_.mid(in_taken_, kMaxBatchBytes);
      in_taken_ += kMaxBatchBytes;
      *more = true;
    }
    // Reading resumes once less than half of kMaxUnreadBytes is unread. The enable runs on the
    // loop thread, and only if that same session is still current and open.
    if (in_paused_ && in_.size() - in_taken_ < kMaxUnreadBytes / 2) {
      in_paused_ = false;
      resume = true;
    }
  }
  if (resume) {
    Post([session](NetworkConnection& self) {
      if (self.current_ && self.current_->open && self.current_->session == session) {
        gensio_set_read_callback_enable(self.current_->io, true);
      }
    });
  }
  return bytes;
}

void NetworkConnection::Write(std::string bytes) {
  // The count rises before posting. If no session is open when the work runs, the bytes are
  // discarded and the count is taken back.
  unsent_ += static_cast<std::int64_t>(bytes.size());
  Post([bytes = std::move(bytes)](NetworkConnection& self) {
    if (!self.current_ || !self.current_->open) {
      self.unsent_ -= static_cast<std::int64_t>(bytes.size());
      return;
    }
    self.current_->out.append(bytes);
    Session::Flush(self.current_);
  });
}

void NetworkConnection::Configure(const LineSettings& settings) {
  Post([settings](NetworkConnection& self) {
    Session* s = self.Serial();
    if (s == nullptr) return;
    // The reply state is reset so that NoteReply reports after exactly these four answers.
    s->reported = {};
    s->replies = 0;
    sergensio_baud(s->sio, static_cast<unsigned>(settings.baud_rate), &Session::OnBaud, s);
    sergensio_datasize(s->sio, static_cast<unsigned>(settings.data_bits), &Session::OnDataSize, s);
    sergensio_parity(s->sio, Rfc2217Parity(settings.parity), &Session::OnParity, s);
    sergensio_stopbits(s->sio, Rfc2217StopBits(settings.stop_bits), &Session::OnStopBits, s);
  });
}

void NetworkConnection::SetFlow(FlowControl flow) {
  Post([flow](NetworkConnection& self) {
    if (Session* s = self.Serial()) sergensio_flowcontrol(s->sio, FlowValue(flow), nullptr, nullptr);
  });
}

void NetworkConnection::SetDtr(bool on) {
  Post([on](NetworkConnection& self) {
    if (Session* s = self.Serial()) sergensio_dtr(s->sio, on ? SERGENSIO_DTR_ON : SERGENSIO_DTR_OFF, nullptr, nullptr);
  });
}

void NetworkConnection::SetRts(bool on) {
  Post([on](NetworkConnection& self) {
    if (Session* s = self.Serial()) sergensio_rts(s->sio, on ? SERGENSIO_RTS_ON : SERGENSIO_RTS_OFF, nullptr, nullptr);
  });
}

void NetworkConnection::SetBreak(bool on) {
  Post([on](NetworkConnection& self) {
    if (Session* s = self.Serial()) {
      sergensio_sbreak(s->sio, on ? SERGENSIO_BREAK_ON : SERGENSIO_BREAK_OFF, nullptr, nullptr);
    }
  });
}

void NetworkConnection::StartConnection(std::uint64_t session, const std::string& text, bool rfc2217) {
  if (current_) Drop(current_);
  // The old session is dropped first, so only the new one becomes current_.
  auto* s = new Session(shared_from_this(), session);
  // str_to_gensio resolves the host name: here, not on the port's thread.
  if (const int error = str_to_gensio(text.c_str(), GensioLoop::Instance().Os(), &Session::OnEvent, s, &s->io);
      error != 0) {
    // Here the gensio was never made, so the Session is only deleted; after a failed gensio_open,
    // Free also frees the gensio.
    delete s;
    Report([session, error](Listener& listener) { listener.OnOpened(session, ConnectFailureOf(error)); });
    return;
  }
  if (rfc2217) s->sio = gensio_to_sergensio(s->io);
  if (const int error = gensio_open(s->io, &Session::OnOpenDone, s); error != 0) {
    Session::Free(s);
    Report([session, error](Listener& listener) { listener.OnOpened(session, ConnectFailureOf(error)); });
    return;
  }
  current_ = s;
}

// The connection is no longer wanted: closed now, or once its open has
// finished (gensio leaves a close during the open undefined).
// What was queued goes to the socket as far as it takes it now; the
// rest is reported as dropped.
void NetworkConnection::Drop(Session* s) {
  // current_ is cleared even when the session was dropped before, so current_ never points to a
  // dropped session.
  if (s == current_) current_ = nullptr;
  if (s->dropped) return;
  s->dropped = true;
  // A session still opening is closed by OnOpenDone, which sees dropped.
  if (!s->open) return;
  Session::Flush(s);
  if (!s->out.empty()) {
    // The bytes the socket did not take right away are reported as dropped and taken off unsent_.
    Report([dropped = static_cast<qint64>(s->out.size())](Listener& listener) { listener.OnSendsDropped(dropped); });
    s->connection->unsent_ -= static_cast<std::int64_t>(s->out.size());
    s->out.clear();
  }
  Session::Close(s);
}

NetworkConnection::Session* NetworkConnection::Serial() {
  // Nothing is returned unless there is an open session with serial control; for raw TCP, sio
  // stays null.
  return current_ && current_->open && current_->sio ? current_ : nullptr;
}

// Bytes read wait in one buffer for the port's thread, which is told once
// until it takes them; past kMaxUnreadBytes reading stops until it has, and
// the server waits (TCP's own flow control).
void NetworkConnection::Received(Session* s, const unsigned char* buf, std::size_t length) {
  bool post = false;
  {
    const std::lock_guard lock(in_mutex_);
    // A new session's first bytes discard what an older one left unread, and they clear its pause.
    if (in_session_ != s->session) {
      in_session_ = s->session;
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
      // The pause is set here on the loop thread, and TakeReceived posts the resume.
      gensio_set_read_callback_enable(s->io, false);
    }
    // OnBytes is posted once, until TakeReceived drains the buffer.
    post = !in_posted_;
    in_posted_ = true;
  }
  if (post) Report([session = s->session](Listener& listener) { listener.OnBytes(session); });
}

}  // namespace quorvel
