#include <QtTest>

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include "engine/crc16_text.h"
#include "engine/gbk_text.h"
#include "engine/radix_text.h"
#include "gbk_literal.h"
#include "modbus_reference.h"

using quorvel::test::G;

namespace {

std::string HexByte(unsigned value) {
  static const char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(value >> 4) & 15], kDigits[value & 15]};
}

// The CRC kept on a register of sixteen "0" and "1", every pair turned into
// bits by ConvertRadix and met by XorBitText: the definition that the integer
// register must reproduce for every text, typing mistakes included.
std::string Crc16ByBitTexts(std::string_view hex_text, bool low_byte_first) {
  const std::string text = quorvel::RemoveSpaces(hex_text);
  std::string reg = quorvel::ConvertRadix("FFFF", 16, 2);
  for (std::size_t k = 0; k < text.size() / 2; ++k) {
    reg = quorvel::XorBitText(reg, quorvel::ConvertRadix(text.substr(2 * k, 2), 16, 2));
    for (int shift = 0; shift < 8; ++shift) {
      const char low_bit = reg.back();
      reg = "0" + reg.substr(0, 15);
      if (low_bit == '1') reg = quorvel::XorBitText(reg, "1010 0000 0000 0001");
    }
  }
  const std::string swapped = reg.substr(8) + reg.substr(0, 8);
  const std::string hex(quorvel::LastBytes("000" + quorvel::ConvertRadix(swapped, 2, 16), 4));
  if (low_byte_first) return hex.substr(0, 2) + " " + hex.substr(2, 2);
  return hex.substr(2, 2) + " " + hex.substr(0, 2);
}

// A text drawn from the characters a user can type into a hex field by
// mistake, as well as hex digits: odd pairs, split double-byte characters,
// lone lead bytes and ASCII trail bytes.
std::string RandomHexLikeText(std::mt19937& random) {
  static const std::vector<std::string> kPieces = {
      "0", "1", "5", "9", "A", "c", "E", "f", "F", "G", "g", "x", "~", "*", " ", "  ", "\t", "\r", "\n",
      "\xA3\xB0", "\xA3\xB9", "\xA3\xC1", "\xA3\xC5", "\xA3\xE6", "\xA3\xC7", "\xA3\xA0",  // full width
      "\xA1\xA1", "\xA1\xAB", "\xA1\xEE", "\xA1", "\xA3",                                    // spaces, tilde, star
      "\xD6\xD0", "\x81\x41", "\xB0\x35", "\x80", "\xFF", "\xD6"};                              // Chinese, lead bytes
  std::uniform_int_distribution<std::size_t> piece(0, kPieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 24);
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::string text;
  for (int n = length(random); n > 0; --n) {
    if (n % 7 == 0) {
      text.push_back(static_cast<char>(any_byte(random)));
    } else {
      text += kPieces[piece(random)];
    }
  }
  return text;
}

}  // namespace

class TestCrc16Text : public QObject {
  Q_OBJECT

 private slots:
  void crc_data();
  void crc();
  void crcMatchesBitwiseCrcOnValidFrames();
  void crcMatchesBitTextRegisterOnAnyText();
  void xorBitText_data();
  void xorBitText();
};

