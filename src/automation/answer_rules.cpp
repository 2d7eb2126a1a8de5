/*
 * Keeps the compiled answer rules and runs them over the received byte stream. Each table change
 * compiles one rule (its problem, its reply bytes and, for an expression, a StreamRegex). Rebuild
 * then lays every enabled, problem-free HEX or text rule into one shared shift-and bit vector with
 * per-byte masks, start bits, final bits and an owner for each bit; expression rules are listed
 * separately. Received advances that vector and each expression byte by byte. Matched counts hits
 * and queues replies by due time and match order, and TakeDue and NextDue drain that queue.
 */
#include "automation/answer_rules.h"

#include <bit>

#include "automation/hex_pattern.h"
#include "automation/stream_regex.h"

namespace quorvel {
namespace {

constexpr std::size_t kWordBits = 64;

// times 0 means no limit; with times 3 the rule stops at its third hit.
bool Exhausted(const AnswerRule& rule, std::uint64_t hits) {
  return rule.times > 0 && hits >= static_cast<std::uint64_t>(rule.times);
}

}  // namespace

AnswerRules::AnswerRules() = default;
AnswerRules::~AnswerRules() = default;

AnswerRules::Entry AnswerRules::Compile(AnswerRule rule) {
  Entry entry;
  entry.problem = CheckAnswerRule(rule);
  if (entry.problem == RuleProblem::kNone) {
    // A problem of kNone means ReplyBytes already succeeded inside CheckAnswerRule, so this
    // dereference holds.
    entry.reply = *ReplyBytes(rule);
    if (rule.match_form == MatchForm::kRegex) entry.regex = std::make_unique<StreamRegex>(rule.match);
  }
  entry.rule = std::move(rule);
  return entry;
}

void AnswerRules::Insert(std::size_t index, AnswerRule rule) {
  // The index must be at most Size(). Every change rebuilds all tables, which drops the partial
  // matches of all rules.
  rules_.insert(rules_.begin() + static_cast<std::ptrdiff_t>(index), Compile(std::move(rule)));
  Rebuild();
}

void AnswerRules::Replace(std::size_t index, AnswerRule rule) {
  rules_[index] = Compile(std::move(rule));
  Rebuild();
}

void AnswerRules::Remove(std::size_t index) {
  rules_.erase(rules_.begin() + static_cast<std::ptrdiff_t>(index));
  Rebuild();
}

void AnswerRules::ResetHits() {
  // No Rebuild here, so partial matches survive a reset of the hits.
  for (Entry& entry : rules_) entry.hits = 0;
}

void AnswerRules::Rebuild() {
  std::size_t bits = 0;
  regexes_.clear();
  for (std::size_t index = 0; index < rules_.size(); ++index) {
    Entry& entry = rules_[index];
    // Skipped rules keep zero bits, and later passes rely on bits == 0 to skip them.
    entry.first_bit = bits;
    entry.bits = 0;
    if (!entry.rule.enabled || entry.problem != RuleProblem::kNone) continue;
    if (entry.regex) {
      // Resetting the expression drops its partial match, as Rebuild does for the bit rules.
      entry.regex->Reset();
      regexes_.push_back(index);
      continue;
    }
    // Only problem-free rules reach this point, so the hex pattern parses.
    entry.bits = entry.rule.match_form == MatchForm::kHex ? ParseHexPattern(entry.rule.match)->bytes.size()
                                                          : DecodeTextEscapes(entry.rule.match).size();
    bits += entry.bits;
  }

  // Rounds up, so 65 pattern bytes need two words.
  words_ = (bits + kWordBits - 1) / kWordBits;
  masks_.assign(256 * words_, 0);
  starts_.assign(words_, 0);
  finals_.assign(words_, 0);
  state_.assign(words_, 0);
  owner_.assign(bits, 0);
  auto set = [](std::vector<std::uint64_t>& words, std::size_t bit) {
    words[bit / kWordBits] |= std::uint64_t{1} << (bit % kWordBits);
  };
  for (std::size_t index = 0; index < rules_.size(); ++index) {
    const Entry& entry = rules_[index];
    if (entry.bits == 0) continue;
    HexPattern pattern;
    if (entry.rule.match_form == MatchForm::kHex) {
      pattern = *ParseHexPattern(entry.rule.match);
    } else {
      pattern.bytes = DecodeTextEscapes(entry.rule.match);
      pattern.any.assign(pattern.bytes.size(), '\0');
    }
    for (std::size_t k = 0; k < entry.bits; ++k) {
      const std::size_t bit = entry.first_bit + k;
      owner_[bit] = index;
      const std::uint64_t mask = std::uint64_t{1} << (bit % kWordBits);
      // A wildcard position is allowed by every byte value.
      if (pattern.any[k] != '\0') {
        for (unsigned value = 0; value < 256; ++value) masks_[value * words_ + bit / kWordBits] |= mask;
      } else {
        masks_[static_cast<unsigned char>(pattern.bytes[k]) * words_ + bit / kWordBits] |= mask;
      }
    }
    set(starts_, entry.first_bit);
    set(finals_, entry.first_bit + entry.bits - 1);
  }
}

std::size_t AnswerRules::Received(std::string_view bytes, std::int64_t now_ms) {
  matches_ = 0;
  // With no active rule, the bytes are not scanned at all.
  if (words_ == 0 && regexes_.empty()) return 0;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (words_ > 0) {
      const std::uint64_t* mask = &masks_[byte * words_];
      std::uint64_t carry = 0;
      std::uint64_t ended = 0;
      for (std::size_t w = 0; w < words_; ++w) {
        const std::uint64_t before = state_[w];
        // The bit shifted out of one rule's last byte lands on the next
        // rule's first bit, which the start bits set anyway.
        const std::uint64_t after = ((before << 1) | carry | starts_[w]) & mask[w];
        // carry moves each word's top bit into bit 0 of the next word, so a rule's bits may span
        // words.
        carry = before >> (kWordBits - 1);
        state_[w] = after;
        ended |= after & finals_[w];
      }
      // FixedMatches runs only when some rule's final bit is set.
      if (ended != 0) FixedMatches(now_ms);
    }
    for (const std::size_t index : regexes_) {
      // For each byte, the expression rules are stepped after the fixed ones.
      if (rules_[index].regex->Step(byte)) Matched(index, now_ms);
    }
  }
  return matches_;
}

