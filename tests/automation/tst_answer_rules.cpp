/*
 * Tests the answer-rule engine layer by layer: the hex-pattern and text-escape readers, the
 * bar-separated stored form, the checks that keep a rule silent, the reply bytes with optional
 * CRC, and the AnswerRules table that scans received bytes and queues replies by due time. Data
 * rows carry rules, streams and expected outcomes. Run builds a fresh engine for each way of
 * cutting a stream into reads, so one row's hit counts never leak into another run. The
 * StreamRegex rows check its dialect, its size limits and linear matching on patterns that are
 * hard for backtracking engines.
 */
#include <QtTest>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "automation/answer_rule.h"
#include "automation/answer_rules.h"
#include "automation/hex_pattern.h"
#include "automation/stream_regex.h"
#include "gbk_literal.h"

// The answer rules: their stored form, what keeps one from answering, and
// which replies the received bytes call for, however they are cut into reads.

using quorvel::AnswerRule;
using quorvel::AnswerRules;
using quorvel::MatchForm;
using quorvel::ReplyCrc;
using quorvel::ReplyForm;
using quorvel::RuleProblem;
using quorvel::test::G;
using quorvel::test::HexDump;

namespace {

using Rules = std::vector<AnswerRule>;
using Hits = std::vector<int>;

// Expected bytes come from Qt's hex reader, not from the parser under test, so a parser fault
// cannot hide in both sides.
std::string Bytes(const char* hex) { return QByteArray::fromHex(hex).toStdString(); }

// Only form, match and reply are set; the rest keep AnswerRule's defaults, which the stored-form
// rows show as enabled, HEX reply, no delay, count 0 and no CRC.
AnswerRule Rule(MatchForm form, std::string match, std::string reply) {
  AnswerRule rule;
  rule.match_form = form;
  rule.match = std::move(match);
  rule.reply = std::move(reply);
  return rule;
}
// The default reply "AA" serves rows that only look at hits or problems.
AnswerRule HexRule(std::string match, std::string reply = "AA") { return Rule(MatchForm::kHex, match, reply); }
AnswerRule TextRule(std::string match, std::string reply = "AA") { return Rule(MatchForm::kText, match, reply); }
AnswerRule RegexRule(std::string match, std::string reply = "AA") { return Rule(MatchForm::kRegex, match, reply); }
// Takes the rule by value, lets the lambda change the copy and returns it, so a row can set delay,
// count, CRC or forms in one expression.
AnswerRule With(AnswerRule rule, auto change) {
  change(rule);
  return rule;
}

// Every reply, in order, as hex, and the hits of every rule after `reads`.
struct Outcome {
  QStringList replies;
  Hits hits;
};
// Rules are appended at index Size(), so table order is the vector's order. Each read is stamped
// with a time one step after the last, and TakeDue is asked with the next step, so every reply
// with no delay comes out right after the read that triggered it.
Outcome Run(const Rules& rules, const std::vector<std::string>& reads) {
  AnswerRules engine;
  for (const AnswerRule& rule : rules) engine.Insert(engine.Size(), rule);
  Outcome outcome;
  std::int64_t now = 0;
  for (const std::string& read : reads) {
    engine.Received(read, now++);
    for (const std::string& reply : engine.TakeDue(now)) outcome.replies << QString::fromStdString(HexDump(reply));
  }
  // Hits are read once, after all reads, one entry per rule in table order.
  for (std::size_t k = 0; k < engine.Size(); ++k) outcome.hits.push_back(static_cast<int>(engine.Hits(k)));
  return outcome;
}

}  // namespace

// These let addColumn and QFETCH carry the rule types and the vectors in data rows.
Q_DECLARE_METATYPE(Rules)
Q_DECLARE_METATYPE(Hits)
Q_DECLARE_METATYPE(AnswerRule)
Q_DECLARE_METATYPE(RuleProblem)

class TestAnswerRules : public QObject {
  Q_OBJECT

