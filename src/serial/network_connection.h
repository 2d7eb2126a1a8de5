#pragma once

// One network port's connection, on gensio's thread (GensioLoop): it
// connects, carries the bytes both ways, and sends the line settings and
// the control lines under RFC 2217. The port's thread only calls the public
// functions below, which queue work and return at once; what the
// connection reports reaches the port's Listener on the port's thread, by
// queued calls, until the port detaches.
//   connection->Connect(1, "telnet(rfc2217),tcp,box,3001", true);
//   ... listener->OnOpened(1, std::nullopt) on the port's thread

#include <QByteArray>
#include <QtGlobal>
#include <cstddef>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "serial/connect_failure.h"
#include "serial/control_lines.h"
#include "serial/line_settings.h"

QT_BEGIN_NAMESPACE
class QObject;
QT_END_NAMESPACE

namespace quorvel {

class NetworkConnection : public std::enable_shared_from_this<NetworkConnection> {
 public:
  // What the connection reports, each for the `session` given to Connect,
  // so that the port can tell an earlier connection's reports from the
  // current one's.
  class Listener {
   public:
    // The connect ended: `failure` is none when the connection is up.
    virtual void OnOpened(std::uint64_t session, const std::optional<ConnectFailure>& failure) = 0;
    // Bytes were read: TakeReceived has them. Told once until taken.
    virtual void OnBytes(std::uint64_t session) = 0;
    // The connection dropped: the other end closed it, or it broke.
    virtual void OnLost(std::uint64_t session) = 0;
    // The server reported its modem status lines (DTR and RTS false).
    virtual void OnStatusLines(std::uint64_t session, const ModemLines& status) = 0;
    // The server answered the four settings of a Configure.
    virtual void OnLineSettings(std::uint64_t session, const LineSettings& settings) = 0;
    // `bytes` queued by Write never reached the network: what a connection
    // did not take when it was dropped.
    virtual void OnSendsDropped(qint64 bytes) = 0;

   protected:
    ~Listener() = default;
  };

  // Reports go to `listener` on the thread of `context`, and are dropped
  // with `context`.
  NetworkConnection(QObject* context, Listener* listener);

  // Whether gensio could be set up: nothing connects otherwise.
  static bool Usable();

  // The port goes: nothing is reported to it after this returns, and the
  // connection is dropped.
  void Detach();

  // Drops any connection, then connects with the gensio string `gensio_text`
  // (resolving the host on gensio's thread); `rfc2217` when it carries the
  // serial-port options. OnOpened follows.
  void Connect(std::uint64_t session, std::string gensio_text, bool rfc2217);
  // Drops the connection, or the connect under way. What was written goes
  // to the socket as far as it takes it; the rest is reported dropped.
  void Disconnect();

  // What was read for `session`, at most kMaxBatchBytes at a time, so that
  // each delivery is short and timers run between them; `more` says whether
  // the rest waits for another call. Reading goes on once the port has
  // caught up, if it had stopped.
  QByteArray TakeReceived(std::uint64_t session, bool* more);
  // Queued for the open connection, after what was written before.
  void Write(std::string bytes);
  // Bytes written that gensio has not taken yet (nor dropped): what a
  // sender paced to the line waits for. Any thread.
  std::int64_t Unsent() const { return unsent_.load(); }

  // Under RFC 2217, on the open connection; nothing otherwise.
  // Configure: OnLineSettings follows once the server has answered all four.
  void Configure(const LineSettings& settings);
  void SetFlow(FlowControl flow);
  void SetDtr(bool on);
  void SetRts(bool on);
  void SetBreak(bool on);

 private:
  // One gensio connection, with gensio's callbacks; it keeps this object
  // alive until gensio is done with it.
  struct Session;

  template <typename Work>
  void Post(Work work);
  // Calls `call` with the listener on its thread, if it is there.
  template <typename Call>
  void Report(Call call);

  void StartConnection(std::uint64_t session, const std::string& text, bool rfc2217);
  void Drop(Session* s);
  // The open connection under RFC 2217, or none.
  Session* Serial();
  void Received(Session* s, const unsigned char* buf, std::size_t length);

  std::mutex listener_mutex_;
  QObject* const context_;
  Listener* listener_;  // guarded by listener_mutex_; none once detached

  // What was read and not yet taken by the port's thread, for one
  // connection; guarded by in_mutex_.
  static constexpr qsizetype kMaxUnreadBytes = 4 * 1024 * 1024;
  static constexpr qsizetype kMaxBatchBytes = 16 * 1024;
  std::mutex in_mutex_;
  QByteArray in_;
  qsizetype in_taken_ = 0;  // the bytes at its start already taken
  std::uint64_t in_session_ = 0;
  bool in_posted_ = false;  // the port's thread has been told
  bool in_paused_ = false;  // reading stopped until it takes them

  // The gensio thread's own.
  Session* current_ = nullptr;  // the wanted connection, or none
  std::atomic<std::int64_t> unsent_{0};
};

}  // namespace quorvel
