/*
 * Tests ParseModulePoll's recognition of poll frames and AnswerPairing's matching of answers to
 * the polls sent before them. Each pairing case is a Script of Steps fed in order to Sent,
 * Received or Expire. Any answer one of those calls returns is rendered by Told as one line, and
 * the lines are compared with the expected list. Every poll is sent with the wait kWait, and a
 * separate test checks that Deadline follows the open poll.
 */
#include <QtTest>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "answers/answer_pairing.h"
#include "answers/modbus_pdu_rules.h"
#include "answers/module_poll.h"
#include "modbus_reference.h"

// Polls and answers as they meet on the line, checked with the Modbus rules
// of Qt SerialBus, as the program checks them.

using quorvel::AnswerState;
using quorvel::CrcOrder;
using quorvel::ModuleKind;

namespace {

// "01 03 02" -> the three bytes.
std::string Bytes(const char* hex) { return QByteArray::fromHex(hex).toStdString(); }

// The frame with its CRC-16, Modbus's low byte first or the other way round.
std::string Crc(const char* hex, bool low_first = true) {
  std::string frame = Bytes(hex);
  const std::uint16_t crc = quorvel::test::ModbusCrc(frame);
  // The frame bytes stay as given, and the two CRC bytes follow in the chosen order: crc & 0xFF
  // first by default, crc >> 8 first when low_first is false.
  frame.push_back(static_cast<char>(low_first ? crc & 0xFF : crc >> 8));
  frame.push_back(static_cast<char>(low_first ? crc >> 8 : crc & 0xFF));
  return frame;
}

// One thing that happens on the line, at a time in milliseconds.
struct Step {
  // Each kind maps to one AnswerPairing call in pairing(): Sent, Received or Expire.
  enum Kind { kSend, kReceive, kExpire } kind;
  std::string bytes;
  std::int64_t ms;
};
Step Send(std::string bytes, std::int64_t ms) { return {Step::kSend, std::move(bytes), ms}; }
Step Receive(std::string bytes, std::int64_t ms) { return {Step::kReceive, std::move(bytes), ms}; }
Step Expire(std::int64_t ms) { return {Step::kExpire, {}, ms}; }

// Each byte in a read of its own, 1 ms apart from `ms` on.
std::vector<Step> ByteByByte(const std::string& bytes, std::int64_t ms) {
  std::vector<Step> steps;
  // The n-th byte arrives at ms + n. The nine bytes of good1 from 3 end at 11, which becomes the
  // 11 ms response time.
  for (char byte : bytes) steps.push_back(Receive(std::string(1, byte), ms++));
  return steps;
}

// Flattens single Steps and step vectors into one list in argument order. The fold calls add once
// per argument, left to right, and any part that is not a Step must have begin and end, like
// ByteByByte's vector.
template <typename... Parts>
std::vector<Step> Script(Parts... parts) {
  std::vector<Step> steps;
  auto add = [&](auto part) {
    if constexpr (std::is_same_v<decltype(part), Step>) {
      steps.push_back(part);
    } else {
      steps.insert(steps.end(), part.begin(), part.end());
    }
  };
  (add(parts), ...);
  return steps;
}

// An answer as the table tells it: module, state, response time, CRC order
// and registers.
QString Told(const quorvel::ModuleAnswer& answer) {
  // The table is indexed by the state's integer value, so its order has to follow AnswerState's
  // enumerators.
  static const char* const kStates[] = {"good", "timeout", "crc", "length", "address", "exception", "function"};
  QString text = QStringLiteral("%1%2 %3")
                     .arg(answer.module.kind == ModuleKind::kA ? QStringLiteral("A") : QStringLiteral("B"))
                     .arg(answer.module.number)
                     .arg(QString::fromLatin1(kStates[static_cast<int>(answer.check.state)]));
  if (answer.check.state == AnswerState::kException) text += QStringLiteral(" %1").arg(answer.check.exception_code);
  text += QStringLiteral(" %1ms").arg(answer.response_ms);
  // Only a kHighFirst CRC order adds " high-first"; the default order adds nothing.
  if (answer.check.crc_order == CrcOrder::kHighFirst) text += QStringLiteral(" high-first");
  // Each register is written as four lowercase hexadecimal digits: 0xABCD becomes "abcd" and 1
  // becomes "0001".
  for (std::uint16_t reg : answer.check.registers) text += QStringLiteral(" %1").arg(reg, 4, 16, QLatin1Char('0'));
  // Only B answers show their raw bytes. An empty raw string still leaves the trailing "raw " with
  // its space.
  if (answer.module.kind == ModuleKind::kB) text += QStringLiteral(" raw ") + QString::fromLatin1(QByteArray::fromStdString(answer.raw).toHex(' '));
  return text;
}

// kPoll1 carries its CRC high byte first, kPoll2 low byte first, so pairing is exercised with both
// orders.
const std::string kPoll1 = Crc("01 03 10 00 00 25", false);  // as the module window writes it
const std::string kPoll2 = Crc("02 03 10 00 00 25");
const std::string kPoll253 = Crc("00 03 10 00 01 25");
// Steps are timed against this wait. In the timeout case, Expire(199) returns nothing and
// Expire(200) returns the timeout, so the wait ends at the send time plus kWait.
constexpr int kWait = 200;

}  // namespace

