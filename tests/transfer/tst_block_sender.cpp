/*
 * Drives a BlockSender against a scripted receiver, and separately checks how long it waits before
 * it answers. In answersTheReceiver, each row lists the receiver's answers for RunScript, with
 * commas joining bytes that arrive in one read. OutputReader turns what the sender writes into
 * tokens: b for a 128-byte block, B for a 1K block, a trailing s for a checksum, each with its
 * block number, plus EOT and CAN*8. The test compares those tokens, the final status and a cleared
 * deadline, and for a finished transfer it also checks the data and YMODEM's block 0.
 */
#include <QtTest>
#include <string>

#include "memory_file.h"
#include "transfer/block_sender.h"
#include "transfer_script.h"

using namespace quorvel;
using quorvel::test::FileBytes;
using quorvel::test::MemorySource;
using quorvel::test::OutputReader;
using quorvel::test::RunScript;

Q_DECLARE_METATYPE(TransferFailure)

namespace {

enum class Protocol { kXmodem, kXmodem1k, kYmodem };

// XMODEM gets 128-byte blocks and the others 1K; only YMODEM is batch, and its block 0 carries the
// name and size.
BlockSendOptions OptionsFor(Protocol protocol, std::uint64_t size) {
  BlockSendOptions options;
  options.batch = protocol == Protocol::kYmodem;
  options.block_size = protocol == Protocol::kXmodem ? kShortBlock : kLongBlock;
  options.name = "fw.bin";
  options.size = size;
  return options;
}

}  // namespace

Q_DECLARE_METATYPE(Protocol)

class TestBlockSender : public QObject {
  Q_OBJECT

 private slots:
  void answersTheReceiver_data();
  void answersTheReceiver();
  void waitsBeforeItAnswers();
};

