#include <QtTest>

#include <random>
#include <string>
#include <vector>

#include "engine/crc16_text.h"
#include "engine/gbk_text.h"
#include "engine/hex_frame.h"
#include "engine/radix_text.h"
#include "gbk_literal.h"

using quorvel::test::G;
using quorvel::test::HexDump;

class TestHexFrame : public QObject {
  Q_OBJECT

 private slots:
  void normalize_data();
  void normalize();
  void pack_data();
  void pack();
  void packGivesEachPieceTheLowByteOfItsValue();
  void normalisedFrameWithCrcPacksToItsBytes();
};

namespace {

// The byte of a piece of hex digits, worked out without the program's radix
// conversion: the value's low byte is the value of its last two digits (one
// digit: that digit; none: 0). Full-width digits count as their ASCII forms.
unsigned char PieceByteByLastDigits(const std::string& piece) {
  std::string digits;
  for (std::size_t i = 0; i < piece.size(); ++i) {
    const auto byte = static_cast<unsigned char>(piece[i]);
    if (byte == 0xA3 && i + 1 < piece.size()) {
      digits.push_back(static_cast<char>(static_cast<unsigned char>(piece[++i]) - 0x80));  // A3 B0 -> '0'
    } else {
      digits.push_back(static_cast<char>(byte));
    }
  }
  const std::string last = digits.size() > 2 ? digits.substr(digits.size() - 2) : digits;
  return last.empty() ? 0 : static_cast<unsigned char>(std::stoul(last, nullptr, 16));
}

// Runs of hex digits of any length in either case and width, with single and
// repeated spaces between them.
std::string RandomHexText(std::mt19937& random) {
  static const std::vector<std::string> kPieces = {
      "0", "1", "7", "9", "A", "b", "F", "f", " ", " ", " ", "00000000", "FFFFFFFF", "123456789abcdef",
      "\xA3\xB0", "\xA3\xB9", "\xA3\xC1", "\xA3\xE6"};
  std::uniform_int_distribution<std::size_t> piece(0, kPieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 30);
  std::string text;
  for (int n = length(random); n > 0; --n) text += kPieces[piece(random)];
  return text;
}

}  // namespace

void TestHexFrame::normalize_data() {
  QTest::addColumn<std::string>("text");
  QTest::addColumn<std::string>("expected");

  QTest::addRow("no spaces") << std::string("010310000025") << std::string("01 03 10 00 00 25");
  QTest::addRow("uneven groups") << std::string("01 03 1000 0025") << std::string("01 03 10 00 00 25");
  QTest::addRow("leading and trailing spaces") << std::string("  0103  ") << std::string("01 03");
  QTest::addRow("ideographic spaces") << G(u8"01　0310") << std::string("01 03 10");
  QTest::addRow("lower case") << std::string("ab cd") << std::string("AB CD");
  QTest::addRow("odd count") << std::string("1 2 3") << std::string("12 3");
  QTest::addRow("single digit") << std::string("a") << std::string("A");
  QTest::addRow("spaces only") << G(u8"  　 ") << std::string();
  QTest::addRow("empty") << std::string() << std::string();
  QTest::addRow("digits not checked") << std::string("xyz") << std::string("XY Z");
  QTest::addRow("tab is not a space") << std::string("0\t12") << std::string("0\t 12");
  // Full-width letters are double-byte characters here: grouped, not folded.
  QTest::addRow("full-width stays") << G(u8"ＡＢ") << G(u8"Ａ Ｂ");
  QTest::addRow("whole character in a group") << G(u8"中ab") << G(u8"中 AB");
  // The lead byte left at the end of a group takes the space after it, so
  // trimming and upper-casing step over both.
  QTest::addRow("split character keeps space") << G(u8"1中a") << std::string("1\xD6 \xD0" "a");
  QTest::addRow("split character at the end") << G(u8"1中") << std::string("1\xD6 \xD0 ");
}

