/*
 * Keeps, per module, a running tally of polls and states and a deque of recent answers, trimmed to
 * a time span counted back from each new answer's send time rather than from any clock. Add is the
 * only writer; readers get the whole map, one record, or every kept entry merged by send time.
 * Clear empties the records and the register maximum but keeps the span.
 */
#include "answers/answer_history.h"

#include <algorithm>
#include <utility>

namespace quorvel {

bool AnswerHistory::Add(const ModuleAnswer& answer) {
  const auto [it, added] = modules_.try_emplace(answer.module);
  ModuleRecord& record = it->second;
  ++record.polls;
  ++record.by_state[static_cast<std::size_t>(answer.check.state)];
  if (answer.check.crc_order != CrcOrder::kUnknown) record.crc_order = answer.check.crc_order;
  // The widest answer ever added since Clear, not just the modules' last ones.
  max_registers_ = std::max(max_registers_, answer.check.registers.size());

  HistoryEntry entry{answer.sent_ms, answer.check.state, answer.check.exception_code, answer.response_ms,
                     answer.check.registers, answer.module.kind == ModuleKind::kB ? answer.raw : std::string()};
  record.history.push_back(std::move(entry));
  // With a 600 s span, an answer sent at 700000 ms drops that module's entries sent before 100000
  // ms; the new entry is never below the cut, so the loop stops with the deque non-empty.
  const std::int64_t oldest_kept = answer.sent_ms - span_ms_;
  while (record.history.front().time_ms < oldest_kept) record.history.pop_front();
  record.last = answer;
  return added;
}

// A span of 0 or less becomes 1000 ms; it takes effect at each module's next Add.
void AnswerHistory::SetSpanSeconds(int seconds) { span_ms_ = std::int64_t{std::max(seconds, 1)} * 1000; }

const ModuleRecord* AnswerHistory::Find(ModuleId module) const {
  const auto it = modules_.find(module);
  return it == modules_.end() ? nullptr : &it->second;
}

void AnswerHistory::ForEachInTimeOrder(const std::function<void(ModuleId, const HistoryEntry&)>& visit) const {
  std::vector<std::pair<ModuleId, const HistoryEntry*>> all;
  for (const auto& [module, record] : modules_) {
    for (const HistoryEntry& entry : record.history) all.emplace_back(module, &entry);
  }
  // Ties in send time keep map order and each module's own order.
  std::stable_sort(all.begin(), all.end(),
                   [](const auto& a, const auto& b) { return a.second->time_ms < b.second->time_ms; });
  for (const auto& [module, entry] : all) visit(module, *entry);
}

void AnswerHistory::Clear() {
  modules_.clear();
  max_registers_ = 0;
}

}  // namespace quorvel