void TestBlockSender::answersTheReceiver_data() {
  QTest::addColumn<Protocol>("protocol");
  QTest::addColumn<int>("size");
  QTest::addColumn<int>("unreadable_from");  // -1: the whole file reads
  QTest::addColumn<QString>("receiver");
  QTest::addColumn<QString>("sent");
  QTest::addColumn<TransferFailure>("failure");  // kNone: done
  const auto X = Protocol::kXmodem;
  const auto X1k = Protocol::kXmodem1k;
  const auto Y = Protocol::kYmodem;
  const auto done = TransferFailure::kNone;

  QTest::addRow("XMODEM with CRC: three blocks, EOT")
      << X << 300 << -1 << "C ACK ACK ACK ACK" << "b1 b2 b3 EOT" << done;
  QTest::addRow("XMODEM with checksums when the receiver starts with NAK")
      << X << 300 << -1 << "NAK ACK ACK ACK ACK" << "b1s b2s b3s EOT" << done;
  // 1100 = 1024 + 76, and 76 fits a short block.
  QTest::addRow("1K blocks: a last part of 128 bytes or less in a short block")
      << X1k << 1100 << -1 << "C ACK ACK ACK" << "B1 b2 EOT" << done;
  // 1500 = 1024 + 476, which is too much for a short block.
  QTest::addRow("1K blocks: a longer last part in a filled 1K block")
      << X1k << 1500 << -1 << "C ACK ACK ACK" << "B1 B2 EOT" << done;
  QTest::addRow("noise before the start byte is ignored")
      << X << 100 << -1 << "noise C ACK ACK" << "b1 EOT" << done;
  // Three start bytes in one read start the transfer once: one b1, not three.
  QTest::addRow("start bytes queued together start once")
      << X << 100 << -1 << "C,C,C ACK ACK" << "b1 EOT" << done;
  QTest::addRow("NAK sends the block again") << X << 100 << -1 << "C NAK ACK ACK" << "b1 b1 EOT" << done;
  QTest::addRow("C while a block waits counts as NAK") << X << 100 << -1 << "C C ACK ACK" << "b1 b1 EOT" << done;
  QTest::addRow("several NAKs in one read send the block once")
      << X << 100 << -1 << "C NAK,NAK,NAK ACK ACK" << "b1 b1 EOT" << done;
  // 14999 ms pass without a resend; the last 1 ms reaches the 15 s wait, and b1 goes again.
  QTest::addRow("no answer for 15 s sends the block again")
      << X << 100 << -1 << "C +14999 +1 ACK ACK" << "b1 b1 EOT" << done;
  QTest::addRow("a refused EOT goes again") << X << 100 << -1 << "C ACK NAK ACK" << "b1 EOT EOT" << done;
  // Ten NAKs give ten sends of b1 in all; the tenth refusal ends the transfer with CANs instead of
  // an eleventh send.
  QTest::addRow("a NAK storm: the tenth refusal ends it")
      << X << 100 << -1 << "C NAK*10" << "b1 b1 b1 b1 b1 b1 b1 b1 b1 b1 CAN*8" << TransferFailure::kRetriesUsedUp;
  QTest::addRow("silence at every try: no answer in time")
      << X << 100 << -1 << "C +15000*10" << "b1 b1 b1 b1 b1 b1 b1 b1 b1 b1 CAN*8" << TransferFailure::kTimeout;
  // Noise alone never starts the sender; a minute after Start it gives up, having sent nothing but
  // CANs.
  QTest::addRow("a receiver that never starts: a minute, then CANs")
      << X << 100 << -1 << "noise +59999 +1" << "CAN*8" << TransferFailure::kNoStart;
  // The peer has already stopped, so its two CANs get no CANs back.
  QTest::addRow("CAN CAN from the receiver ends it without CANs")
      << X << 300 << -1 << "C ACK CAN CAN" << "b1 b2" << TransferFailure::kPeerCancelled;
  QTest::addRow("CAN CAN in one read") << X << 300 << -1 << "C CAN,CAN" << "b1" << TransferFailure::kPeerCancelled;
  // A lone CAN followed by ACK is ignored, and the transfer finishes.
  QTest::addRow("a single CAN is noise") << X << 100 << -1 << "C CAN ACK ACK" << "b1 EOT" << done;
  QTest::addRow("the user cancels") << X << 300 << -1 << "C ACK cancel" << "b1 b2 CAN*8" << TransferFailure::kCancelled;
  QTest::addRow("XMODEM sends no empty file") << X << 0 << -1 << "C" << "" << TransferFailure::kEmptyFile;
  // The source fails from byte 128: block 1 reads and is acknowledged, then the read for block 2
  // fails.
  QTest::addRow("a file that cannot be read on") << X << 300 << 128 << "C ACK" << "b1 CAN*8"
                                                 << TransferFailure::kFileUnreadable;
  // The receiver's ACK and C for block 0 arrive in one read; block 0 is short, and the 300 bytes
  // fit in one 1K block.
  QTest::addRow("YMODEM: block 0, the data, EOT, the empty block 0")
      << Y << 300 << -1 << "C ACK,C ACK ACK C ACK" << "b0 B1 EOT b0" << done;
  QTest::addRow("YMODEM: the answer and the C in separate reads")
      << Y << 300 << -1 << "C ACK C ACK ACK C ACK" << "b0 B1 EOT b0" << done;
  QTest::addRow("YMODEM: block 0 refused once") << Y << 100 << -1 << "C NAK ACK,C ACK ACK C ACK"
                                                << "b0 b0 b1 EOT b0" << done;
  QTest::addRow("YMODEM: an empty file is a name and a size of 0")
      << Y << 0 << -1 << "C ACK,C ACK C ACK" << "b0 EOT b0" << done;
  // The empty block 0 goes out three times without an answer, and the transfer still ends done.
  QTest::addRow("YMODEM: the batch's end unanswered still completes the file")
      << Y << 100 << -1 << "C ACK,C ACK ACK C +3000*3" << "b0 b1 EOT b0 b0 b0" << done;
  QTest::addRow("YMODEM: no C for the batch's end, the file stands")
      << Y << 100 << -1 << "C ACK,C ACK ACK +3000*3" << "b0 b1 EOT" << done;
  // EOT is sent three times without an answer and still counts as done, because all the data was
  // acknowledged.
  QTest::addRow("an EOT never answered: every block was acknowledged")
      << X << 100 << -1 << "C ACK +3000*3" << "b1 EOT EOT EOT" << done;
  // Three NAKs of EOT use up its tries, unlike the silent row above.
  QTest::addRow("an EOT refused at every try") << X << 100 << -1 << "C ACK NAK NAK NAK" << "b1 EOT EOT EOT CAN*8"
                                               << TransferFailure::kRetriesUsedUp;
  QTest::addRow("YMODEM: no C after block 0 within ten waits")
      << Y << 100 << -1 << "C ACK +15000*10" << "b0 CAN*8" << TransferFailure::kTimeout;
}