// Needed so that addColumn and QFETCH can carry a vector of Steps.
Q_DECLARE_METATYPE(std::vector<Step>)

class TestAnswerPairing : public QObject {
  Q_OBJECT

 private slots:
  void poll_data();
  void poll();
  void pairing_data();
  void pairing();
  void deadlineFollowsTheOpenPoll();
};

void TestAnswerPairing::poll_data() {
  QTest::addColumn<std::string>("frame");
  QTest::addColumn<QString>("module");  // "" for no poll
  QTest::addRow("A, CRC high byte first") << Crc("01 03 10 00 00 25", false) << QStringLiteral("A1");
  QTest::addRow("A, CRC low byte first") << Crc("01 03 10 00 00 25") << QStringLiteral("A1");
  QTest::addRow("A, second bank") << Crc("FD 03 10 00 01 25") << QStringLiteral("A506");
  QTest::addRow("A, one channel") << Crc("05 03 10 00 00 0D") << QStringLiteral("A5");
  // A frames missing a valid CRC in either order, or differing from the accepted layout in the
  // fifth byte or the register, give no poll.
  QTest::addRow("A, wrong CRC") << Bytes("01 03 10 00 00 25 D1 81") << QString();
  QTest::addRow("A, fifth byte 02") << Crc("01 03 10 00 02 25") << QString();
  QTest::addRow("A, other register") << Crc("01 03 20 00 00 25") << QString();
  QTest::addRow("A, without CRC") << Bytes("01 03 10 00 00 25") << QString();
  // B polls carry no CRC. The two middle bytes must be equal, so "EA 05 06 BC" is refused.
  QTest::addRow("B") << Bytes("EA 05 05 BC") << QStringLiteral("B5");
  QTest::addRow("B, addresses differ") << Bytes("EA 05 06 BC") << QString();
  QTest::addRow("nothing") << std::string() << QString();
}

void TestAnswerPairing::poll() {
  QFETCH(std::string, frame);
  QFETCH(QString, module);
  const std::optional<quorvel::ModulePoll> poll = quorvel::ParseModulePoll(frame);
  QString found;
  if (poll) {
    // Renders the module as Told does, with kind letter and number, so the expected strings read
    // the same in both tests.
    found = (poll->module.kind == ModuleKind::kA ? QStringLiteral("A") : QStringLiteral("B")) +
            QString::number(poll->module.number);
  }
  QCOMPARE(found, module);
}

