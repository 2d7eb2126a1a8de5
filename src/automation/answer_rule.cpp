/*
 * Converts answer rules to and from their one-line stored settings form, checks whether a rule can
 * ever answer, and builds the bytes a rule sends. FormatAnswerRule writes eight '|'-separated
 * fields through AppendField, and ParseAnswerRule splits them back with SplitFields. Both step
 * through the text by whole GBK characters with CharLengthAt, so a trailing byte that equals '|'
 * or '\' is never taken for a separator or an escape. CheckAnswerRule validates the match
 * according to its form and then calls ReplyBytes, which means a bad HEX reply is reported only
 * after the match has passed.
 */
#include "automation/answer_rule.h"

#include <vector>

#include "automation/hex_pattern.h"
#include "automation/stream_regex.h"
#include "engine/crc16_text.h"
#include "engine/gbk_text.h"

namespace quorvel {
namespace {

// The stored names of the forms. GBK: 文本 CE C4 B1 BE, 正则 D5 FD D4 F2.
constexpr std::string_view kHexName = "HEX";
constexpr std::string_view kTextName = "\xCE\xC4\xB1\xBE";   // 文本
constexpr std::string_view kRegexName = "\xD5\xFD\xD4\xF2";  // 正则
// ParseAnswerRule rejects any stored value that does not split into exactly this many fields.
constexpr int kFieldCount = 8;

// Escapes one field so that SplitFields returns it unchanged. A '\' is doubled only when a reader
// would otherwise pair it with the next byte, or when it ends the field and would pair with the
// separator written after it. For example, a\|b is written a\\\|b.
void AppendField(std::string& out, std::string_view field) {
  for (std::size_t pos = 0; pos < field.size();) {
    const std::size_t length = CharLengthAt(field, pos);
    const char c = field[pos];
    if (length == 1 && c == '|') {
      out += "\\|";
    } else if (length == 1 && c == '\\') {
      const bool escape_needed = pos + 1 == field.size() || field[pos + 1] == '|' || field[pos + 1] == '\\';
      out += escape_needed ? "\\\\" : "\\";
    } else {
      out.append(field.substr(pos, length));
    }
    pos += length;
  }
}

std::vector<std::string> SplitFields(std::string_view stored) {
  std::vector<std::string> fields(1);
  for (std::size_t pos = 0; pos < stored.size();) {
    const std::size_t length = CharLengthAt(stored, pos);
    const char c = stored[pos];
    // The escape needs a following byte; a lone trailing '\' falls through and is kept as it is.
    if (length == 1 && c == '\\' && pos + 1 < stored.size() && (stored[pos + 1] == '|' || stored[pos + 1] == '\\')) {
      fields.back().push_back(stored[pos + 1]);
      pos += 2;
      continue;
    }
    if (length == 1 && c == '|') {
      fields.emplace_back();
    } else {
      fields.back().append(stored.substr(pos, length));
    }
    pos += length;
  }
  return fields;
}

// Plain decimal digits up to `max`.
std::optional<int> ReadNumber(std::string_view text, int max) {
  // Empty text is rejected rather than read as zero. With at most ten digits the long long cannot
  // overflow, so the range check below is exact.
  if (text.empty() || text.size() > 10) return std::nullopt;
  long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > max) return std::nullopt;
  return static_cast<int>(value);
}

std::string_view MatchFormName(MatchForm form) {
  return form == MatchForm::kHex ? kHexName : form == MatchForm::kText ? kTextName : kRegexName;
}

}  // namespace