void TestHexFrame::normalize() {
  QFETCH(std::string, text);
  QFETCH(std::string, expected);
  QCOMPARE(quorvel::NormalizeHexText(text), expected);
}

void TestHexFrame::pack_data() {
  QTest::addColumn<std::string>("text");
  QTest::addColumn<std::string>("bytes");

  QTest::addRow("frame with crc") << std::string("01 03 10 00 00 25 D1 80") << std::string("01 03 10 00 00 25 D1 80");
  QTest::addRow("leading space gives empty piece") << std::string(" FF FF") << std::string("00 FF FF");
  QTest::addRow("double space gives empty piece") << std::string("FF  01") << std::string("FF 00 01");
  QTest::addRow("trailing space gives no piece") << std::string("FF ") << std::string("FF");
  QTest::addRow("empty") << std::string() << std::string();
  QTest::addRow("single digit") << std::string("7") << std::string("07");
  QTest::addRow("lower case") << std::string("ab") << std::string("AB");
  QTest::addRow("non-hex piece packs as zero") << std::string("G1 02") << std::string("00 02");
  QTest::addRow("long piece modulo 256") << std::string("100 1FF") << std::string("00 FF");
  QTest::addRow("2^32 packs as its low byte") << std::string("100000000") << std::string("00");
  QTest::addRow("33-bit piece") << std::string("1FFFFFFFF") << std::string("FF");
  QTest::addRow("44-bit piece") << std::string("123456789AB") << std::string("AB");
  QTest::addRow("300-digit piece") << std::string(298, 'F') + "5a" << std::string("5A");
  QTest::addRow("long piece with full-width digits") << G(u8"１２３ｆ") + "e" << std::string("FE");
  QTest::addRow("long piece, invalid first digit") << std::string("G23456789AB") << std::string("00");
  QTest::addRow("tab stays in the piece") << std::string("0\t1 02") << std::string("00 02");
  QTest::addRow("full-width digit") << G(u8"Ｅ ９") << std::string("0E 09");
  QTest::addRow("full-width pair") << G(u8"ＥＡ") << std::string("EA");
  QTest::addRow("full-width and ASCII digit") << G(u8"Ｅ") + "9" << std::string("E9");
  QTest::addRow("digit and a lone lead byte") << std::string("5\xB0") << std::string("05");
  QTest::addRow("chinese piece") << G(u8"中 01") << std::string("00 01");
  // A lead byte followed by a space is one character: no split there.
  QTest::addRow("lead byte takes the space") << std::string("\xD6 01 02") << std::string("00 02");
}

void TestHexFrame::pack() {
  QFETCH(std::string, text);
  QFETCH(std::string, bytes);
  QCOMPARE(HexDump(quorvel::PackHexText(text)), bytes);
}

// Any text of hex digits and spaces: each piece between spaces (an empty one
// included, the empty end excluded) gives the low byte of its value.
void TestHexFrame::packGivesEachPieceTheLowByteOfItsValue() {
  std::mt19937 random(20240610);
  for (int i = 0; i < 5000; ++i) {
    const std::string text = RandomHexText(random);
    std::string expected;
    for (const std::string& piece : quorvel::SplitText(text, " ")) {
      expected.push_back(static_cast<char>(PieceByteByLastDigits(piece)));
    }
    if (quorvel::PackHexText(text) != expected) {
      QFAIL(qPrintable(QString("text \"%1\"").arg(QString::fromStdString(quorvel::test::Escaped(text)))));
    }
  }
}

void TestHexFrame::normalisedFrameWithCrcPacksToItsBytes() {
  const std::string frame = quorvel::NormalizeHexText("e9031000 0025");
  const std::string packed = quorvel::PackHexText(frame + " " + quorvel::Crc16HexText(frame, true));
  QCOMPARE(HexDump(packed), std::string("E9 03 10 00 00 25 97 F9"));
}

QTEST_APPLESS_MAIN(TestHexFrame)
#include "tst_hex_frame.moc"