 private slots:
  void hexPattern_data();
  void hexPattern();
  void textEscapes_data();
  void textEscapes();
  void storedForm_data();
  void storedForm();
  void malformedStoredRule_data();
  void malformedStoredRule();
  void problem_data();
  void problem();
  void replyBytes_data();
  void replyBytes();
  void matching_data();
  void matching();
  void delayedRepliesGoOutInDueOrder();
  void changingTheTableKeepsOtherRulesHits();
  void fullQueueDropsRepliesButCountsHits();
  void expressionProblem_data();
  void expressionProblem();
  void hostileExpressionStaysLinear_data();
  void hostileExpressionStaysLinear();
  void expressionWithManyStatesMatchesLikeItsDefinition();
};

void TestAnswerRules::hexPattern_data() {
  QTest::addColumn<std::string>("text");
  QTest::addColumn<bool>("valid");
  QTest::addColumn<std::string>("bytes");
  QTest::addColumn<std::string>("any");
  QTest::addRow("spaced pairs") << std::string("01 03 a5") << true << Bytes("0103A5") << std::string(3, '\0');
  QTest::addRow("no spaces") << std::string("0103") << true << Bytes("0103") << std::string(2, '\0');
  // A wildcard pair stores 00 in bytes and a 1 in any; fixed bytes have 0 in any.
  QTest::addRow("wildcards") << std::string("01 ?? 03") << true << Bytes("010003") << std::string("\0\1\0", 3);
  QTest::addRow("full-width digits and ideographic space")
      << G(u8"０１\u3000０３") << true << Bytes("0103") << std::string(2, '\0');
  QTest::addRow("tabs and line breaks") << std::string("01\t02\r\n03") << true << Bytes("010203") << std::string(3, '\0');
  // Empty text is a valid, empty pattern; it is CheckAnswerRule that refuses an empty match.
  QTest::addRow("empty") << std::string() << true << std::string() << std::string();
  QTest::addRow("odd digit count") << std::string("01 0") << false << std::string() << std::string();
  // Whitespace does not end a pair: digits are paired in order, whatever separates them.
  QTest::addRow("digits split oddly are still pairs") << std::string("0 10 3") << true << Bytes("0103") << std::string(2, '\0');
  QTest::addRow("half wildcard") << std::string("0?") << false << std::string() << std::string();
  QTest::addRow("wildcard then digit") << std::string("?0") << false << std::string() << std::string();
  QTest::addRow("lone wildcard") << std::string("01 ?") << false << std::string() << std::string();
  QTest::addRow("not a digit") << std::string("0G") << false << std::string() << std::string();
  QTest::addRow("Chinese") << G(u8"01 中") << false << std::string() << std::string();
}

void TestAnswerRules::hexPattern() {
  QFETCH(std::string, text);
  QFETCH(bool, valid);
  QFETCH(std::string, bytes);
  QFETCH(std::string, any);
  const std::optional<quorvel::HexPattern> pattern = quorvel::ParseHexPattern(text);
  QCOMPARE(pattern.has_value(), valid);
  if (!valid) return;
  QCOMPARE(pattern->bytes, bytes);
  QCOMPARE(pattern->any, any);
  // Without wildcards the plain reading agrees.
  if (any.find('\1') == std::string::npos) QCOMPARE(quorvel::ParseHexBytes(text), std::optional<std::string>(bytes));
  else QVERIFY(!quorvel::ParseHexBytes(text));
}

void TestAnswerRules::textEscapes_data() {
  QTest::addColumn<std::string>("text");
  QTest::addColumn<std::string>("bytes");
  QTest::addRow("line end") << std::string("OK\\r\\n") << std::string("OK\r\n");
  QTest::addRow("tab and backslash") << std::string("a\\tb\\\\") << std::string("a\tb\\");
  QTest::addRow("hex byte") << std::string("\\x01\\xfF") << std::string("\x01\xFF", 2);
  QTest::addRow("short hex stays") << std::string("\\x4") << std::string("\\x4");
  QTest::addRow("other escape stays") << std::string("C:\\dir") << std::string("C:\\dir");
  QTest::addRow("trailing backslash stays") << std::string("a\\") << std::string("a\\");
  // 昞 is 95 5C in GBK: its second byte is no backslash.
  QTest::addRow("second byte 5C") << std::string("\x95\x5Cn") << std::string("\x95\x5Cn");
}

void TestAnswerRules::textEscapes() {
  QFETCH(std::string, text);
  QFETCH(std::string, bytes);
  QCOMPARE(quorvel::DecodeTextEscapes(text), bytes);
}

