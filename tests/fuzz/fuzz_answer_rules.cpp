// The answer rules: their stored form reads back as written, and however the
// received bytes are cut into reads, the rules match the same bytes, answer
// the same replies and count the same hits. HEX and text rules are checked
// against a plain matcher that tries every position.
//
// Input:
//   a text (a length byte and the bytes) read as a stored rule
//   a byte: the number of rules (% 9), then for each rule
//     a byte of switches: bit 0 disabled, bits 1-2 the match form (% 3:
//     HEX, text, expression), bit 3 a text reply, bits 4-5 the CRC (% 3)
//     a byte: the count limit (% 4), a byte: the delay in ms
//     a text: the match, a text: the reply
//   a long text (a two-byte length and the bytes): the received stream
//   the rest: the sizes of the reads of the third cutting (each byte + 1)

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "automation/answer_rule.h"
#include "automation/answer_rules.h"
#include "automation/hex_pattern.h"
#include "engine/gbk_text.h"
#include "fuzz_support.h"

namespace {

using namespace quorvel;
using namespace quorvel::fuzz;

// What the program's Qt edge writes: whole GBK characters, never a lead
// byte alone at the end, which would take the field separator after it.
std::string WholeCharacters(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = CharLengthAt(text, pos);
    if (length == 2 || !IsLeadByte(static_cast<unsigned char>(text[pos]))) out.append(text.substr(pos, length));
    pos += length;
  }
  return out;
}

struct Outcome {
  std::vector<std::string> replies;
  std::vector<std::uint64_t> hits;
  bool operator==(const Outcome&) const = default;
};

Outcome Feed(const std::vector<AnswerRule>& rules, const std::vector<std::string_view>& reads) {
  AnswerRules engine;
  for (const AnswerRule& rule : rules) engine.Insert(engine.Size(), rule);
  for (const std::string_view read : reads) engine.Received(read, 0);
  Outcome outcome;
  outcome.replies = engine.TakeDue(std::numeric_limits<std::int64_t>::max());
  for (std::size_t k = 0; k < engine.Size(); ++k) outcome.hits.push_back(engine.Hits(k));
  FUZZ_CHECK(!engine.NextDue().has_value());
  return outcome;
}

// The hits of a HEX or text rule, by trying every end position.
std::uint64_t PlainHits(const AnswerRule& rule, std::string_view stream) {
  HexPattern pattern;
  if (rule.match_form == MatchForm::kHex) {
    pattern = *ParseHexPattern(rule.match);
  } else {
    pattern.bytes = DecodeTextEscapes(rule.match);
    pattern.any.assign(pattern.bytes.size(), '\0');
  }
  const std::size_t length = pattern.bytes.size();
  std::uint64_t hits = 0;
  std::size_t free_from = 0;
  for (std::size_t end = length; end <= stream.size(); ++end) {
    if (rule.times > 0 && hits == static_cast<std::uint64_t>(rule.times)) break;
    const std::size_t start = end - length;
    if (start < free_from) continue;
    bool same = true;
    for (std::size_t k = 0; k < length && same; ++k) same = pattern.any[k] != '\0' || pattern.bytes[k] == stream[start + k];
    if (same) {
      ++hits;
      free_from = end;
    }
  }
  return hits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);

  // A stored value: what it holds reads back the same once written.
  if (const std::optional<AnswerRule> stored = ParseAnswerRule(input.Text())) {
    const std::optional<AnswerRule> again = ParseAnswerRule(FormatAnswerRule(*stored));
    FUZZ_CHECK(again.has_value() && *again == *stored);
  }

  std::vector<AnswerRule> rules(input.Byte() % 9);
  for (AnswerRule& rule : rules) {
    const std::uint8_t switches = input.Byte();
    rule.enabled = (switches & 1) == 0;
    rule.match_form = static_cast<MatchForm>((switches >> 1 & 3) % 3);
    rule.reply_form = (switches & 8) != 0 ? ReplyForm::kText : ReplyForm::kHex;
    rule.crc = static_cast<ReplyCrc>((switches >> 4 & 3) % 3);
    rule.times = input.Byte() % 4;
    rule.delay_ms = input.Byte();
    rule.match = WholeCharacters(input.Text());
    rule.reply = WholeCharacters(input.Text());
    const std::optional<AnswerRule> stored = ParseAnswerRule(FormatAnswerRule(rule));
    FUZZ_CHECK(stored.has_value() && *stored == rule);
  }

  const std::string_view stream = input.LongText();
  std::vector<std::string_view> by_byte;
  for (std::size_t k = 0; k < stream.size(); ++k) by_byte.push_back(stream.substr(k, 1));
  std::vector<std::string_view> chunks;
  for (std::size_t pos = 0; pos < stream.size();) {
    const std::size_t length = std::size_t{input.Byte()} + 1;
    chunks.push_back(stream.substr(pos, length));
    pos += length;
  }

  const Outcome whole = Feed(rules, {stream});
  FUZZ_CHECK(Feed(rules, by_byte) == whole);
  FUZZ_CHECK(Feed(rules, chunks) == whole);

  for (std::size_t k = 0; k < rules.size(); ++k) {
    const AnswerRule& rule = rules[k];
    if (rule.times > 0) FUZZ_CHECK(whole.hits[k] <= static_cast<std::uint64_t>(rule.times));
    if (!rule.enabled || CheckAnswerRule(rule) != RuleProblem::kNone) {
      FUZZ_CHECK(whole.hits[k] == 0);
    } else if (rule.match_form != MatchForm::kRegex) {
      FUZZ_CHECK(whole.hits[k] == PlainHits(rule, stream));
    } else {
      FUZZ_CHECK(whole.hits[k] <= stream.size());
    }
  }
  return 0;
}