void AnswerRules::FixedMatches(std::int64_t now_ms) {
  for (std::size_t w = 0; w < words_; ++w) {
    // Clearing a rule's bits clears its final bit too, so this ends.
    for (std::uint64_t ended = state_[w] & finals_[w]; ended != 0; ended = state_[w] & finals_[w]) {
      // Rules are laid out in table order, so the lowest final bit belongs to the earliest listed
      // of the rules that just matched.
      const std::size_t bit = w * kWordBits + static_cast<std::size_t>(std::countr_zero(ended));
      const std::size_t index = owner_[bit];
      // Clearing all of the rule's bits is what makes AA AA match once in AA AA AA: the third AA
      // only starts a new partial match.
      ClearBits(rules_[index]);
      Matched(index, now_ms);
    }
  }
}

void AnswerRules::ClearBits(const Entry& entry) {
  for (std::size_t bit = entry.first_bit; bit < entry.first_bit + entry.bits; ++bit) {
    state_[bit / kWordBits] &= ~(std::uint64_t{1} << (bit % kWordBits));
  }
}

void AnswerRules::Matched(std::size_t index, std::int64_t now_ms) {
  Entry& entry = rules_[index];
  // An exhausted rule neither counts a hit nor queues a reply.
  if (Exhausted(entry.rule, entry.hits)) return;
  ++entry.hits;
  ++matches_;
  // The hit and the match are already counted when the reply is dropped.
  if (pending_.size() >= kMaxPendingReplies) {
    ++dropped_;
    return;
  }
  // order_ grows with each queued reply, so keys stay unique and replies due at the same time keep
  // their match order.
  pending_.emplace(std::make_pair(now_ms + entry.rule.delay_ms, order_++), entry.reply);
}

std::vector<std::string> AnswerRules::TakeDue(std::int64_t now_ms) {
  std::vector<std::string> due;
  while (!pending_.empty() && pending_.begin()->first.first <= now_ms) {
    due.push_back(std::move(pending_.begin()->second));
    pending_.erase(pending_.begin());
  }
  return due;
}

std::optional<std::int64_t> AnswerRules::NextDue() const {
  if (pending_.empty()) return std::nullopt;
  return pending_.begin()->first.first;
}

}  // namespace quorvel
