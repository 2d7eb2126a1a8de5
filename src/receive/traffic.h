#pragma once

// The one owner of the bytes in and out of the port. Every part that reads
// the received bytes or sends registers here; the main window only creates
// the parts.
//
// Received bytes: every batch the port delivers goes, in arrival order and
// nothing lost, to
//   1. the taps, in the order they registered: they see every byte the line
//      delivered, whatever else happens (the capture of raw bytes);
//   2. the consumers, in the order they registered (the modules' answers,
//      the plotter, the answer rules, a script);
//   3. the display, last (the log).
// RxCount counts every byte, once per batch.
//
// A consumer may take the received bytes for a while (a file transfer): they
// then go to the taps and to it alone, not to the other consumers nor the
// display, and the log says so in a line of its own at the start and at the
// end.
//
// Sent bytes: Send() queues them on the port and, when the port took them,
// tells every consumer (Sent), in the same order.
//
//   Traffic traffic(port, counters, log_line);
//   traffic.AddConsumer(answers, answers);         // received and sent bytes
//   traffic.SetDisplay(display, display_owner);    // the log, after the rest

#include <QObject>
#include <functional>
#include <string_view>
#include <vector>

QT_BEGIN_NAMESPACE
class QByteArray;
QT_END_NAMESPACE

namespace quorvel {

class SerialPort;
class TrafficCounters;

// A part that reads the bytes in and out.
class TrafficConsumer {
 public:
  virtual ~TrafficConsumer() = default;
  // A batch of received bytes, in arrival order.
  virtual void Received(std::string_view bytes) = 0;
  // Bytes the port queued for the line.
  virtual void Sent(std::string_view bytes) { static_cast<void>(bytes); }
};

class Traffic : public QObject {
  Q_OBJECT

 public:
  // Writes a line of its own into the log (GBK), for a take and its end.
  using LogLine = std::function<void(std::string_view gbk)>;

  // Takes what `port` receives; counts it in `counters`.
  Traffic(SerialPort* port, TrafficCounters& counters, LogLine log_line, QObject* parent = nullptr);

  // Registration; nothing is owned. A part stays registered until
  // `lifetime` (the part itself, or the object that owns it) is destroyed,
  // or until Remove.
  void AddTap(TrafficConsumer* tap, QObject* lifetime);
  void AddConsumer(TrafficConsumer* consumer, QObject* lifetime);
  void SetDisplay(TrafficConsumer* display, QObject* lifetime);
  void Remove(TrafficConsumer* part);

  // `taker` (a registered consumer) takes the received bytes until it
  // gives them back; the log shows `line` (none when empty: a taker that
  // tells the log itself). False, changing nothing, while another part
  // holds them.
  bool Take(TrafficConsumer* taker, std::string_view line);
  // Gives them back; the log shows `line`. Nothing when `taker` holds
  // nothing.
  void GiveBack(TrafficConsumer* taker, std::string_view line);
  bool IsTaken() const { return taker_ != nullptr; }

  // Queues `bytes` on the port (SerialPort::PortSendBytes) and, when it took
  // them, tells the consumers. The port's answer.
  bool Send(std::string_view bytes);

  // A batch as the port delivers it, in the order above.
  void Deliver(std::string_view bytes);

 private:
  void RemoveWhenGone(TrafficConsumer* part, QObject* lifetime);

  SerialPort* port_;
  TrafficCounters& counters_;
  LogLine log_line_;
  std::vector<TrafficConsumer*> taps_;
  std::vector<TrafficConsumer*> consumers_;
  TrafficConsumer* display_ = nullptr;
  TrafficConsumer* taker_ = nullptr;
};

}  // namespace quorvel
