#pragma once

// The answer rules at work: they watch the received bytes and queue the
// replies of the rules that match, each when its delay is over.
//
// A rule matches in a sliding window that spans reads: a frame split across
// two reads matches as if it had come in one. Each received byte takes part
// in at most one match of a rule: after a match the rule starts watching
// afresh with the next byte ("AA AA" in AA AA AA matches once). Rules are
// independent: one byte can end matches of several rules, whose replies are
// then queued in table order.
//
// Cost: all HEX and text rules together step through each byte as one
// bit-parallel automaton (shift-and), one machine word per 64 pattern bytes
// of all rules; each regular expression takes one table look-up per byte
// once its states are known (automation/stream_regex.h). Matches are
// checked only when some rule ends one.
//
//   AnswerRules rules;
//   rules.Insert(0, {.match = "01 03 ?? ??", .reply = "AA"});
//   rules.Received("\x01\x03", 0); rules.Received("\x10\x00", 1);
//   rules.TakeDue(1) -> {"\xAA"}, rules.Hits(0) -> 1

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "automation/answer_rule.h"

namespace quorvel {

class StreamRegex;

class AnswerRules {
 public:
  // Replies waiting for their delay at most; the replies of further matches
  // are dropped (and counted), their hits still count.
  static constexpr std::size_t kMaxPendingReplies = 4096;

  AnswerRules();
  ~AnswerRules();
  AnswerRules(const AnswerRules&) = delete;
  AnswerRules& operator=(const AnswerRules&) = delete;

  std::size_t Size() const { return rules_.size(); }
  const AnswerRule& Rule(std::size_t index) const { return rules_[index].rule; }
  RuleProblem Problem(std::size_t index) const { return rules_[index].problem; }
  // The rule's matches since it was added, changed or its hits were reset.
  // A rule with a count limit stops matching when its hits reach it.
  std::uint64_t Hits(std::size_t index) const { return rules_[index].hits; }

  // Changes to the table. Every change forgets what all rules had seen of a
  // match in progress; a replaced rule counts its hits afresh. Replies
  // already queued are kept.
  void Insert(std::size_t index, AnswerRule rule);
  void Replace(std::size_t index, AnswerRule rule);
  void Remove(std::size_t index);
  void ResetHits();

  // Bytes received at `now_ms`: the replies of the rules they complete are
  // queued, due `delay_ms` after `now_ms`. How many matches they completed.
  std::size_t Received(std::string_view bytes, std::int64_t now_ms);

  // The queued replies due at `now_ms`, removed from the queue: by due time,
  // and in the order of their matches for the same time.
  std::vector<std::string> TakeDue(std::int64_t now_ms);
  // When the next queued reply is due; nothing when none is queued.
  std::optional<std::int64_t> NextDue() const;
  // Replies dropped because the queue was full.
  std::uint64_t DroppedReplies() const { return dropped_; }

 private:
  struct Entry {
    AnswerRule rule;
    RuleProblem problem = RuleProblem::kNone;
    std::string reply;
    std::uint64_t hits = 0;
    std::unique_ptr<StreamRegex> regex;
    std::size_t first_bit = 0;  // HEX and text rules: their bits in the shift-and state
    std::size_t bits = 0;
  };

  static Entry Compile(AnswerRule rule);
  // Lays the HEX and text rules out in the shift-and tables and forgets all
  // partial matches.
  void Rebuild();
  void Matched(std::size_t index, std::int64_t now_ms);
  // Clears the state bits of the rules whose last byte just matched, and
  // notes their matches.
  void FixedMatches(std::int64_t now_ms);
  void ClearBits(const Entry& entry);

  std::vector<Entry> rules_;

  // Shift-and over all HEX and text rules: bit k of the state is set when
  // the last bytes matched the first (k - first_bit + 1) bytes of the rule
  // owning bit k.
  std::size_t words_ = 0;
  std::vector<std::uint64_t> masks_;  // 256 rows of words_: the bits each byte value allows
  std::vector<std::uint64_t> starts_;
  std::vector<std::uint64_t> finals_;
  std::vector<std::uint64_t> state_;
  std::vector<std::size_t> owner_;    // the rule of each bit
  std::vector<std::size_t> regexes_;  // the rules matched by expressions

  std::map<std::pair<std::int64_t, std::uint64_t>, std::string> pending_;  // (due, order) -> reply
  std::uint64_t order_ = 0;
  std::size_t matches_ = 0;
  std::uint64_t dropped_ = 0;
};

}  // namespace quorvel
