#include "receive/traffic.h"

#include <QByteArray>
#include <algorithm>

#include "receive/traffic_counters.h"
#include "serial/serial_port.h"

namespace quorvel {

Traffic::Traffic(SerialPort* port, TrafficCounters& counters, LogLine log_line, QObject* parent)
    : QObject(parent), port_(port), counters_(counters), log_line_(std::move(log_line)) {
  connect(port_, &SerialPort::bytesReceived, this, [this](const QByteArray& bytes) {
    Deliver(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  });
}

void Traffic::AddTap(TrafficConsumer* tap, QObject* lifetime) {
  taps_.push_back(tap);
  RemoveWhenGone(tap, lifetime);
}

void Traffic::AddConsumer(TrafficConsumer* consumer, QObject* lifetime) {
  consumers_.push_back(consumer);
  RemoveWhenGone(consumer, lifetime);
}

void Traffic::SetDisplay(TrafficConsumer* display, QObject* lifetime) {
  display_ = display;
  RemoveWhenGone(display, lifetime);
}

void Traffic::RemoveWhenGone(TrafficConsumer* part, QObject* lifetime) {
  // Only the pointer's value is used once it has gone. Whichever of the two
  // goes first, the connection goes with it.
  connect(lifetime, &QObject::destroyed, this, [this, part] { Remove(part); });
}

void Traffic::Remove(TrafficConsumer* part) {
  std::erase(taps_, part);
  std::erase(consumers_, part);
  if (display_ == part) display_ = nullptr;
  if (taker_ == part) taker_ = nullptr;
}

bool Traffic::Take(TrafficConsumer* taker, std::string_view line) {
  if (taker_ != nullptr) return false;
  taker_ = taker;
  if (log_line_ && !line.empty()) log_line_(line);
  return true;
}

void Traffic::GiveBack(TrafficConsumer* taker, std::string_view line) {
  if (taker_ == nullptr || taker_ != taker) return;
  taker_ = nullptr;
  if (log_line_ && !line.empty()) log_line_(line);
}

bool Traffic::Send(std::string_view bytes) {
  if (!port_->PortSendBytes(bytes)) return false;
  for (TrafficConsumer* consumer : consumers_) consumer->Sent(bytes);
  return true;
}

void Traffic::Deliver(std::string_view bytes) {
  if (bytes.empty()) return;
  counters_.CountRx(static_cast<std::int64_t>(bytes.size()));
  for (TrafficConsumer* tap : taps_) tap->Received(bytes);
  if (taker_ != nullptr) {
    taker_->Received(bytes);
    return;
  }
  // A consumer may take the bytes while it is told (a transfer started by
  // what arrived): the rest of this batch goes on as it began, and the next
  // one goes to the taker.
  for (std::size_t i = 0; i < consumers_.size(); ++i) consumers_[i]->Received(bytes);
  if (display_ != nullptr) display_->Received(bytes);
}

}  // namespace quorvel
