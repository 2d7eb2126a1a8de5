#pragma once

// One answer rule: when the received bytes match, send a reply. The record,
// its stored form in the settings, and the bytes it sends.

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

enum class MatchForm { kHex, kText, kRegex };
enum class ReplyForm { kHex, kText };
// The CRC-16 (Modbus) appended to a HEX reply; the values are the stored ones.
enum class ReplyCrc { kNone = 0, kHighFirst = 1, kLowFirst = 2 };

struct AnswerRule {
  bool enabled = true;
  MatchForm match_form = MatchForm::kHex;
  std::string match;  // GBK, as typed: "01 03 ?? ?? 00 02", "OK\r\n", "T=\d+"
  ReplyForm reply_form = ReplyForm::kHex;
  std::string reply;  // GBK, as typed
  int delay_ms = 0;   // after the match, 0..kMaxRuleDelayMs
  int times = 0;      // replies at most, 0 for no limit; 0..kMaxRuleTimes
  ReplyCrc crc = ReplyCrc::kNone;

  bool operator==(const AnswerRule&) const = default;
};

inline constexpr int kMaxRuleDelayMs = 3600000;   // an hour
inline constexpr int kMaxRuleTimes = 999999999;

// The longest HEX or text match: a rule watches for a frame, and a Modbus
// RTU frame is at most 256 bytes.
inline constexpr std::size_t kMaxMatchBytes = 256;

// Why a rule can never answer; the table shows it.
enum class RuleProblem {
  kNone,
  kEmptyMatch,         // nothing to match
  kMatchNotHex,        // a HEX match that is no hex text (pairs of digits or ??)
  kMatchTooLong,       // more than kMaxMatchBytes bytes
  kRegexSyntax,        // see automation/stream_regex.h
  kRegexTooLarge,
  kRegexMatchesEmpty,  // would match between any two bytes
  kReplyNotHex,        // a HEX reply that is no hex text
};

// What keeps `rule` from answering, kNone when nothing does. A disabled rule
// is checked as well.
RuleProblem CheckAnswerRule(const AnswerRule& rule);

// The bytes a rule sends: a HEX reply's bytes with its CRC (high byte first
// or low byte first) when asked for; a text reply's bytes with its escapes
// (DecodeTextEscapes), no CRC. Nothing for a HEX reply that is no hex text.
// "01 03 02 00 0A" with kLowFirst -> 01 03 02 00 0A 38 43
std::optional<std::string> ReplyBytes(const AnswerRule& rule);

// The stored form, one settings value per rule:
//   启用|匹配形式|匹配|回复形式|回复|延时毫秒|次数|CRC
// 启用 "1" or "0"; the forms "HEX", "文本" or "正则" (GBK); numbers in
// decimal digits; CRC "0", "1" or "2". A "|" inside a field is written "\|",
// and a "\" that would otherwise read as part of such an escape (before "|"
// or "\", or ending the field) as "\\"; any other "\" stays as it is, so a
// stored expression such as "\d+" reads as typed. Fields are read by GBK
// characters: a second byte 0x7C or 0x5C is part of its character.
//   1|HEX|01 03 ?? ??|HEX|01 03 02 00 0A|0|0|2
std::string FormatAnswerRule(const AnswerRule& rule);

// The rule a stored value holds. Nothing for a value that is not one: not
// eight fields, a form, switch or CRC other than the above, a number that is
// not plain decimal digits or beyond its range. Whether the match and reply
// make sense is not checked here (CheckAnswerRule).
std::optional<AnswerRule> ParseAnswerRule(std::string_view stored);

}  // namespace quorvel
