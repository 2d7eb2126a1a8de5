/*
 * Drives a BlockReceiver against a scripted sender and checks every byte it answers with. Each
 * row's script goes to RunScript, which is given ScriptedSender::Do for the sender tokens
 * documented above that class; Do encodes blocks and feeds them straight into the receiver on the
 * test's clock, which the script and ScriptedSender share by reference. The receiver's output is
 * read back through OutputReader as tokens such as C, ACK, NAK and CAN*8, and ScriptedSender also
 * reads those tokens to choose checksum or CRC. After the script, the answers, the final status, a
 * cleared deadline and every file the MemorySink got are compared with the row.
 */
#include <QtTest>
#include <string>

#include "memory_file.h"
#include "transfer/block_receiver.h"
#include "transfer_script.h"

using namespace quorvel;
using quorvel::test::FileBytes;
using quorvel::test::MemorySink;
using quorvel::test::OutputReader;
using quorvel::test::RunScript;

Q_DECLARE_METATYPE(TransferFailure)

namespace {

// `token` `n` times, space-separated.
QString Times(const char* token, int n) {
  QStringList tokens;
  for (int i = 0; i < n; ++i) tokens << QString::fromLatin1(token);
  return tokens.join(QLatin1Char(' '));
}

// The sending side of a receiver test. Its tokens (besides those of
// RunScript):
//   S, L      the next 128-byte or 1K block of the file
//   again     the last block once more
//   damaged   the next block with a byte flipped (nothing advances)
//   bad       the same, then the line stays quiet for the receiver's wait
//   cut       the first half of the next block
//   skip      a block numbered two past the next
//   info      YMODEM's block 0 with `name` and the file's size; the file
//             and the numbers start again
//   end       the empty block 0
//   opened, refused   the sink's late answer to an Open
class ScriptedSender {
 public:
  // Keeps references to the receiver, the reader and the clock, which must outlive it; through
  // now_, the wait of a bad token moves the same clock the script uses.
  ScriptedSender(std::string file, std::string name, BlockReceiver& receiver, OutputReader& output,
                 std::int64_t& now)
      : file_(std::move(file)), name_(std::move(name)), receiver_(receiver), output_(output), now_(now) {}

  // Returns true when the token was one of the sender tokens handled here, and false for anything
  // else.
  bool Do(const QString& token) {
    if (token == QLatin1String("S") || token == QLatin1String("L")) {
      const std::size_t size = token == QLatin1String("S") ? kShortBlock : kLongBlock;
      // Block numbers count from 1 after construction or after info. Past the file's end the data
      // view is clamped to empty instead of throwing, and the encoder is still told the full block
      // size; the 200-byte row shows such a file arriving as 256 bytes.
      last_ = EncodeBlock(++number_, std::string_view(file_).substr(std::min(pos_, file_.size()), size), size, Check());
      // pos_ moves by the whole block even past the end, which the std::min above absorbs.
      pos_ += size;
      receiver_.Feed(last_, now_);
    } else if (token == QLatin1String("again")) {
      // Feeds the very bytes of the last S or L; before any of them, last_ is empty.
      receiver_.Feed(last_, now_);
    } else if (token == QLatin1String("damaged") || token == QLatin1String("bad")) {
      // Uses the next number and the unmoved pos_ without changing either, so a following S sends
      // the intact version of the same block. This is always a short block, whatever size the
      // row's other blocks have.
      std::string block = EncodeBlock(number_ + 1, std::string_view(file_).substr(pos_), kShortBlock, Check());
      // Byte 40 is inside the data of a short block, past its three header bytes.
      block[40] = static_cast<char>(block[40] ^ 0x01);
      receiver_.Feed(block, now_);
      if (token == QLatin1String("bad")) {
        // For bad, the receiver's whole quiet wait passes at once, so each bad block is judged
        // before the next token; eleven of them give the ten NAKs and the CANs of their row.
        now_ += BlockReceiver::kQuietMs;
        receiver_.Tick(now_);
      }
    } else if (token == QLatin1String("cut")) {
      const std::string block = EncodeBlock(number_ + 1, std::string_view(file_).substr(pos_), kShortBlock, Check());
      // Only the first 60 bytes of the block arrive; the row expects the NAK after a second
      // without the rest.
      receiver_.Feed(std::string_view(block).substr(0, 60), now_);
    } else if (token == QLatin1String("skip")) {
      // Numbered two past the last block and filled with the file's first bytes; its row ends in
      // kOutOfSync.
      receiver_.Feed(EncodeBlock(number_ + 2, file_, kShortBlock, Check()), now_);
    } else if (token == QLatin1String("info")) {
      // Resetting the number and position lets a second info in a batch send the same file again
      // from block 1 and byte 0. Block 0 is passed '\0' as its filler.
      number_ = 0;
      pos_ = 0;
      receiver_.Feed(EncodeBlock(0, YmodemFileInfo(name_, file_.size()), kShortBlock, Check(), '\0'), now_);
    } else if (token == QLatin1String("end")) {
      // Block 0 with no data marks the end of the batch.
      receiver_.Feed(EncodeBlock(0, {}, kShortBlock, Check(), '\0'), now_);
    } else if (token == QLatin1String("opened") || token == QLatin1String("refused")) {
      // Delivers the sink's deferred answer to an Open made while the sink's open_result is
      // kLater.
      receiver_.Opened(token == QLatin1String("opened") ? SinkResult::kOk : SinkResult::kRefused, now_);
    } else {
      return false;
    }
    return true;
  }

