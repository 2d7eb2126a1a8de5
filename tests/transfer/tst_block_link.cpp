// The sender and the receiver of this program against each other, on a
// clock of the test's own, through a line that damages or loses what the
// test says.

#include <QtTest>
#include <algorithm>
#include <limits>
#include <string>

#include "memory_file.h"
#include "transfer/block_receiver.h"
#include "transfer/block_sender.h"

using namespace quorvel;
using quorvel::test::FileBytes;
using quorvel::test::MemorySink;
using quorvel::test::MemorySource;

namespace {

// The rows map each protocol to the options below: kXmodem uses kShortBlock without batch,
// kXmodem1k uses kLongBlock without batch, and kYmodem uses kLongBlock with batch on both sides.
enum class Protocol { kXmodem, kXmodem1k, kYmodem };
enum class Fault {
  kNone,
  kDamageEvery50thBlock,  // a byte of each 50th block flipped
  kLoseEvery30thBlock,    // each 30th block never arrives
  kLoseEvery20thAnswer,   // each 20th answer of the receiver never arrives
  kNoiseBeforeBlocks,     // a stray byte before each block
};

}  // namespace

Q_DECLARE_METATYPE(Protocol)
Q_DECLARE_METATYPE(Fault)

class TestBlockLink : public QObject {
  Q_OBJECT

 private slots:
  void fileArrivesWhole_data();
  void fileArrivesWhole();
};

void TestBlockLink::fileArrivesWhole_data() {
  QTest::addColumn<Protocol>("protocol");
  QTest::addColumn<int>("size");
  QTest::addColumn<Fault>("fault");
  // 200077 is 1563 short blocks plus 13 bytes, and 195 long blocks plus 397 bytes, so the last
  // block of every protocol is only partly filled.
  const int odd_size = 200000 + 77;
  QTest::addRow("XMODEM") << Protocol::kXmodem << odd_size << Fault::kNone;
  QTest::addRow("XMODEM-1K") << Protocol::kXmodem1k << odd_size << Fault::kNone;
  QTest::addRow("YMODEM") << Protocol::kYmodem << odd_size << Fault::kNone;
  QTest::addRow("YMODEM, a size of whole blocks") << Protocol::kYmodem << 1024 * 200 << Fault::kNone;
  QTest::addRow("YMODEM, an empty file") << Protocol::kYmodem << 0 << Fault::kNone;
  QTest::addRow("XMODEM, damaged blocks") << Protocol::kXmodem << odd_size << Fault::kDamageEvery50thBlock;
  QTest::addRow("XMODEM-1K, damaged blocks") << Protocol::kXmodem1k << odd_size << Fault::kDamageEvery50thBlock;
  QTest::addRow("YMODEM, damaged blocks") << Protocol::kYmodem << odd_size << Fault::kDamageEvery50thBlock;
  QTest::addRow("XMODEM-1K, lost blocks") << Protocol::kXmodem1k << odd_size << Fault::kLoseEvery30thBlock;
  QTest::addRow("YMODEM, lost blocks") << Protocol::kYmodem << odd_size << Fault::kLoseEvery30thBlock;
  QTest::addRow("XMODEM-1K, lost answers") << Protocol::kXmodem1k << odd_size << Fault::kLoseEvery20thAnswer;
  QTest::addRow("YMODEM, lost answers") << Protocol::kYmodem << odd_size << Fault::kLoseEvery20thAnswer;
  QTest::addRow("YMODEM, noise before blocks") << Protocol::kYmodem << odd_size << Fault::kNoiseBeforeBlocks;
}

