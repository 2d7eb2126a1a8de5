#include "log/text_read_out.h"

#include <algorithm>

#include "platform/busy_progress.h"

namespace quorvel {

bool TextReadOut::Pump(const LogStore& store, LogPos from, LogPos to, const Sink& sink, BusyProgress& progress) {
  const double total = static_cast<double>(std::max<LogPos>(1, store.TextOffset(to) - store.TextOffset(from)));
  double done = 0;
  // The chunks being read stay as they are: every write waits, and the
  // layout's background work only moves soft breaks.
  ++depth_;
  const bool ok = store.WriteText(from, to, [&](std::string_view piece) {
    if (!sink(piece)) return false;
    done += static_cast<double>(piece.size());
    progress.Step(done / total);
    return true;
  });
  if (--depth_ == 0) {
    std::vector<std::function<void()>> writes;
    writes.swap(held_);
    for (const auto& write : writes) write();
  }
  return ok;
}

}  // namespace quorvel
