/*
 * Checks RawSender's pacing on a clock the test drives itself. Each row gives a file held in
 * memory that can be made unreadable from an offset, a pause after each character, a pause after
 * each line, how many bytes the line takes at each look, and an optional cancel time. The loop
 * starts the sender at 0, takes output, and records each non-empty group with its time. It then
 * moves the clock by at least 1 ms, or on to the sender's Deadline, but never past the cancel
 * time. At the end it checks the groups, the failure, the final state and the byte count, and on
 * success the bytes themselves.
 */
#include <QtTest>
#include <limits>
#include <string>

#include "memory_file.h"
#include "transfer/raw_sender.h"

using namespace quorvel;
using quorvel::test::MemorySource;

// These declarations let std::string and TransferFailure serve as QTest data columns and be read
// back with QFETCH.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(TransferFailure)

namespace {

// A group of bytes handed out at one time: the bytes (CR and LF as \r and
// \n, others outside ASCII in hex) or, past 16 bytes, their number.
QString Group(const std::string& bytes, std::int64_t ms) {
  QString text;
  // For example, 65537 bytes give "65537B"; groups of 16 bytes or fewer are spelled out byte by
  // byte.
  if (bytes.size() > 16) {
    text = QStringLiteral("%1B").arg(bytes.size());
  } else {
    for (const char c : bytes) {
      // The cast makes bytes from 0x80 up compare as 128..255 and not as negative chars.
      const auto byte = static_cast<unsigned char>(c);
      if (c == '\r') text += QStringLiteral("\\r");
      else if (c == '\n') text += QStringLiteral("\\n");
      else if (byte < 0x20 || byte >= 0x7F) text += QStringLiteral("<%1>").arg(byte, 2, 16, QLatin1Char('0'));
      else text += QLatin1Char(c);
    }
  }
  // The time follows an "@", as in "a\\n@0".
  return text + QStringLiteral("@%1").arg(ms);
}

}  // namespace

class TestRawSender : public QObject {
  Q_OBJECT

 private slots:
  void handsOutOnTime_data();
  void handsOutOnTime();
};

void TestRawSender::handsOutOnTime_data() {
  QTest::addColumn<std::string>("file");
  QTest::addColumn<int>("unreadable_from");  // -1: the whole file reads
  QTest::addColumn<int>("char_pause");
  QTest::addColumn<int>("line_pause");
  QTest::addColumn<int>("line_takes");   // bytes the line takes at each look, 1 ms apart
  QTest::addColumn<int>("cancel_at");    // ms, -1 for none
  QTest::addColumn<QString>("handed");   // the groups handed out, "bytes@ms"
  QTest::addColumn<TransferFailure>("failure");
  // Taking int max bytes per look means the line takes everything the sender offers at once.
  const int all = std::numeric_limits<int>::max();
  const auto done = TransferFailure::kNone;
  QTest::addRow("no pauses: everything at once")
      << std::string("hello\r\nworld") << -1 << 0 << 0 << all << -1 << "hello\\r\\nworld@0" << done;
  // With 5 bytes per look, 1 ms apart: "hello" goes at 0, "\r\nwor" at 1 and "ld" at 2.
  QTest::addRow("no pauses: as much as the line takes")
      << std::string("hello\r\nworld") << -1 << 0 << 0 << 5 << -1 << "hello@0 \\r\\nwor@1 ld@2" << done;
  QTest::addRow("a pause after each character") << std::string("abc") << -1 << 10 << 0 << all << -1
                                                << "a@0 b@10 c@20" << done;
  QTest::addRow("a pause after each line") << std::string("a\nb\nc") << -1 << 0 << 100 << all << -1
                                           << "a\\n@0 b\\n@100 c@200" << done;
  QTest::addRow("CR LF ends a line once") << std::string("a\r\nb") << -1 << 0 << 100 << all << -1
                                          << "a\\r\\n@0 b@100" << done;
  QTest::addRow("a lone CR ends a line") << std::string("a\rb") << -1 << 0 << 100 << all << -1 << "a\\r@0 b@100"
                                         << done;
  // Traced: a@0, b@10, \r@20, and \n@30, since CR LF is one line end. Then c comes at 30 + 10
  // (character pause) + 100 (line pause) = 140.
  QTest::addRow("both pauses add up at a line's end")
      << std::string("ab\r\nc") << -1 << 10 << 100 << all << -1 << "a@0 b@10 \\r@20 \\n@30 c@140" << done;
  QTest::addRow("a GBK character goes whole") << std::string("\xB0\xA1x") << -1 << 10 << 0 << all << -1
                                              << "<b0><a1>@0 x@10" << done;
  // The CR is byte kReadBytes-1 and the LF is byte kReadBytes. Both go in the first group of 65537
  // bytes, and b follows after a single line pause.
  std::string across(RawSender::kReadBytes - 1, 'a');
  across += "\r\nb";
  QTest::addRow("a CR LF across two reads of the file")
      << across << -1 << 0 << 100 << all << -1 << "65537B@0 b@100" << done;
  QTest::addRow("an empty file") << std::string() << -1 << 0 << 0 << all << -1 << "" << TransferFailure::kEmptyFile;
  // From offset 3 on the source fails, so only "a" is handed out before kFileUnreadable.
  QTest::addRow("a file that cannot be read on") << std::string("abcdef") << 3 << 10 << 0 << all << -1 << "a@0"
                                              << TransferFailure::kFileUnreadable;
  // After b@10 the next deadline would be 20. The loop clips it to 15 and cancels there, before c.
  QTest::addRow("a cancel stops it") << std::string("abcdef") << -1 << 10 << 0 << all << 15 << "a@0 b@10"
                                     << TransferFailure::kCancelled;
}