// Field order: switch, match form, match, reply form, reply, delay in ms, count, CRC, where CRC 2
// is low byte first and 1 high byte first. A bar inside a field is written as \|. A backslash is
// doubled only where it stands before a bar or at the field's end, so \d and \r keep one.
void TestAnswerRules::storedForm_data() {
  QTest::addColumn<AnswerRule>("rule");
  QTest::addColumn<std::string>("stored");
  QTest::addRow("HEX with wildcards and CRC low byte first")
      << With(HexRule("01 03 ?? ??", "01 03 02 00 0A"), [](AnswerRule& r) { r.crc = ReplyCrc::kLowFirst; })
      << std::string("1|HEX|01 03 ?? ??|HEX|01 03 02 00 0A|0|0|2");
  QTest::addRow("disabled, delay, count, CRC high byte first")
      << With(HexRule("01", "02"), [](AnswerRule& r) {
           r.enabled = false;
           r.delay_ms = 250;
           r.times = 3;
           r.crc = ReplyCrc::kHighFirst;
         })
      << std::string("0|HEX|01|HEX|02|250|3|1");
  QTest::addRow("text with a bar") << With(TextRule("a|b", "c||d"), [](AnswerRule& r) { r.reply_form = ReplyForm::kText; })
                                   << G(u8"1|文本|a\\|b|文本|c\\|\\|d|0|0|0");
  QTest::addRow("expression keeps its backslashes") << RegexRule("T=\\d+\\r\\n", "")
                                                    << G(u8"1|正则|T=\\d+\\r\\n|HEX||0|0|0");
  QTest::addRow("backslash before a bar, at the end, doubled")
      << With(TextRule("a\\|b", "x\\"), [](AnswerRule& r) { r.match = "a\\|b\\\\"; })
      << G(u8"1|文本|a\\\\\\|b\\\\\\\\|HEX|x\\\\|0|0|0");
  // 亅 is 81 7C and 昞 95 5C in GBK: second bytes that read as "|" and "\".
  QTest::addRow("GBK second bytes 7C and 5C")
      << With(TextRule("\x81\x7C", "\x95\x5C"), [](AnswerRule& r) { r.reply_form = ReplyForm::kText; })
      << G(u8"1|文本|") + "\x81\x7C" + G(u8"|文本|") + "\x95\x5C" + "|0|0|0";
  // The limits themselves must still format and read back.
  QTest::addRow("largest numbers")
      << With(HexRule("01", "02"), [](AnswerRule& r) {
           r.delay_ms = quorvel::kMaxRuleDelayMs;
           r.times = quorvel::kMaxRuleTimes;
         })
      << std::string("1|HEX|01|HEX|02|3600000|999999999|0");
}

// Each row checks both ways: the rule formats to exactly the stored text, and that text reads back
// to an equal rule.
void TestAnswerRules::storedForm() {
  QFETCH(AnswerRule, rule);
  QFETCH(std::string, stored);
  QCOMPARE(quorvel::FormatAnswerRule(rule), stored);
  const std::optional<AnswerRule> read = quorvel::ParseAnswerRule(stored);
  QVERIFY(read.has_value());
  QVERIFY(*read == rule);
}

// Rows show that exactly eight fields are needed, the switch is 1 or 0, form names are
// case-sensitive, 正则 is only a match form, delay and count are plain decimal digits, delay is at
// most 3600000, CRC is a single digit 0 to 2, and an overflowing number is refused.
void TestAnswerRules::malformedStoredRule_data() {
  QTest::addColumn<std::string>("stored");
  QTest::addRow("empty") << std::string();
  QTest::addRow("seven fields") << std::string("1|HEX|01|HEX|02|0|0");
  QTest::addRow("nine fields") << std::string("1|HEX|01|HEX|02|0|0|0|0");
  QTest::addRow("unescaped bar in a field") << std::string("1|HEX|01|02|HEX|02|0|0|0");
  QTest::addRow("switch neither 1 nor 0") << std::string("2|HEX|01|HEX|02|0|0|0");
  QTest::addRow("unknown match form") << std::string("1|hex|01|HEX|02|0|0|0");
  QTest::addRow("expression as reply form") << G(u8"1|HEX|01|正则|02|0|0|0");
  QTest::addRow("negative delay") << std::string("1|HEX|01|HEX|02|-1|0|0");
  QTest::addRow("delay with a unit") << std::string("1|HEX|01|HEX|02|10ms|0|0");
  QTest::addRow("delay beyond an hour") << std::string("1|HEX|01|HEX|02|3600001|0|0");
  QTest::addRow("empty count") << std::string("1|HEX|01|HEX|02|0||0");
  QTest::addRow("count in exponent form") << std::string("1|HEX|01|HEX|02|0|1e3|0");
  QTest::addRow("CRC 3") << std::string("1|HEX|01|HEX|02|0|0|3");
  QTest::addRow("CRC 01") << std::string("1|HEX|01|HEX|02|0|0|01");
  QTest::addRow("huge number") << std::string("1|HEX|01|HEX|02|99999999999999999999|0|0");
}