void TestBlockLink::fileArrivesWhole() {
  QFETCH(Protocol, protocol);
  QFETCH(int, size);
  QFETCH(Fault, fault);
  const std::string file = FileBytes(std::size_t(size), 3);
  MemorySource source(file);
  MemorySink sink;
  BlockSendOptions send_options;
  send_options.batch = protocol == Protocol::kYmodem;
  send_options.block_size = protocol == Protocol::kXmodem ? kShortBlock : kLongBlock;
  send_options.name = "data.bin";
  send_options.size = file.size();
  BlockSender sender(send_options, source);
  BlockReceiveOptions receive_options;
  receive_options.batch = protocol == Protocol::kYmodem;
  BlockReceiver receiver(receive_options, sink);

  std::int64_t now = 0;
  sender.Start(now);
  receiver.Start(now);
  int blocks = 0;
  int answers = 0;
  // The largest size_t as TakeOutput's limit takes everything a machine has queued, in one piece.
  const auto all = std::numeric_limits<std::size_t>::max();
  auto running = [](const TransferMachine& m) { return m.Status().state == TransferState::kRunning; };
  // Each round moves what is due, or lets time pass to the next deadline.
  for (int round = 0; round < 1000000 && (running(sender) || running(receiver)); ++round) {
    // Both outputs are taken before either is fed, so neither side sees the other's answer within
    // the same round.
    std::string to_receiver = sender.TakeOutput(all, now);
    std::string to_sender = receiver.TakeOutput(all, now);
    // Only a piece that starts with SOH or STX counts as a block, so resent blocks count too,
    // while answers, EOT and CANs never do.
    if (!to_receiver.empty() && (to_receiver[0] == kSoh || to_receiver[0] == kStx)) {
      ++blocks;
      // Byte 70 lies past the three header bytes, inside the data of either block size, so the
      // block's check no longer matches its data.
      if (fault == Fault::kDamageEvery50thBlock && blocks % 50 == 0) to_receiver[70] ^= 0x20;
      // The cleared block never reaches the receiver; only the machines' deadlines can bring it
      // back.
      if (fault == Fault::kLoseEvery30thBlock && blocks % 30 == 0) to_receiver.clear();
      if (fault == Fault::kNoiseBeforeBlocks) to_receiver.insert(0, 1, '\x55');
    }
    // The order of the && matters: answers is counted only under kLoseEvery20thAnswer and only for
    // non-empty output, so exactly the 20th, 40th and later answers are dropped.
    if (!to_sender.empty() && fault == Fault::kLoseEvery20thAnswer && ++answers % 20 == 0) to_sender.clear();
    if (!to_receiver.empty()) receiver.Feed(to_receiver, now);
    if (!to_sender.empty()) sender.Feed(to_sender, now);
    // With nothing moving, the clock jumps to the nearer deadline instead of waiting; with no
    // deadline on either side the loop stops, and the checks below judge what was reached.
    if (to_receiver.empty() && to_sender.empty()) {
      const std::int64_t next = std::min(sender.Deadline(), receiver.Deadline());
      if (next == kNoDeadline) break;
      // std::max keeps the clock from going back when a deadline already lies in the past.
      now = std::max(now, next);
      sender.Tick(now);
      receiver.Tick(now);
    }
  }

  QCOMPARE(sender.Status().failure, TransferFailure::kNone);
  QCOMPARE(receiver.Status().failure, TransferFailure::kNone);
  QCOMPARE(sender.Status().state, TransferState::kDone);
  QCOMPARE(receiver.Status().state, TransferState::kDone);
  QCOMPARE(sink.files.size(), std::size_t(1));
  QVERIFY(sink.files[0].complete);
  // YMODEM's block 0 carries the size, so the receiver can drop the filler, and the bytes must
  // match exactly.
  if (protocol == Protocol::kYmodem) {
    QCOMPARE(sink.files[0].name, std::string("data.bin"));
    QCOMPARE(sink.files[0].size, std::optional<std::uint64_t>(file.size()));
    QCOMPARE(sink.files[0].bytes, file);
  } else {
    // XMODEM has no size: the last block's 0x1A stay.
    const std::string& got = sink.files[0].bytes;
    QCOMPARE(got.substr(0, file.size()), file);
    // The filler stays under one long block: 115 bytes of kSub after XMODEM's 13-byte last part,
    // and 627 after XMODEM-1K's 397-byte one.
    QVERIFY(got.size() - file.size() < kLongBlock);
    QCOMPARE(got.substr(file.size()), std::string(got.size() - file.size(), kSub));
  }
}

QTEST_APPLESS_MAIN(TestBlockLink)
#include "tst_block_link.moc"