 private:
  // The check the receiver asked for with its last start byte.
  BlockCheck Check() {
    // Decided on the first block and cached after that: if the receiver's output so far ends in
    // NAK, the blocks use checksums, otherwise CRC-16. In the row with three unanswered C's, the
    // output reads C C C NAK when the first block is built, so checksums are chosen, and later
    // answers no longer change that.
    if (!check_) {
      const QStringList said = output_.Tokens().split(QLatin1Char(' '));
      check_ = !said.isEmpty() && said.back() == QLatin1String("NAK") ? BlockCheck::kChecksum : BlockCheck::kCrc16;
    }
    return *check_;
  }

  std::string file_;
  std::string name_;
  BlockReceiver& receiver_;
  OutputReader& output_;
  std::int64_t& now_;
  // Empty until Check first runs.
  std::optional<BlockCheck> check_;
  std::string last_;
  // Number of the last block sent by S or L; damaged, bad, cut and skip take their numbers from it
  // without changing it.
  std::uint32_t number_ = 0;
  std::size_t pos_ = 0;
};

}  // namespace

class TestBlockReceiver : public QObject {
  Q_OBJECT

 private slots:
  void answersTheSender_data();
  void answersTheSender();
};

// Each row gives the receiver's options, the sink's behaviour, the sender's script, and the
// expected answers, failure and files. XMODEM gives files no name, so their entries start with a
// colon.
void TestBlockReceiver::answersTheSender_data() {
  QTest::addColumn<bool>("batch");
  QTest::addColumn<bool>("crc");
  QTest::addColumn<bool>("open_later");
  QTest::addColumn<int>("failing_write");  // 0: none
  QTest::addColumn<int>("size");
  QTest::addColumn<QString>("name");       // in block 0
  QTest::addColumn<QString>("sender");
  QTest::addColumn<QString>("answered");
  QTest::addColumn<TransferFailure>("failure");  // kNone: done
  QTest::addColumn<QString>("files");      // "name:bytes:complete" of each file the sink got
  const auto done = TransferFailure::kNone;
  const QString fw = QStringLiteral("fw.bin");

  // XMODEM
  QTest::addRow("two blocks, the first EOT refused, the second accepted")
      << false << true << false << 0 << 256 << fw << "S S EOT EOT" << "C ACK ACK NAK ACK" << done << ":256:1";
  // 200 bytes arrive as 256: the second block's last 56 bytes are the 0x1A filler, which XMODEM
  // cannot tell apart from data.
  QTest::addRow("the 0x1A that fill the last block are kept")
      << false << true << false << 0 << 200 << fw << "S S EOT EOT" << "C ACK ACK NAK ACK" << done << ":256:1";
  QTest::addRow("checksums from the start") << false << false << false << 0 << 128 << fw << "S EOT EOT"
                                            << "NAK ACK NAK ACK" << done << ":128:1";
  // The row spaces the three C's 3000 ms apart; when no block follows the third, the receiver
  // falls back to NAK, and ScriptedSender's Check then picks checksums.
  QTest::addRow("three C unanswered, then checksums")
      << false << true << false << 0 << 128 << fw << "+2999 +1 +3000 +3000 S EOT EOT" << "C C C NAK ACK NAK ACK"
      << done << ":128:1";
  QTest::addRow("1K blocks") << false << true << false << 0 << 2048 << fw << "L L EOT EOT" << "C ACK ACK NAK ACK"
                             << done << ":2048:1";
  QTest::addRow("noise between blocks is ignored")
      << false << true << false << 0 << 256 << fw << "S noise S EOT EOT" << "C ACK ACK NAK ACK" << done << ":256:1";
  // The NAK for the damaged block comes only once the 199 + 1 ms after it have passed without
  // bytes.
  QTest::addRow("a damaged block is refused once the line is quiet")
      << false << true << false << 0 << 256 << fw << "S damaged +199 +1 S EOT EOT" << "C ACK NAK ACK NAK ACK" << done
      << ":256:1";
  // 60 bytes of a block, then 999 + 1 ms of silence before the NAK.
  QTest::addRow("a block cut short is refused after a second")
      << false << true << false << 0 << 256 << fw << "S cut +999 +1 S EOT EOT" << "C ACK NAK ACK NAK ACK" << done
      << ":256:1";
  QTest::addRow("a block sent again is acknowledged, not written twice")
      << false << true << false << 0 << 256 << fw << "S again S EOT EOT" << "C ACK ACK ACK NAK ACK" << done
      << ":256:1";
  QTest::addRow("no block for 10 s asks again") << false << true << false << 0 << 256 << fw
                                                << "S +9999 +1 S EOT EOT" << "C ACK NAK ACK NAK ACK" << done
                                                << ":256:1";
  // Eleven silences of 10 s: ten NAKs, then the CANs; the one good block stays in the sink, marked
  // not complete.
  QTest::addRow("eleven silences end it") << false << true << false << 0 << 256 << fw << "S +10000*11"
                                          << "C ACK " + Times("NAK", 10) + " CAN*8" << TransferFailure::kTimeout
                                          << ":128:0";
  QTest::addRow("eleven damaged blocks use up the tries")
      << false << true << false << 0 << 256 << fw << "S bad*11" << "C ACK " + Times("NAK", 10) + " CAN*8"
      << TransferFailure::kRetriesUsedUp << ":128:0";
  // Twenty waits of 3000 ms: three C's, then seventeen NAKs asking for checksums, then CANs; no
  // file is opened.
  QTest::addRow("a sender that never starts: a minute of start bytes")
      << false << true << false << 0 << 256 << fw << "+3000*20" << "C C C " + Times("NAK", 17) + " CAN*8"
      << TransferFailure::kNoStart << "";
  QTest::addRow("CAN CAN from the sender") << false << true << false << 0 << 256 << fw << "S CAN CAN" << "C ACK"
                                           << TransferFailure::kPeerCancelled << ":128:0";
  QTest::addRow("a block number that jumps") << false << true << false << 0 << 512 << fw << "S skip"
                                             << "C ACK CAN*8" << TransferFailure::kOutOfSync << ":128:0";
  QTest::addRow("the user cancels") << false << true << false << 0 << 256 << fw << "S cancel" << "C ACK CAN*8"
                                    << TransferFailure::kCancelled << ":128:0";
  // With failing_write at 2, the first block is written and the second block's write fails, which
  // ends the transfer as kDiskFull.
  QTest::addRow("the disk fills") << false << true << false << 2 << 256 << fw << "S S" << "C ACK CAN*8"
                                  << TransferFailure::kDiskFull << ":128:0";

  // YMODEM
  QTest::addRow("YMODEM: exactly the size block 0 gave")
      << true << true << false << 0 << 300 << fw << "info L EOT EOT end" << "C ACK C ACK NAK ACK C ACK" << done
      << "fw.bin:300:1";
  QTest::addRow("YMODEM: a path is reduced to its name")
      << true << true << false << 0 << 300 << "../../x/fw.bin" << "info L EOT EOT end"
      << "C ACK C ACK NAK ACK C ACK" << done << "fw.bin:300:1";
  QTest::addRow("YMODEM: two files in a batch")
      << true << true << false << 0 << 300 << fw << "info L EOT EOT info L EOT EOT end"
      << "C ACK C ACK NAK ACK C ACK C ACK NAK ACK C ACK" << done << "fw.bin:300:1 fw.bin:300:1";
  QTest::addRow("YMODEM: block 0 again (its answer was lost)")
      << true << true << false << 0 << 300 << fw << "info info L EOT EOT end" << "C ACK C ACK C ACK NAK ACK C ACK"
      << done << "fw.bin:300:1";
  // With a size of 0, the first answer after block 0's C is the NAK for an EOT; no data block is
  // ever sent.
  QTest::addRow("YMODEM: an empty file") << true << true << false << 0 << 0 << fw << "info EOT EOT end"
                                         << "C ACK C NAK ACK C ACK" << done << "fw.bin:0:1";
  // Ten more C's go out for the end of the batch that never comes, yet the transfer ends done with
  // the file complete.
  QTest::addRow("YMODEM: the batch's end never comes, the file stands")
      << true << true << false << 0 << 300 << fw << "info L EOT EOT +10000*11"
      << "C ACK C ACK NAK ACK C " + Times("C", 10) << done << "fw.bin:300:1";
  // The answers are the same as in the plain YMODEM row: the repeated block 0 sent while the
  // sink's answer was pending, and the late yes, add none.
  QTest::addRow("YMODEM: the sink answers later, yes")
      << true << true << true << 0 << 300 << fw << "info info opened L EOT EOT end" << "C ACK C ACK NAK ACK C ACK"
      << done << "fw.bin:300:1";
  // A late no ends the transfer with CANs only; the sink keeps an opened entry with no bytes.
  QTest::addRow("YMODEM: the sink answers later, no")
      << true << true << true << 0 << 300 << fw << "info refused" << "C CAN*8" << TransferFailure::kRefused
      << "fw.bin:0:0";
  // Only the first C goes out; a cancel from the sender gets no CANs back.
  QTest::addRow("YMODEM: the sender cancels while the answer is awaited")
      << true << true << true << 0 << 300 << fw << "info CAN CAN" << "C" << TransferFailure::kPeerCancelled
      << "fw.bin:0:0";
}

