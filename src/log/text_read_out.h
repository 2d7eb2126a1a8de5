#pragma once

// Handing the log's text out in pieces while the window keeps running, and
// the writes into the log that wait meanwhile.
//
// A save or a copy of hundreds of megabytes reads the store a chunk at a
// time and lets events run between the pieces. The chunks being read must
// stay as they are, so every write that comes in meanwhile (received data,
// a send) waits and is applied, in order, once the read is over.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "log/log_store.h"

namespace quorvel {

class BusyProgress;

class TextReadOut {
 public:
  using Sink = std::function<bool(std::string_view)>;

  // True while a read is under way.
  bool Holding() const { return depth_ > 0; }

  // Calls write(args...) now; while a read is under way, keeps it with
  // copies of its arguments (the text of a string_view as a std::string) and
  // calls it when the read is over, after the writes kept before it.
  //   read_out.Write(&Impl::Append, impl, std::string_view("01 02"));
  template <class Fn, class... Args>
  void Write(Fn write, const Args&... args) {
    if (!Holding()) {
      std::invoke(write, args...);
      return;
    }
    held_.push_back([write, ... kept = Keep(args)] { std::invoke(write, kept...); });
  }

  // Hands the text of [from, to) of `store` to `sink` as LogStore::WriteText
  // does, stepping `progress` by the part handed over, and then applies the
  // writes kept meanwhile. True when `sink` took every piece.
  bool Pump(const LogStore& store, LogPos from, LogPos to, const Sink& sink, BusyProgress& progress);

 private:
  static std::string Keep(std::string_view text) { return std::string(text); }
  template <class T>
  static const T& Keep(const T& value) {
    return value;
  }

  int depth_ = 0;
  std::vector<std::function<void()>> held_;
};

}  // namespace quorvel
