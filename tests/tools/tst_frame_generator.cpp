/*
 * Checks the plain frame-text helpers without any widgets. HexField formats one address.
 * GenerateFrames builds one line per address for the two module kinds. ModuleKindAt and ChannelsAt
 * map combo-box rows to choices, and AddressListSize gives the length of the address lists.
 * GenerateFrames takes the inputs the window later supplies: start, end, an optional kind, a
 * channel choice and the CRC byte order. Each line it returns ends in CR LF and carries its
 * address in decimal after an arrow. Expected texts are built with G from UTF-8 literals.
 */
#include <QtTest>

#include <string>

#include "gbk_literal.h"
#include "engine/gbk_text.h"
#include "tools/frame_generator.h"

using quorvel::Channels;
using quorvel::ModuleKind;
using ModuleType = std::optional<quorvel::ModuleKind>;

// Registers std::optional<ModuleKind> with Qt's meta-type system so it can serve as a data column
// and be read back with QFETCH; an empty optional stands for no kind chosen.
Q_DECLARE_METATYPE(ModuleType)
using quorvel::test::G;

class TestFrameGenerator : public QObject {
  Q_OBJECT

 private slots:
  void hexField_data();
  void hexField();
  void generate_data();
  void generate();
  void moduleTypeTexts();
  void boxRows_data();
  void boxRows();
  void addressListSize();
};

// The rows show the format: upper-case hex, padded to at least two digits, with no upper limit on
// width. A negative value is written as its 32-bit two's-complement pattern, so -253 gives
// FFFFFF03.
void TestFrameGenerator::hexField_data() {
  QTest::addColumn<int>("value");
  QTest::addColumn<std::string>("text");
  QTest::addRow("one digit padded") << 10 << std::string("0A");
  QTest::addRow("two digits") << 255 << std::string("FF");
  QTest::addRow("three digits") << 300 << std::string("12C");
  QTest::addRow("minus one") << -1 << std::string("FFFFFFFF");
  QTest::addRow("minus 253") << -253 << std::string("FFFFFF03");
}

void TestFrameGenerator::hexField() {
  QFETCH(int, value);
  QFETCH(std::string, text);
  QCOMPARE(quorvel::HexField(value), text);
}

// Type A lines end with "→ n" and type B lines with "← n", where n is the decimal address, and
// every line ends in CR LF. The rows cover the CRC byte order, the channel field, addresses beyond
// the lists and the two cases that give an empty result.
void TestFrameGenerator::generate_data() {
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("end");
  QTest::addColumn<ModuleType>("type");
  QTest::addColumn<Channels>("channels");
  QTest::addColumn<bool>("low_byte_first");
  QTest::addColumn<std::string>("lines");
  constexpr ModuleType type_a = ModuleType(ModuleKind::kA);
  constexpr ModuleType type_b = ModuleType(ModuleKind::kB);
  constexpr Channels nine = Channels::kNine;
  QTest::addRow("A, 9 channels, 1 to 2") << 1 << 2 << type_a << nine << false
                                         << G(u8"01 03 10 00 00 25 D1 80  → 1\r\n02 03 10 00 00 25 E2 80  → 2\r\n");
  // Same frame as address 1 in the first row, with its last two bytes swapped.
  QTest::addRow("A, CRC low byte first") << 1 << 1 << type_a << nine << true
                                         << G(u8"01 03 10 00 00 25 80 D1  → 1\r\n");
  // At 253 the first field restarts at 00 and the fifth field turns to 01. The later rows fit the
  // same rule: 506 shows FD and 509 shows 100, so from 253 on the first field is the address minus
  // 253.
  QTest::addRow("A, boundary 252/253") << 252 << 253 << type_a << nine << false
                                       << G(u8"FC 03 10 00 00 25 3C 95  → 252\r\n00 03 10 00 01 25 90 80  → 253\r\n");
  QTest::addRow("A, last listed address") << 506 << 506 << type_a << nine << false
                                          << G(u8"FD 03 10 00 01 25 7D 95  → 506\r\n");
  QTest::addRow("A, 509 gives a three-digit field") << 509 << 509 << type_a << nine << false
                                                    << G(u8"100 03 10 00 01 25 7A 8C  → 509\r\n");
  QTest::addRow("A, negative address") << -1 << -1 << type_a << nine << false
                                       << G(u8"FFFFFFFF 03 10 00 00 25 1B 9A  → -1\r\n");
  QTest::addRow("A, 1 channel") << 1 << 1 << type_a << Channels::kOne << false << G(u8"01 03 10 00 00 0D CF 80  → 1\r\n");
  QTest::addRow("A, 4 channels") << 1 << 1 << type_a << Channels::kFour << false << G(u8"01 03 10 00 00 16 C4 C0  → 1\r\n");
  // With Channels::kNone the channel code is empty, which leaves two spaces before the last two
  // bytes; those bytes differ from the other address-1 rows.
  QTest::addRow("A, no channel row: code stays empty") << 1 << 1 << type_a << Channels::kNone << false
                                                       << G(u8"01 03 10 00 00  41 18  → 1\r\n");
  // Type B lines repeat the address in both middle fields and carry no channel code; kNine here
  // and kNone in the next row both give this shape.
  QTest::addRow("B, 1 to 2") << 1 << 2 << type_b << nine << false << G(u8"EA 01 01 BC  ← 1\r\nEA 02 02 BC  ← 2\r\n");
  QTest::addRow("B, 256 beyond the list") << 256 << 256 << type_b << Channels::kNone << false
                                          << G(u8"EA 100 100 BC  ← 256\r\n");
  // A negative address reaches HexField unchanged and gives eight-digit fields; the CRC order flag
  // set here does not change type B output.
  QTest::addRow("B, negative address") << -2 << -2 << type_b << nine << true
                                       << G(u8"EA FFFFFFFE FFFFFFFE BC  ← -2\r\n");
  // Both rows expect an empty string rather than any error text: no kind chosen, or start above
  // end.
  QTest::addRow("no type selected") << 1 << 3 << ModuleType() << nine << false << std::string();
  QTest::addRow("start above end") << 5 << 4 << type_a << nine << false << std::string();
}