void TestAnswerRules::malformedStoredRule() {
  QFETCH(std::string, stored);
  QVERIFY(!quorvel::ParseAnswerRule(stored).has_value());
}

// HEX matches allow 256 bytes, so 512 digits pass and 514 do not; text matches have the same byte
// limit. Whitespace-only HEX counts as empty. An expression that can match the empty string is
// refused. A text reply is never checked as hex.
void TestAnswerRules::problem_data() {
  QTest::addColumn<AnswerRule>("rule");
  QTest::addColumn<RuleProblem>("expected");
  QTest::addRow("good HEX") << HexRule("01 ??") << RuleProblem::kNone;
  QTest::addRow("empty HEX") << HexRule(" ") << RuleProblem::kEmptyMatch;
  QTest::addRow("HEX typo") << HexRule("01 0") << RuleProblem::kMatchNotHex;
  QTest::addRow("HEX of 257 bytes") << HexRule(std::string(514, 'A')) << RuleProblem::kMatchTooLong;
  QTest::addRow("HEX of 256 bytes") << HexRule(std::string(512, 'A')) << RuleProblem::kNone;
  QTest::addRow("empty text") << TextRule("") << RuleProblem::kEmptyMatch;
  QTest::addRow("text of 257 bytes") << TextRule(std::string(257, 'a')) << RuleProblem::kMatchTooLong;
  QTest::addRow("empty expression") << RegexRule("") << RuleProblem::kEmptyMatch;
  QTest::addRow("expression syntax") << RegexRule("(a") << RuleProblem::kRegexSyntax;
  QTest::addRow("expression too large") << RegexRule("(a{1000}){1000}") << RuleProblem::kRegexTooLarge;
  QTest::addRow("expression matching nothing at all") << RegexRule("a*") << RuleProblem::kRegexMatchesEmpty;
  QTest::addRow("HEX reply typo") << HexRule("01", "0G") << RuleProblem::kReplyNotHex;
  QTest::addRow("text reply is any text")
      << With(HexRule("01", "0G"), [](AnswerRule& r) { r.reply_form = ReplyForm::kText; }) << RuleProblem::kNone;
}

void TestAnswerRules::problem() {
  QFETCH(AnswerRule, rule);
  QFETCH(RuleProblem, expected);
  QCOMPARE(quorvel::CheckAnswerRule(rule), expected);
}

// The CRC goes after the reply bytes in the chosen byte order.
void TestAnswerRules::replyBytes_data() {
  QTest::addColumn<AnswerRule>("rule");
  QTest::addColumn<std::string>("bytes");
  QTest::addRow("HEX") << HexRule("01", "01 03 00 00 00 02") << Bytes("010300000002");
  // The Modbus CRC of 01 03 00 00 00 02 is 0x0BC4.
  QTest::addRow("CRC low byte first")
      << With(HexRule("01", "01 03 00 00 00 02"), [](AnswerRule& r) { r.crc = ReplyCrc::kLowFirst; })
      << Bytes("010300000002C40B");
  QTest::addRow("CRC high byte first")
      << With(HexRule("01", "01 03 00 00 00 02"), [](AnswerRule& r) { r.crc = ReplyCrc::kHighFirst; })
      << Bytes("0103000000020BC4");
  // A text reply has its escapes decoded and gets no CRC even when one is set.
  QTest::addRow("text with escapes, no CRC") << With(HexRule("01", G(u8"好\\r\\n")), [](AnswerRule& r) {
    r.reply_form = ReplyForm::kText;
    r.crc = ReplyCrc::kLowFirst;
  }) << G(u8"好\r\n");
}