RuleProblem CheckAnswerRule(const AnswerRule& rule) {
  switch (rule.match_form) {
    case MatchForm::kHex: {
      const std::optional<HexPattern> pattern = ParseHexPattern(rule.match);
      if (!pattern) return RuleProblem::kMatchNotHex;
      if (pattern->bytes.empty()) return RuleProblem::kEmptyMatch;
      if (pattern->bytes.size() > kMaxMatchBytes) return RuleProblem::kMatchTooLong;
      break;
    }
    case MatchForm::kText: {
      // The text is measured after its escapes are decoded, so the limit applies to the bytes that
      // are matched, not to the typed characters.
      const std::string bytes = DecodeTextEscapes(rule.match);
      if (bytes.empty()) return RuleProblem::kEmptyMatch;
      if (bytes.size() > kMaxMatchBytes) return RuleProblem::kMatchTooLong;
      break;
    }
    case MatchForm::kRegex: {
      // An empty expression is reported as an empty match before any regex is built.
      if (rule.match.empty()) return RuleProblem::kEmptyMatch;
      switch (StreamRegex(rule.match).GetProblem()) {
        case StreamRegex::Problem::kNone: break;
        case StreamRegex::Problem::kSyntax: return RuleProblem::kRegexSyntax;
        case StreamRegex::Problem::kTooLarge: return RuleProblem::kRegexTooLarge;
        case StreamRegex::Problem::kMatchesEmpty: return RuleProblem::kRegexMatchesEmpty;
      }
      break;
    }
  }
  // Checked last, so a rule with both a bad match and a bad reply reports the match problem.
  if (!ReplyBytes(rule)) return RuleProblem::kReplyNotHex;
  return RuleProblem::kNone;
}

std::optional<std::string> ReplyBytes(const AnswerRule& rule) {
  // A text reply never fails and never gets a CRC, whatever crc holds.
  if (rule.reply_form == ReplyForm::kText) return DecodeTextEscapes(rule.reply);
  std::optional<std::string> bytes = ParseHexBytes(rule.reply);
  if (!bytes || rule.crc == ReplyCrc::kNone) return bytes;
  // The CRC covers only the parsed reply bytes and is appended as two bytes, in the order that crc
  // selects.
  const std::uint16_t crc = Crc16Bytes(*bytes);
  const char high = static_cast<char>(crc >> 8);
  const char low = static_cast<char>(crc & 0xFF);
  bytes->push_back(rule.crc == ReplyCrc::kHighFirst ? high : low);
  bytes->push_back(rule.crc == ReplyCrc::kHighFirst ? low : high);
  return bytes;
}

std::string FormatAnswerRule(const AnswerRule& rule) {
  std::string out;
  out += rule.enabled ? "1" : "0";
  out += '|';
  out += MatchFormName(rule.match_form);
  out += '|';
  AppendField(out, rule.match);
  out += '|';
  // The reply form has only two stored names: HEX for kHex and the text name for anything else.
  out += rule.reply_form == ReplyForm::kHex ? kHexName : kTextName;
  out += '|';
  AppendField(out, rule.reply);
  out += '|';
  out += std::to_string(rule.delay_ms);
  out += '|';
  out += std::to_string(rule.times);
  out += '|';
  // The CRC is stored as its enum number, which ParseAnswerRule reads back with a maximum of 2.
  out += std::to_string(static_cast<int>(rule.crc));
  return out;
}

std::optional<AnswerRule> ParseAnswerRule(std::string_view stored) {
  const std::vector<std::string> fields = SplitFields(stored);
  if (fields.size() != kFieldCount) return std::nullopt;
  AnswerRule rule;
  if (fields[0] != "1" && fields[0] != "0") return std::nullopt;
  rule.enabled = fields[0] == "1";

  if (fields[1] == kHexName) {
    rule.match_form = MatchForm::kHex;
  } else if (fields[1] == kTextName) {
    rule.match_form = MatchForm::kText;
  } else if (fields[1] == kRegexName) {
    rule.match_form = MatchForm::kRegex;
  } else {
    return std::nullopt;
  }
  rule.match = fields[2];

  if (fields[3] == kHexName) {
    rule.reply_form = ReplyForm::kHex;
  } else if (fields[3] == kTextName) {
    rule.reply_form = ReplyForm::kText;
  } else {
    return std::nullopt;
  }
  rule.reply = fields[4];

  const std::optional<int> delay = ReadNumber(fields[5], kMaxRuleDelayMs);
  const std::optional<int> times = ReadNumber(fields[6], kMaxRuleTimes);
  const std::optional<int> crc = ReadNumber(fields[7], 2);
  // The size check rejects forms such as 00 or 02 that ReadNumber would accept, so only the single
  // digit FormatAnswerRule writes passes.
  if (!delay || !times || !crc || fields[7].size() != 1) return std::nullopt;
  rule.delay_ms = *delay;
  rule.times = *times;
  // Values 0 to 2 are exactly the enum's stored values, so this cast is in range.
  rule.crc = static_cast<ReplyCrc>(*crc);
  return rule;
}

}  // namespace quorvel