void TestFrameGenerator::generate() {
  QFETCH(int, start);
  QFETCH(int, end);
  QFETCH(ModuleType, type);
  QFETCH(Channels, channels);
  QFETCH(bool, low_byte_first);
  QFETCH(std::string, lines);
  QCOMPARE(quorvel::GenerateFrames(start, end, type, channels, low_byte_first), lines);
}

void TestFrameGenerator::moduleTypeTexts() {
  QCOMPARE(std::string(quorvel::kModuleTypeA), G(u8"甲型模块"));
  QCOMPARE(std::string(quorvel::kModuleTypeB), G(u8"乙型模块"));
}

// A row index maps to a kind and a channel choice independently. Row 0 gives kA and kOne, row 1
// gives kB and kFour, and row 2 gives no kind but kNine. Row -1, and any row from 3 on, gives
// neither.
void TestFrameGenerator::boxRows_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<ModuleType>("type");
  QTest::addColumn<Channels>("channels");
  QTest::addRow("no row") << -1 << ModuleType() << Channels::kNone;
  QTest::addRow("first row: 甲型模块, 1路") << 0 << ModuleType(ModuleKind::kA) << Channels::kOne;
  QTest::addRow("second row: 乙型模块, 4路") << 1 << ModuleType(ModuleKind::kB) << Channels::kFour;
  QTest::addRow("third row: 9路, past the types") << 2 << ModuleType() << Channels::kNine;
  QTest::addRow("past the rows") << 3 << ModuleType() << Channels::kNone;
}

void TestFrameGenerator::boxRows() {
  QFETCH(int, index);
  QFETCH(ModuleType, type);
  QFETCH(Channels, channels);
  QCOMPARE(quorvel::ModuleKindAt(index), type);
  QCOMPARE(quorvel::ChannelsAt(index), channels);
}

void TestFrameGenerator::addressListSize() {
  // The default range: 252 lines, from address 0 to 251.
  const std::string lines = quorvel::GenerateFrames(0, 251, ModuleType(ModuleKind::kA), Channels::kNine, false);
  // The first and last lines are the ones the window produces for its default range 0 to 251.
  QVERIFY(lines.starts_with(G(u8"00 03 10 00 00 25 00 81  → 0\r\n")));
  QVERIFY(lines.ends_with(G(u8"\r\nFB 03 10 00 00 25 8B 94  → 251\r\n")));
  QCOMPARE(quorvel::SplitText(lines, "\r\n").size(), std::size_t{252});

  // kA and no kind both give 506 and kB gives 255; the window tests expect the address boxes to
  // offer "1" to N for these N.
  QCOMPARE(quorvel::AddressListSize(ModuleType(ModuleKind::kA)), 506);
  QCOMPARE(quorvel::AddressListSize(ModuleType(ModuleKind::kB)), 255);
  QCOMPARE(quorvel::AddressListSize(ModuleType()), 506);
}

// No application object is created, since nothing here needs one.
QTEST_APPLESS_MAIN(TestFrameGenerator)
#include "tst_frame_generator.moc"