void TestAnswerRules::replyBytes() {
  QFETCH(AnswerRule, rule);
  QFETCH(std::string, bytes);
  QCOMPARE(quorvel::ReplyBytes(rule), std::optional<std::string>(bytes));
}

// Replies are compared as hex dumps, hits per rule in table order.
void TestAnswerRules::matching_data() {
  QTest::addColumn<Rules>("rules");
  QTest::addColumn<std::string>("stream");
  QTest::addColumn<QStringList>("replies");
  QTest::addColumn<Hits>("hits");

  // A request with its CRC; the rule's wildcards cover the middle and CRC bytes.
  const std::string poll = Bytes("010300000002C40B");
  QTest::addRow("HEX with wildcards among other bytes")
      << Rules{HexRule("01 03 ?? ?? 00 02 ?? ??", "01 03 04 00 01 00 02")} << Bytes("FF00") + poll + Bytes("0102")
      << QStringList{"01 03 04 00 01 00 02"} << Hits{1};
  // The wildcard needs a byte there: 01 03 is two bytes, the pattern three.
  QTest::addRow("wildcard does not match a missing byte")
      << Rules{HexRule("01 ?? 03")} << Bytes("0103") << QStringList{} << Hits{0};
  // Bytes of one match are not reused by the same rule: four AA give two hits, three give one.
  QTest::addRow("each byte in one match: AA AA over four") << Rules{HexRule("AA AA", "01")} << Bytes("AAAAAAAA")
                                                           << QStringList{"01", "01"} << Hits{2};
  QTest::addRow("each byte in one match: AA AA over three") << Rules{HexRule("AA AA", "01")} << Bytes("AAAAAA")
                                                            << QStringList{"01"} << Hits{1};
  // The second AA BB AA would start on the last byte of the first, so it is not counted.
  QTest::addRow("overlap with itself is not matched twice")
      << Rules{HexRule("AA BB AA", "01")} << Bytes("AABBAABBAA") << QStringList{"01"} << Hits{1};
  // All three matches end on the last byte; their replies follow table order, not match length.
  QTest::addRow("rules match independently, replies in table order")
      << Rules{HexRule("02 03", "01"), HexRule("01 02 03", "02"), HexRule("03", "03")} << Bytes("010203")
      << QStringList{"01", "02", "03"} << Hits{1, 1, 1};
  // With count 2 the third 05 neither answers nor counts; count 0 means no limit.
  QTest::addRow("count limit") << Rules{With(HexRule("05", "01"), [](AnswerRule& r) { r.times = 2; })}
                               << Bytes("050505") << QStringList{"01", "01"} << Hits{2};
  // A disabled rule counts nothing, and it does not stop a later rule matching the same byte.
  QTest::addRow("disabled rule") << Rules{With(HexRule("05"), [](AnswerRule& r) { r.enabled = false; }), HexRule("05", "BB")}
                                 << Bytes("05") << QStringList{"BB"} << Hits{0, 1};
  // An odd digit count gives the first rule a problem, so it stays silent with no hits.
  QTest::addRow("rule with a problem") << Rules{HexRule("05 0"), HexRule("05", "BB")} << Bytes("05")
                                       << QStringList{"BB"} << Hits{0, 1};
  // The match's escapes are decoded: OK followed by only \n or only \r does not match.
  QTest::addRow("text with line end") << Rules{TextRule("OK\\r\\n", "01")} << std::string("xOK\nOK\r\nOK\r")
                                      << QStringList{"01"} << Hits{1};
  QTest::addRow("text in Chinese") << Rules{TextRule(G(u8"温度"), "01")} << G(u8"当前温度：温度")
                                   << QStringList{"01", "01"} << Hits{2};
  QTest::addRow("expression up to a line end")
      << Rules{RegexRule("T=\\d+\\r\\n", "01")} << std::string("T=25\r\nT=\r\nT=7\r\n") << QStringList{"01", "01"}
      << Hits{2};
  // A match is taken where it first can end, so "12" gives two hits, one per digit.
  QTest::addRow("expression matches earliest") << Rules{RegexRule("\\d+", "01")} << std::string("a12b")
                                               << QStringList{"01", "01"} << Hits{2};
  // FAILED counts once and the cut-off FAI at the end not at all.
  QTest::addRow("expression alternatives") << Rules{RegexRule("ERR|FAIL(ED)?", "01")}
                                           << std::string("..FAILED..ERR..FAI") << QStringList{"01", "01"} << Hits{2};
  // The repeat applies to the whole character 度, not its last byte; 温25 has no 度 and 温度5 has only
  // one digit.
  QTest::addRow("expression of Chinese with a repeat")
      << Rules{RegexRule(G(u8"温度+[0-9]{2}"), "01")} << G(u8"温度度25 温25 温度5") << QStringList{"01"} << Hits{1};
  // The class excludes 中 as a whole character, while 文 fills the one place like x.
  QTest::addRow("expression class without a Chinese character")
      << Rules{RegexRule(G(u8"a[^中]b"), "01")} << G(u8"a中b a文b axb") << QStringList{"01", "01"} << Hits{2};
  // The dot takes one whole Chinese character; <> gives it nothing to take.
  QTest::addRow("expression dot takes a Chinese character")
      << Rules{RegexRule(G(u8"<.>"), "01")} << G(u8"<中><x><>") << QStringList{"01", "01"} << Hits{2};
  // Expressions work on raw bytes: the dot takes 10 and 00 here.
  QTest::addRow("expression over binary bytes") << Rules{RegexRule("\\x01\\x03.{2}\\x00", "01")}
                                                << Bytes("FF01031000000103") << QStringList{"01"} << Hits{1};
  // 4F 4B is ASCII "OK", so all three forms match the same two bytes.
  QTest::addRow("HEX, text and expression together")
      << Rules{HexRule("4F 4B", "01"), TextRule("OK", "02"), RegexRule("O[K]", "03")} << std::string("OK")
      << QStringList{"01", "02", "03"} << Hits{1, 1, 1};
  // 40 + 40 + 40 bytes: the second rule's bits cross from the first machine word into the second.
  const std::string a(40, 'a');
  // With the x, the second pattern is 40 bytes, like the others.
  const std::string b(39, 'b');
  QTest::addRow("patterns across machine words")
      << Rules{TextRule(a, "01"), TextRule("x" + b, "02"), TextRule(std::string(40, 'c'), "03")}
      << a + "x" + b + std::string(40, 'c') + "x" + b << QStringList{"01", "02", "03", "02"} << Hits{1, 2, 1};
}

