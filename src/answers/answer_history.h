#pragma once

// What the program keeps of the modules' answers: per module the last answer
// and the counts of its states, and the answers of the last span of time (by
// default ten minutes), a ring that forgets the older ones, so that a day of
// polling takes no more memory than an hour.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "answers/answer_pairing.h"

namespace quorvel {

struct HistoryEntry {
  std::int64_t time_ms = 0;  // when the poll went out
  AnswerState state = AnswerState::kTimeout;
  int exception_code = -1;
  int response_ms = -1;
  std::vector<std::uint16_t> registers;
  std::string raw;  // a 乙型模块's answer; empty for 甲型模块
};

struct ModuleRecord {
  ModuleAnswer last;
  // Polls, and how many of them ended in each state (by AnswerState).
  std::int64_t polls = 0;
  std::array<std::int64_t, kAnswerStateCount> by_state{};
  // The CRC byte order the module was last seen to use.
  CrcOrder crc_order = CrcOrder::kUnknown;
  std::deque<HistoryEntry> history;  // oldest first
};

class AnswerHistory {
 public:
  static constexpr int kDefaultSpanSeconds = 600;

  // Adds the answer to its module's record, and forgets that module's
  // answers older than the span before it. True when the module is new.
  bool Add(const ModuleAnswer& answer);

  // Forgets, from now on, what is older than `seconds` (at least 1).
  void SetSpanSeconds(int seconds);
  int SpanSeconds() const { return span_ms_ / 1000; }

  // Every module answered so far, by kind and number.
  const std::map<ModuleId, ModuleRecord>& Modules() const { return modules_; }
  const ModuleRecord* Find(ModuleId module) const;

  // The most registers any module's last answers held.
  std::size_t MaxRegisters() const { return max_registers_; }

  // Every kept answer of every module, in the order the polls went out
  // (one module's answers in their order).
  void ForEachInTimeOrder(const std::function<void(ModuleId, const HistoryEntry&)>& visit) const;

  void Clear();

 private:
  std::map<ModuleId, ModuleRecord> modules_;
  std::int64_t span_ms_ = std::int64_t{kDefaultSpanSeconds} * 1000;
  std::size_t max_registers_ = 0;
};

}  // namespace quorvel