void TestRawSender::handsOutOnTime() {
  QFETCH(std::string, file);
  QFETCH(int, unreadable_from);
  QFETCH(int, char_pause);
  QFETCH(int, line_pause);
  QFETCH(int, line_takes);
  QFETCH(int, cancel_at);
  QFETCH(QString, handed);
  QFETCH(TransferFailure, failure);
  // npos stands for "no unreadable offset", so the whole file reads.
  MemorySource source(file, unreadable_from < 0 ? std::string::npos : std::size_t(unreadable_from));
  RawSender sender(source, file.size(), RawPacing{char_pause, line_pause});
  QStringList groups;
  std::int64_t now = 0;
  sender.Start(now);
  std::string all_handed;
  // The 100000 ms cap ends the loop even if the sender never leaves kRunning.
  while (sender.Status().state == TransferState::kRunning && now < 100000) {
    if (cancel_at >= 0 && now >= cancel_at) {
      sender.Cancel(now);
      break;
    }
    const std::string out = sender.TakeOutput(std::size_t(line_takes), now);
    // Looks that take nothing, such as during a pause, add no group, but the clock still moves on.
    if (!out.empty()) groups << Group(out, now);
    all_handed += out;
    // The line is busy for a millisecond after each look; a pause waits.
    std::int64_t next = std::max(now + 1, sender.Deadline());
    // Clipping lands the clock on cancel_at itself, so the cancel comes before any output due
    // later.
    if (cancel_at >= 0 && now < cancel_at && next > cancel_at) next = cancel_at;
    now = next;
  }
  QCOMPARE(groups.join(QLatin1Char(' ')), handed);
  QCOMPARE(sender.Status().failure, failure);
  QCOMPARE(sender.Status().state, failure == TransferFailure::kNone ? TransferState::kDone : TransferState::kFailed);
  // The reported byte count must equal what was actually taken, on failure as well.
  QCOMPARE(sender.Status().bytes, std::uint64_t(all_handed.size()));
  if (failure == TransferFailure::kNone) QCOMPARE(all_handed, file);
}

QTEST_APPLESS_MAIN(TestRawSender)
#include "tst_raw_sender.moc"