void TestAnswerPairing::pairing_data() {
  QTest::addColumn<std::vector<Step>>("steps");
  QTest::addColumn<QStringList>("answers");

  const std::string good1 = Crc("01 03 04 00 01 12 34");
  QTest::addRow("good, CRC low byte first")
      << Script(Send(kPoll1, 0), Receive(good1, 12), Expire(200)) << QStringList{"A1 good 12ms 0001 1234"};
  QTest::addRow("good, CRC high byte first")
      << Script(Send(kPoll1, 0), Receive(Crc("01 03 04 00 01 12 34", false), 12), Expire(200))
      << QStringList{"A1 good 12ms high-first 0001 1234"};
  // No Expire follows here, so the good answer has to come out of Received or of the next Sent
  // itself.
  QTest::addRow("closed by the next send")
      << Script(Send(kPoll1, 0), Receive(good1, 12), Send(kPoll2, 100))
      << QStringList{"A1 good 12ms 0001 1234"};
  QTest::addRow("CRC error")
      << Script(Send(kPoll1, 0), Receive(Bytes("01 03 04 00 01 12 34 00 00"), 12), Expire(200))
      << QStringList{"A1 crc 12ms"};
  // Eight of the nine bytes of a good answer give a length error, not a CRC error.
  QTest::addRow("short")
      << Script(Send(kPoll1, 0), Receive(Crc("01 03 04 00 01 12 34").substr(0, 8), 12), Expire(200))
      << QStringList{"A1 length 12ms"};
  QTest::addRow("one byte") << Script(Send(kPoll1, 0), Receive(Bytes("01"), 5), Expire(200))
                            << QStringList{"A1 length 5ms"};
  // One extra byte after a complete, correct answer is also a length error.
  QTest::addRow("long") << Script(Send(kPoll1, 0), Receive(good1 + Bytes("00"), 12), Expire(200))
                        << QStringList{"A1 length 12ms"};
  // A byte count of 3 cannot hold whole 16-bit registers, so even with a correct CRC the answer is
  // a length error.
  QTest::addRow("odd byte count")
      << Script(Send(kPoll1, 0), Receive(Crc("01 03 03 00 01 12"), 12), Expire(200))
      << QStringList{"A1 length 12ms"};
  // The answer's address differs from the poll's, which gives "address" though the CRC is right.
  QTest::addRow("wrong address")
      << Script(Send(kPoll1, 0), Receive(Crc("07 03 02 00 01"), 12), Expire(200))
      << QStringList{"A1 address 12ms"};
  // Function 0x83 is 0x03 with the Modbus exception bit set. Its code byte 02 is reported as
  // "exception 2".
  QTest::addRow("exception 02")
      << Script(Send(kPoll1, 0), Receive(Crc("01 83 02"), 9), Expire(200)) << QStringList{"A1 exception 2 9ms"};
  QTest::addRow("another function")
      << Script(Send(kPoll1, 0), Receive(Crc("01 04 02 00 01"), 9), Expire(200)) << QStringList{"A1 function 9ms"};
  // A function code different from the poll's is reported as "function", whether or not it is a
  // known Modbus function.
  QTest::addRow("unknown function")
      << Script(Send(kPoll1, 0), Receive(Crc("01 44 02 00 01"), 9), Expire(200)) << QStringList{"A1 function 9ms"};
  QTest::addRow("timeout") << Script(Send(kPoll1, 0), Expire(199), Expire(200)) << QStringList{"A1 timeout -1ms"};
  // The response time is taken at the last byte read, not the first: 3 + 8 = 11 ms.
  QTest::addRow("split across many reads")
      << Script(Send(kPoll1, 0), ByteByByte(good1, 3), Expire(200)) << QStringList{"A1 good 11ms 0001 1234"};
  QTest::addRow("second bank answers with its address byte")
      << Script(Send(kPoll253, 0), Receive(Crc("00 03 02 AB CD"), 7), Expire(200))
      << QStringList{"A253 good 7ms abcd"};
  // good1 arrives after kPoll2 has opened a new wait, and only the second reply counts for A2.
  // A2's 40 ms is 240 - 200, timed from its own send.
  QTest::addRow("late reply after the next poll is not paired with it")
      << Script(Send(kPoll1, 0), Send(kPoll2, 200), Receive(good1, 230), Receive(Crc("02 03 02 00 02"), 240),
                Expire(400))
      << QStringList{"A1 timeout -1ms", "A2 good 40ms 0002"};
  QTest::addRow("late reply alone leaves the next poll without answer")
      << Script(Send(kPoll1, 0), Send(kPoll2, 200), Receive(good1, 230), Expire(400))
      << QStringList{"A1 timeout -1ms", "A2 timeout -1ms"};
  // Bytes read after the deadline at 200 are not added. The four bytes read at 150 are judged
  // alone and give a length error timed at 150.
  QTest::addRow("bytes after the wait's time are no answer")
      << Script(Send(kPoll1, 0), Receive(good1.substr(0, 4), 150), Receive(good1.substr(4), 201), Expire(400))
      << QStringList{"A1 length 150ms"};
  // A send that ParseModulePoll does not accept ends A1's wait as a timeout, and the good1 bytes
  // read at 60 are paired with nothing.
  QTest::addRow("a send that is no poll closes the wait and opens none")
      << Script(Send(kPoll1, 0), Send(Bytes("AB CD"), 50), Receive(good1, 60), Expire(400))
      << QStringList{"A1 timeout -1ms"};
  // A B answer is every byte read within the wait, joined: 05 11 and 22 become one raw answer,
  // timed at the last read.
  QTest::addRow("B, raw bytes")
      << Script(Send(Bytes("EA 05 05 BC"), 0), Receive(Bytes("05 11"), 4), Receive(Bytes("22"), 6), Expire(200))
      << QStringList{"B5 good 6ms raw 05 11 22"};
  QTest::addRow("B, nothing") << Script(Send(Bytes("EA 05 05 BC"), 0), Expire(200))
                              << QStringList{"B5 timeout -1ms raw "};
  // 400 bytes of 0x01 never make a valid answer. The case expects one length error timed at the
  // second read, 6 ms, and nothing more from the Expire.
  QTest::addRow("endless answer")
      << Script(Send(kPoll1, 0), Receive(std::string(200, '\x01'), 5), Receive(std::string(200, '\x01'), 6),
                Expire(200))
      << QStringList{"A1 length 6ms"};
}