// For a stream of n bytes this makes n + 1 runs: whole, every split into two, and one read per
// byte. Every run must give the same replies and hits, so matches must carry across read
// boundaries.
void TestAnswerRules::matching() {
  QFETCH(Rules, rules);
  QFETCH(std::string, stream);
  QFETCH(QStringList, replies);
  QFETCH(Hits, hits);

  // In one read, cut in two at every position, and byte by byte.
  std::vector<std::vector<std::string>> cuts = {{stream}};
  for (std::size_t cut = 1; cut < stream.size(); ++cut) cuts.push_back({stream.substr(0, cut), stream.substr(cut)});
  std::vector<std::string> by_byte;
  for (const char c : stream) by_byte.emplace_back(1, c);
  cuts.push_back(by_byte);

  for (const std::vector<std::string>& reads : cuts) {
    const Outcome outcome = Run(rules, reads);
    // Failures are labelled by the first read's length to tell the cuts apart.
    const QByteArray where = QByteArray("reads of ") + QByteArray::number(qsizetype(reads.front().size())) + " bytes first";
    QVERIFY2(outcome.replies == replies, where + ": " + outcome.replies.join(QStringLiteral(", ")).toUtf8());
    QVERIFY2(outcome.hits == hits, where);
  }
}

// A delayed reply falls due at its received time plus its delay, here 1000 + 300; the no-delay
// reply leaves at once.
void TestAnswerRules::delayedRepliesGoOutInDueOrder() {
  AnswerRules rules;
  rules.Insert(0, With(HexRule("05", "11"), [](AnswerRule& r) { r.delay_ms = 300; }));
  rules.Insert(1, HexRule("05", "22"));
  rules.Insert(2, With(HexRule("05", "33"), [](AnswerRule& r) { r.delay_ms = 300; }));

  rules.Received(Bytes("05"), 1000);
  QCOMPARE(rules.TakeDue(1000), std::vector<std::string>{Bytes("22")});
  QCOMPARE(rules.NextDue(), std::optional<std::int64_t>(1300));
  // Due time is inclusive: nothing at 1299, both at 1300.
  QCOMPARE(rules.TakeDue(1299), std::vector<std::string>{});
  // Due at the same time: in the order of the rules.
  QCOMPARE(rules.TakeDue(1300), (std::vector<std::string>{Bytes("11"), Bytes("33")}));
  QCOMPARE(rules.NextDue(), std::nullopt);
}

