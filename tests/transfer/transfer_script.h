#pragma once

// Scripts for the state-machine tests: the other side's part as a line of
// tokens, run against a machine on a clock of the test's own, and the
// machine's output read back as tokens.
//
// A script token is one Feed of the bytes it names ("C", "ACK", "NAK",
// "CAN", "EOT", "noise" for a byte that means nothing; joined by ',' for
// one read of several, e.g. "ACK,C"), "+N" to let N ms pass and Tick,
// "cancel" for the user's cancel, or a token of the test's own (the
// `other` callback). "token*N" repeats it N times.
//
// After each token the machine's answer is read, once the few milliseconds
// it waits before an answer have passed.
//
// The output reads as: "b<n>" a 128-byte block numbered n, "B<n>" a 1K
// block, with "s" after it when it carries a checksum; "EOT", "C", "ACK",
// "NAK"; "CAN*k" for k CANs in a row; "x<hex>" any other byte; "!" for a
// block whose check is wrong.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <string_view>

#include "transfer/block_framing.h"
#include "transfer/block_sender.h"
#include "transfer/transfer_machine.h"

namespace quorvel::test {

inline std::string ControlBytes(const QString& token) {
  static const std::map<QString, char> kBytes = {
      {QStringLiteral("C"), kCrcStart}, {QStringLiteral("ACK"), kAck}, {QStringLiteral("NAK"), kNak},
      {QStringLiteral("CAN"), kCan},    {QStringLiteral("EOT"), kEot}, {QStringLiteral("noise"), 'x'},
  };
  std::string bytes;
  for (const QString& part : token.split(QLatin1Char(','))) {
    const auto found = kBytes.find(part);
    if (found == kBytes.end()) return {};
    bytes.push_back(found->second);
  }
  return bytes;
}

// Reads what a machine writes, as tokens; the data of the blocks in `blocks`.
class OutputReader {
 public:
  struct Block {
    std::uint8_t number;
    std::string data;
  };

  explicit OutputReader(BlockCheck check) : check_(check) {}

  void Add(std::string_view bytes) {
    pending_.append(bytes);
    while (!pending_.empty()) {
      const char first = pending_[0];
      if (first == kSoh || first == kStx) {
        const std::size_t size = first == kStx ? kLongBlock : kShortBlock;
        // A checksum block is one byte shorter; the check read tells which.
        const std::size_t crc_length = 3 + size + 2;
        const std::size_t sum_length = 3 + size + 1;
        const std::size_t length = check_ == BlockCheck::kCrc16 ? crc_length : sum_length;
        if (pending_.size() < length) return;
        const std::string_view data = std::string_view(pending_).substr(3, size);
        const bool good = CheckMatches(data, std::string_view(pending_).substr(3 + size, length - 3 - size), check_);
        const auto number = static_cast<std::uint8_t>(pending_[1]);
        Note(QStringLiteral("%1%2%3%4")
                 .arg(first == kStx ? QLatin1Char('B') : QLatin1Char('b'))
                 .arg(number)
                 .arg(check_ == BlockCheck::kChecksum ? QStringLiteral("s") : QString())
                 .arg(good ? QString() : QStringLiteral("!")));
        blocks.push_back({number, std::string(data)});
        pending_.erase(0, length);
        continue;
      }
      if (first == kCan) {
        std::size_t run = 0;
        while (run < pending_.size() && pending_[run] == kCan) ++run;
        Note(QStringLiteral("CAN*%1").arg(run));
        pending_.erase(0, run);
        continue;
      }
      switch (first) {
        case kEot: Note(QStringLiteral("EOT")); break;
        case kAck: Note(QStringLiteral("ACK")); break;
        case kNak: Note(QStringLiteral("NAK")); break;
        case kCrcStart: Note(QStringLiteral("C")); break;
        default: Note(QStringLiteral("x%1").arg(static_cast<unsigned char>(first), 2, 16, QLatin1Char('0')));
      }
      pending_.erase(0, 1);
    }
  }

  // The tokens so far, space-separated.
  QString Tokens() const { return tokens_.join(QLatin1Char(' ')); }

  // The data blocks in order, each number once (the first of a run of
  // repeats), block 0 left out.
  std::string Data() const {
    std::string data;
    int last = 0;
    for (const Block& block : blocks) {
      if (block.number == 0 || block.number == last) continue;
      data += block.data;
      last = block.number;
    }
    return data;
  }

  std::vector<Block> blocks;

 private:
  void Note(const QString& token) {
    // A run of CANs split across writes reads as one.
    if (token.startsWith(QLatin1String("CAN*")) && !tokens_.isEmpty() && tokens_.back().startsWith(QLatin1String("CAN*"))) {
      tokens_.back() = QStringLiteral("CAN*%1").arg(tokens_.back().mid(4).toInt() + token.mid(4).toInt());
      return;
    }
    tokens_ << token;
  }

  BlockCheck check_;
  std::string pending_;
  QStringList tokens_;
};

// Lets the few milliseconds pass that a machine waits before it answers
// (BlockSender::kTurnaroundMs), then reads its output.
inline void Settle(TransferMachine& machine, OutputReader& output, std::int64_t& now) {
  while (machine.Deadline() > now && machine.Deadline() <= now + BlockSender::kTurnaroundMs) {
    now = machine.Deadline();
    machine.Tick(now);
  }
  output.Add(machine.TakeOutput(std::numeric_limits<std::size_t>::max(), now));
}

// Runs `script` against `machine` from `now`; `other` handles the tokens
// this does not know (false: unknown, which fails the test).
inline bool RunScript(TransferMachine& machine, const QString& script, OutputReader& output, std::int64_t& now,
                      const std::function<bool(const QString&)>& other = {}) {
  Settle(machine, output, now);
  for (const QString& item : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const qsizetype star = item.indexOf(QLatin1Char('*'));
    const QString token = star < 0 ? item : item.left(star);
    const int times = star < 0 ? 1 : item.mid(star + 1).toInt();
    for (int k = 0; k < times; ++k) {
      if (token.startsWith(QLatin1Char('+'))) {
        now += token.mid(1).toLongLong();
        machine.Tick(now);
      } else if (token == QLatin1String("cancel")) {
        machine.Cancel(now);
      } else if (const std::string bytes = ControlBytes(token); !bytes.empty()) {
        machine.Feed(bytes, now);
      } else if (!other || !other(token)) {
        return false;
      }
      Settle(machine, output, now);
    }
  }
  return true;
}

}  // namespace quorvel::test