void TestCrc16Text::crc_data() {
  QTest::addColumn<std::string>("hex_text");
  QTest::addColumn<std::string>("high_first");
  QTest::addColumn<std::string>("low_first");

  QTest::addRow("module frame") << std::string("E9 03 10 00 00 25") << std::string("F9 97") << std::string("97 F9");
  QTest::addRow("address 1 frame") << std::string("01 03 10 00 00 25") << std::string("D1 80")
                                   << std::string("80 D1");
  QTest::addRow("lower case, uneven spacing") << std::string("e9031000 0025") << std::string("F9 97")
                                              << std::string("97 F9");
  QTest::addRow("ideographic spaces") << G(u8"E9　03　10　00　00　25") << std::string("F9 97")
                                      << std::string("97 F9");
  QTest::addRow("empty") << std::string() << std::string("FF FF") << std::string("FF FF");
  QTest::addRow("spaces only") << std::string("   ") << std::string("FF FF") << std::string("FF FF");
  QTest::addRow("odd last digit ignored") << std::string("E9 03 10 00 00 2") << std::string("56 78")
                                          << std::string("78 56");
  QTest::addRow("single digit ignored") << std::string("7") << std::string("FF FF") << std::string("FF FF");
  QTest::addRow("one byte 03") << std::string("03") << std::string("41 FF") << std::string("FF 41");
  QTest::addRow("one byte 00") << std::string("00") << std::string("40 BF") << std::string("BF 40");
  // An invalid pair sets every register bit, whatever came before it.
  QTest::addRow("invalid pair") << std::string("G9 03") << std::string("B1 41") << std::string("41 B1");
  QTest::addRow("invalid pair after bytes") << std::string("01 02 G9 03") << std::string("B1 41")
                                            << std::string("41 B1");
  QTest::addRow("double-byte character pair") << G(u8"中03") << std::string("B1 41") << std::string("41 B1");
  // Each full-width digit fills a pair on its own: bytes 0E 09, not E9.
  QTest::addRow("full-width digits") << G(u8"Ｅ９") << std::string("D6 C5") << std::string("C5 D6");
  QTest::addRow("full-width single byte") << G(u8"Ｅ") << std::string("84 3E") << std::string("3E 84");
  QTest::addRow("full-width lower-case digit") << G(u8"ｅ") << std::string("84 3E") << std::string("3E 84");
  // Pairs are cut by bytes. A digit paired with a lone lead byte counts as
  // that digit (the fold drops the lead byte): 12 05.
  QTest::addRow("digit before a lone lead byte") << std::string("12 5\xB0") << std::string("13 CD")
                                                 << std::string("CD 13");
  QTest::addRow("lead byte takes the digit after it") << std::string("12 \xB0" "5 03") << std::string("B1 41")
                                                      << std::string("41 B1");
  // 0 with the lead byte of the first character, then the ASCII trail byte
  // A with the lead byte of the second: 00 0A.
  QTest::addRow("trail byte paired with next lead byte") << std::string("0\x81\x41\x81\x42") << std::string("B7 81")
                                                         << std::string("81 B7");
  // The lead byte keeps the space after it: 12, an invalid pair, 10.
  QTest::addRow("lead byte takes a space") << std::string("12 \xD6 1 03") << std::string("7C 00")
                                           << std::string("00 7C");
  QTest::addRow("line break inside a pair") << std::string("01\r\n03") << std::string("B1 41") << std::string("41 B1");
}

void TestCrc16Text::crc() {
  QFETCH(std::string, hex_text);
  QFETCH(std::string, high_first);
  QFETCH(std::string, low_first);
  QCOMPARE(quorvel::Crc16HexText(hex_text, false), high_first);
  QCOMPARE(quorvel::Crc16HexText(hex_text, true), low_first);
}

void TestCrc16Text::crcMatchesBitwiseCrcOnValidFrames() {
  std::mt19937 random(20240531);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int length = 1; length <= 40; ++length) {
    std::string bytes;
    std::string hex_text;
    for (int i = 0; i < length; ++i) {
      bytes.push_back(static_cast<char>(byte(random)));
      hex_text += HexByte(static_cast<unsigned char>(bytes.back())) + " ";
    }
    // The text method must agree with the bitwise CRC on valid hex text.
    const std::uint16_t reg = quorvel::test::ModbusCrc(bytes);
    const std::string expected = HexByte(reg >> 8) + " " + HexByte(reg & 0xFF);
    QCOMPARE(quorvel::Crc16HexText(hex_text, false), expected);
    QCOMPARE(quorvel::Crc16Bytes(bytes), reg);
  }
}

void TestCrc16Text::crcMatchesBitTextRegisterOnAnyText() {
  std::mt19937 random(20240609);
  for (int i = 0; i < 4000; ++i) {
    const std::string text = RandomHexLikeText(random);
    const bool low_byte_first = i % 2 != 0;
    const std::string expected = Crc16ByBitTexts(text, low_byte_first);
    if (quorvel::Crc16HexText(text, low_byte_first) != expected) {
      QFAIL(qPrintable(QString("text \"%1\"").arg(QString::fromStdString(quorvel::test::Escaped(text)))));
    }
  }
}

void TestCrc16Text::xorBitText_data() {
  QTest::addColumn<std::string>("a");
  QTest::addColumn<std::string>("b");
  QTest::addColumn<std::string>("expected");

  QTest::addRow("shorter b padded with zeros") << std::string("1111") << std::string("1") << std::string("1110");
  QTest::addRow("longer b keeps its end") << std::string("10") << std::string("0111") << std::string("01");
  QTest::addRow("equal lengths") << std::string("1100") << std::string("1010") << std::string("0110");
  QTest::addRow("empty a") << std::string() << std::string("101") << std::string();
  QTest::addRow("empty b") << std::string("101") << std::string() << std::string("101");
  QTest::addRow("spaces removed first") << std::string("1010 0000") << std::string(" 1 1") << std::string("10100011");
  QTest::addRow("other bytes differ from bits") << std::string("0101") << G(u8"数！") << std::string("1111");
  QTest::addRow("equal other bytes give zero") << std::string("1x1") << std::string("0x0") << std::string("101");
}

void TestCrc16Text::xorBitText() {
  QFETCH(std::string, a);
  QFETCH(std::string, b);
  QFETCH(std::string, expected);
  QCOMPARE(quorvel::XorBitText(a, b), expected);
}

QTEST_APPLESS_MAIN(TestCrc16Text)
#include "tst_crc16_text.moc"