void TestBlockReceiver::answersTheSender() {
  QFETCH(bool, batch);
  QFETCH(bool, crc);
  QFETCH(bool, open_later);
  QFETCH(int, failing_write);
  QFETCH(int, size);
  QFETCH(QString, name);
  QFETCH(QString, sender);
  QFETCH(QString, answered);
  QFETCH(TransferFailure, failure);
  QFETCH(QString, files);
  const std::string file = FileBytes(std::size_t(size));
  MemorySink sink;
  // kLater makes the sink's answer to Open come later, through the opened or refused tokens.
  if (open_later) sink.open_result = SinkResult::kLater;
  sink.failing_write = std::size_t(failing_write);
  BlockReceiveOptions options;
  options.batch = batch;
  options.crc = crc;
  BlockReceiver receiver(options, sink);
  OutputReader output(BlockCheck::kCrc16);
  std::int64_t now = 1000;
  ScriptedSender scripted(file, name.toStdString(), receiver, output, now);
  receiver.Start(now);
  // QVERIFY fails the row when RunScript returns false; Do handles the sender's own tokens.
  QVERIFY(RunScript(receiver, sender, output, now, [&](const QString& token) { return scripted.Do(token); }));

  QCOMPARE(output.Tokens(), answered);
  const TransferStatus status = receiver.Status();
  QCOMPARE(status.failure, failure);
  // Any failure must leave the receiver in kFailed, and no failure must leave it in kDone.
  QCOMPARE(status.state, failure == TransferFailure::kNone ? TransferState::kDone : TransferState::kFailed);
  // An ended receiver keeps no deadline.
  QCOMPARE(receiver.Deadline(), kNoDeadline);
  QStringList got;
  for (const MemorySink::File& received : sink.files) {
    got << QStringLiteral("%1:%2:%3")
               .arg(QString::fromStdString(received.name))
               .arg(received.bytes.size())
               .arg(received.complete ? 1 : 0);
    // Every file opened is closed, except one whose late open was never
    // confirmed.
    QVERIFY(received.closed || failure == TransferFailure::kNone || open_later);
    // What was written is the file, then the 0x1A that filled its last block.
    std::string expected = file.substr(0, std::min(file.size(), received.bytes.size()));
    expected.resize(received.bytes.size(), kSub);
    QCOMPARE(received.bytes, expected);
  }
  // Rows that expect no file compare against an empty string, which is what an empty list joins
  // to.
  QCOMPARE(got.join(QLatin1Char(' ')), files);
}

QTEST_APPLESS_MAIN(TestBlockReceiver)
#include "tst_block_receiver.moc"