void TestAnswerPairing::pairing() {
  QFETCH(std::vector<Step>, steps);
  QFETCH(QStringList, answers);
  const quorvel::ModbusPduRules rules;
  quorvel::AnswerPairing pairing(rules);
  QStringList told;
  // A fresh AnswerPairing per row keeps cases from sharing an open poll.
  for (const Step& step : steps) {
    std::optional<quorvel::ModuleAnswer> answer;
    switch (step.kind) {
      case Step::kSend: answer = pairing.Sent(step.bytes, step.ms, kWait); break;
      case Step::kReceive: answer = pairing.Received(step.bytes, step.ms); break;
      case Step::kExpire: answer = pairing.Expire(step.ms); break;
    }
    if (answer) told << Told(*answer);
  }
  QCOMPARE(told, answers);
}

void TestAnswerPairing::deadlineFollowsTheOpenPoll() {
  const quorvel::ModbusPduRules rules;
  quorvel::AnswerPairing pairing(rules);
  QCOMPARE(pairing.Deadline(), std::nullopt);
  pairing.Sent(kPoll1, 1000, 150);
  // The deadline is the send time plus the wait given to Sent: 1000 + 150.
  QCOMPARE(pairing.Deadline(), std::optional<std::int64_t>(1150));
  pairing.Expire(1150);
  // Expiring at the deadline closes the poll, so no deadline remains.
  QCOMPARE(pairing.Deadline(), std::nullopt);
}

QTEST_APPLESS_MAIN(TestAnswerPairing)
#include "tst_answer_pairing.moc"