// Rule 1 may answer once, so in 01 02 03 02 03 03 the second 02 is not counted, while rule 2
// counts all three 03.
void TestAnswerRules::changingTheTableKeepsOtherRulesHits() {
  AnswerRules rules;
  rules.Insert(0, HexRule("01"));
  rules.Insert(1, With(HexRule("02"), [](AnswerRule& r) { r.times = 1; }));
  rules.Insert(2, HexRule("03"));
  rules.Received(Bytes("010203020303"), 0);
  QCOMPARE(rules.Hits(0), 1u);
  QCOMPARE(rules.Hits(1), 1u);
  QCOMPARE(rules.Hits(2), 3u);

  // Remove and Insert shift the indices, but hits stay with their rules.
  rules.Remove(0);
  rules.Insert(0, HexRule("04"));
  QCOMPARE(rules.Hits(1), 1u);
  QCOMPARE(rules.Hits(2), 3u);

  // A changed rule counts afresh; the others keep theirs.
  rules.Replace(2, HexRule("03", "BB"));
  QCOMPARE(rules.Hits(1), 1u);
  QCOMPARE(rules.Hits(2), 0u);

  // The rule at its limit answers again once the hits are reset.
  rules.ResetHits();
  // After ResetHits the first 02 counts again and the second stops at the limit of one.
  rules.Received(Bytes("0202"), 1);
  QCOMPARE(rules.Hits(1), 1u);
}

void TestAnswerRules::fullQueueDropsRepliesButCountsHits() {
  AnswerRules rules;
  rules.Insert(0, With(HexRule("??"), [](AnswerRule& r) { r.delay_ms = 1000; }));
  const std::size_t extra = 10;
  rules.Received(std::string(AnswerRules::kMaxPendingReplies + extra, 'x'), 0);
  QCOMPARE(rules.Hits(0), AnswerRules::kMaxPendingReplies + extra);
  QCOMPARE(rules.DroppedReplies(), extra);
  QCOMPARE(rules.TakeDue(1000).size(), AnswerRules::kMaxPendingReplies);
}

// Rows fix the dialect: an unclosed brace or non-numeric count is literal, ] first and - last in a
// class are literal, anchors, back references and unknown escapes are refused, and \x needs two
// digits. Size limits: counts up to 1000, nesting up to 64 groups, a pattern length of
// kMaxPatternBytes, and the size of a repeat written out.
void TestAnswerRules::expressionProblem_data() {
  using Problem = quorvel::StreamRegex::Problem;
  QTest::addColumn<std::string>("pattern");
  QTest::addColumn<int>("problem");
  // The problem is passed as int so the column needs no extra metatype.
  auto row = [](const char* name, std::string pattern, Problem problem) {
    QTest::addRow("%s", name) << pattern << static_cast<int>(problem);
  };
  row("literal brace", "x{", Problem::kNone);
  row("brace without a number", "x{a}", Problem::kNone);
  row("class with a bracket first", "[]a]", Problem::kNone);
  row("class with a dash last", "[a-]", Problem::kNone);
  row("range of Chinese characters", G(u8"[啊-阿]"), Problem::kNone);
  row("non-capturing group", "(?:ab)+", Problem::kNone);
  row("lazy repeat", "a+?b", Problem::kNone);
  row("escaped punctuation", "\\\\\\.\\*\\(", Problem::kNone);
  row("open group", "(a", Problem::kSyntax);
  row("stray close", "a)", Problem::kSyntax);
  row("repeat of nothing", "*a", Problem::kSyntax);
  row("repeat of a repeat", "a**", Problem::kSyntax);
  row("anchor at the start", "^a", Problem::kSyntax);
  row("anchor at the end", "a$", Problem::kSyntax);
  row("unknown escape", "\\q", Problem::kSyntax);
  row("back reference", "(a)\\1", Problem::kSyntax);
  row("short hex escape", "\\x4", Problem::kSyntax);
  row("counts the wrong way round", "a{2,1}", Problem::kSyntax);
  row("open class", "[ab", Problem::kSyntax);
  row("reversed range", "[z-a]", Problem::kSyntax);
  row("range from a class", "[\\d-z]", Problem::kSyntax);
  row("range from a byte to a character", G(u8"[a-中]"), Problem::kSyntax);
  row("count above the limit", "a{1001}", Problem::kTooLarge);
  row("repeats written out too large", "(a{1000}){1000}", Problem::kTooLarge);
  row("groups nested too deep", std::string(65, '(') + "a" + std::string(65, ')'), Problem::kTooLarge);
  row("groups nested to the limit", std::string(64, '(') + "a" + std::string(64, ')'), Problem::kNone);
  row("too long", std::string(quorvel::StreamRegex::kMaxPatternBytes + 1, 'a'), Problem::kTooLarge);
  row("empty group", "()", Problem::kMatchesEmpty);
  row("empty alternative", "a|", Problem::kMatchesEmpty);
  row("optional only", "(ab)?", Problem::kMatchesEmpty);
}