void TestBlockSender::answersTheReceiver() {
  QFETCH(Protocol, protocol);
  QFETCH(int, size);
  QFETCH(int, unreadable_from);
  QFETCH(QString, receiver);
  QFETCH(QString, sent);
  QFETCH(TransferFailure, failure);
  const std::string file = FileBytes(std::size_t(size));
  // npos makes every byte readable.
  MemorySource source(file, unreadable_from < 0 ? std::string::npos : std::size_t(unreadable_from));
  BlockSender sender(OptionsFor(protocol, file.size()), source);
  // The reader is told to expect checksums only when the script's first answer is NAK, which
  // matches the sender's choice.
  const BlockCheck check = receiver.startsWith(QLatin1String("NAK")) ? BlockCheck::kChecksum : BlockCheck::kCrc16;
  OutputReader output(check);
  std::int64_t now = 1000;
  sender.Start(now);
  QVERIFY(RunScript(sender, receiver, output, now));

  QCOMPARE(output.Tokens(), sent);
  const TransferStatus status = sender.Status();
  QCOMPARE(status.failure, failure);
  QCOMPARE(status.state, failure == TransferFailure::kNone ? TransferState::kDone : TransferState::kFailed);
  QCOMPARE(sender.Deadline(), kNoDeadline);
  // Failed rows end here; their data is not checked.
  if (failure != TransferFailure::kNone) return;
  // status.bytes counts the file's bytes, without the filler.
  QCOMPARE(status.bytes, std::uint64_t(size));
  // The data as sent, the last block filled with 0x1A.
  const std::string data = output.Data();
  QVERIFY(data.size() >= file.size());
  QCOMPARE(data.substr(0, file.size()), file);
  QCOMPARE(data.substr(file.size()), std::string(data.size() - file.size(), kSub));
  if (protocol == Protocol::kYmodem) {
    // The first block sent is YMODEM's block 0, parsed back into the name and size.
    const YmodemFile info = ParseYmodemFileInfo(output.blocks.front().data);
    QCOMPARE(info.name, std::string("fw.bin"));
    QCOMPARE(info.size, std::optional<std::uint64_t>(size));
    // When the end of the batch went out, the last block is 128 zero bytes.
    if (sent.endsWith(QLatin1String(" b0"))) QCOMPARE(output.blocks.back().data, std::string(kShortBlock, '\0'));
  }
}

// A receiver that clears its input right after it asks must not lose the
// block that answers: the answer to a start byte, and a block sent again,
// wait a moment; after ACK the next block goes at once until a block has
// had to go again.
void TestBlockSender::waitsBeforeItAnswers() {
  // Each step feeds one answer at now. With a wait, nothing may come out yet, the deadline must
  // fall exactly at now + wait, and a tick 1 ms early must still yield nothing.
  MemorySource source(FileBytes(128 * 5));
  BlockSender sender(OptionsFor(Protocol::kXmodem, 128 * 5), source);
  const auto all = std::numeric_limits<std::size_t>::max();
  sender.Start(0);
  const struct {
    char answer;
    std::int64_t wait;
  } steps[] = {
      {kCrcStart, BlockSender::kTurnaroundMs},  // block 1
      {kAck, 0},                                 // block 2, at once
      {kNak, BlockSender::kTurnaroundMs},        // block 2 again
      {kAck, BlockSender::kTurnaroundMs},        // block 3: every block waits now
  };
  std::int64_t now = 100;
  for (const auto& step : steps) {
    sender.Feed(std::string(1, step.answer), now);
    if (step.wait > 0) {
      QCOMPARE(sender.TakeOutput(all, now), std::string());
      QCOMPARE(sender.Deadline(), now + step.wait);
      sender.Tick(now + step.wait - 1);
      QCOMPARE(sender.TakeOutput(all, now), std::string());
      now += step.wait;
      sender.Tick(now);
    }
    // 3 + 128 + 2 bytes: the header, one short block's data, and the two CRC bytes that the C
    // start asked for.
    QCOMPARE(sender.TakeOutput(all, now).size(), std::size_t(3 + 128 + 2));
    now += 10;
  }
}

QTEST_APPLESS_MAIN(TestBlockSender)
#include "tst_block_sender.moc"