void TestAnswerRules::expressionProblem() {
  QFETCH(std::string, pattern);
  QFETCH(int, problem);
  QCOMPARE(static_cast<int>(quorvel::StreamRegex(pattern).GetProblem()), problem);
}

void TestAnswerRules::hostileExpressionStaysLinear_data() {
  // Each would take exponential time in a backtracking engine.
  QTest::addColumn<std::string>("pattern");
  QTest::addColumn<std::string>("filler");
  QTest::addColumn<std::string>("end");
  QTest::addRow("nested stars") << std::string("(a*)*b") << std::string("a") << std::string("b");
  QTest::addRow("overlapping alternatives") << std::string("(a|aa)+c") << std::string("a") << std::string("c");
  QTest::addRow("nested pluses") << std::string("(x+x+)+y") << std::string("x") << std::string("y");
  QTest::addRow("counted repeats of dots") << std::string("(.*){20}!") << std::string("z") << std::string("!");
}

// No time is measured; each row must simply get through 200000 filler bytes with no hit. The end
// byte, given in a second Received call, completes the one match, so the state built from the
// filler is kept between calls.
void TestAnswerRules::hostileExpressionStaysLinear() {
  QFETCH(std::string, pattern);
  QFETCH(std::string, filler);
  QFETCH(std::string, end);
  AnswerRules rules;
  rules.Insert(0, RegexRule(pattern));
  // These patterns are accepted, unlike the ones refused as too large.
  QCOMPARE(rules.Problem(0), RuleProblem::kNone);
  std::string stream;
  for (int k = 0; k < 200000; ++k) stream += filler;
  rules.Received(stream, 0);
  QCOMPARE(rules.Hits(0), 0u);
  rules.Received(end, 0);
  QCOMPARE(rules.Hits(0), 1u);
}

void TestAnswerRules::expressionWithManyStatesMatchesLikeItsDefinition() {
  // "(a|b)*a(a|b){12}" needs thousands of DFA states, far more than are kept,
  // so the cache starts again and again. A match ends wherever the byte 12
  // back is an "a" that came after the end of the last match.
  std::mt19937 random(7);
  std::string stream;
  for (int k = 0; k < 50000; ++k) stream.push_back((random() & 1) != 0 ? 'a' : 'b');
  std::uint64_t expected = 0;
  std::size_t free_from = 0;
  // The count follows the definition: a match ends at index end when the byte 12 back is an a at
  // or after free_from; free_from then moves past that end. For example, an a followed by twelve b
  // gives one match ending at index 12.
  for (std::size_t end = 12; end < stream.size(); ++end) {
    if (end - 12 >= free_from && stream[end - 12] == 'a') {
      ++expected;
      free_from = end + 1;
    }
  }
  AnswerRules rules;
  rules.Insert(0, RegexRule("(a|b)*a(a|b){12}"));
  rules.Received(stream, 0);
  QCOMPARE(rules.Hits(0), expected);
}

// No application object is created, as these tests use no widgets or event loop.
QTEST_APPLESS_MAIN(TestAnswerRules)
#include "tst_answer_rules.moc"
