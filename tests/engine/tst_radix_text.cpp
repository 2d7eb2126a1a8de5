/*
 * Tests the text radix converter ConvertRadix and the error test IsInvalidDigitsText. Table rows
 * check case and full-width folding, leading-zero handling, empty input, values past 32 and 64
 * bits, and the error texts for bad radices and bad digits. Two more tests check the converter
 * against snprintf's decimal, hex and octal forms on random 64-bit values, and round-trip random
 * hex words of up to 16384 digits through other radices back to hex.
 */
#include <QtTest>

#include <cinttypes>
#include <cstdio>
#include <random>

#include "engine/radix_text.h"
#include "gbk_literal.h"

using quorvel::test::G;

// Each data slot fills a table of text, source radix, target radix and expected result, and its
// paired slot runs one comparison per row; the other two tests loop over generated values.
class TestRadixText : public QObject {
  Q_OBJECT

 private slots:
  void convert_data();
  void convert();
  void errors_data();
  void errors();
  void agreesWithStandardFormattingOn64BitValues();
  void longWordsRoundTrip();
};

// Output digits are upper-case and carry no leading zeros unless both radices are the same; in
// that case the text is only normalised, not converted.
void TestRadixText::convert_data() {
  QTest::addColumn<std::string>("text");
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");
  QTest::addColumn<std::string>("expected");

  QTest::addRow("hex to decimal") << std::string("FF") << 16 << 10 << std::string("255");
  QTest::addRow("lower-case hex") << std::string("ff") << 16 << 10 << std::string("255");
  QTest::addRow("full-width hex") << G(u8"ＦＦ") << 16 << 10 << std::string("255");
  QTest::addRow("full-width lower-case hex") << G(u8"ｆｆ") << 16 << 10 << std::string("255");
  // E9 is 14·16 + 9 = 233 = 128+64+32+8+1, which gives 11101001.
  QTest::addRow("hex byte to bits") << std::string("E9") << 16 << 2 << std::string("11101001");
  QTest::addRow("no leading zero bits") << std::string("03") << 16 << 2 << std::string("11");
  QTest::addRow("zero is one digit") << std::string("00") << 16 << 2 << std::string("0");
  QTest::addRow("bits to hex") << std::string("1111111111111111") << 2 << 16 << std::string("FFFF");
  QTest::addRow("leading zero bits dropped") << std::string("0000000000000001") << 2 << 16 << std::string("1");
  QTest::addRow("decimal to hex") << std::string("255") << 10 << 16 << std::string("FF");
  // Z is 35, so ZZ = 35·36 + 35 = 1295; the next row writes 1295 in octal as 2·512 + 4·64 + 1·8 +
  // 7, which is 2417.
  QTest::addRow("radix 36 to decimal") << std::string("ZZ") << 36 << 10 << std::string("1295");
  QTest::addRow("radix 36 to octal") << std::string("zz") << 36 << 8 << std::string("2417");
  QTest::addRow("binary to radix 36") << std::string("100011") << 2 << 36 << std::string("Z");
  // 100 is exactly 5·20, so the low digit is 0 and the quotient 5 is the high digit.
  QTest::addRow("exact multiple of target") << std::string("100") << 10 << 20 << std::string("50");
  // Empty text becomes "0" when the radices differ, but the next row shows it stays empty when
  // they match.
  QTest::addRow("empty text is zero") << std::string() << 16 << 2 << std::string("0");
  QTest::addRow("empty text same radix") << std::string() << 10 << 10 << std::string();
  QTest::addRow("same radix keeps leading zero") << std::string("0ff") << 16 << 16 << std::string("0FF");
  QTest::addRow("same radix folds full width") << G(u8"０ｆ") << 16 << 16 << std::string("0F");
  QTest::addRow("32 ones") << std::string("FFFFFFFF") << 16 << 2 << std::string(32, '1');
  QTest::addRow("largest 32-bit to decimal") << std::string("FFFFFFFF") << 16 << 10 << std::string("4294967295");
  // Quotients are held in 64 bits, so values beyond to * 2^31 still convert.
  QTest::addRow("2^32 to bits") << std::string("100000000") << 16 << 2 << "1" + std::string(32, '0');
  QTest::addRow("40-bit value to decimal") << std::string("FFFFFFFFFF") << 16 << 10 << std::string("1099511627775");
  QTest::addRow("2^53 - 1 to decimal") << std::string("1FFFFFFFFFFFFF") << 16 << 10 << std::string("9007199254740991");
  QTest::addRow("2^53 - 1 to radix 36") << std::string("9007199254740991") << 10 << 36 << std::string("2GOSA7PA2GV");
  // Every value converts exactly, however long its text.
  QTest::addRow("2^53 + 1 exact") << std::string("20000000000001") << 16 << 10 << std::string("9007199254740993");
  QTest::addRow("2^64 - 1 to decimal") << std::string(16, 'F') << 16 << 10 << std::string("18446744073709551615");
  QTest::addRow("2^64 + 1 to decimal") << std::string("10000000000000001") << 16 << 10
                                       << std::string("18446744073709551617");
  QTest::addRow("2^64 from decimal") << std::string("18446744073709551616") << 10 << 16
                                     << std::string("10000000000000000");
  QTest::addRow("80-bit value to decimal") << std::string(20, 'F') << 16 << 10
                                           << std::string("1208925819614629174706175");
  QTest::addRow("160-bit value to decimal") << std::string(40, 'F') << 16 << 10
                                            << std::string("1461501637330902918203684832716283019655932542975");
  QTest::addRow("256 ones") << std::string(64, 'F') << 16 << 2 << std::string(256, '1');
  // Any number of zero digits still gives the single digit "0", in every target radix.
  QTest::addRow("300 zeros to decimal") << std::string(300, '0') << 16 << 10 << std::string("0");
  QTest::addRow("300 zeros to bits") << std::string(300, '0') << 16 << 2 << std::string("0");
  QTest::addRow("300 leading zeros") << std::string(300, '0') + "1" << 16 << 10 << std::string("1");
  // A zero whose place value is beyond double precision (36^199).
  QTest::addRow("200 zeros in radix 36") << std::string(200, '0') << 36 << 10 << std::string("0");
  QTest::addRow("199 zeros then Z in radix 36") << std::string(199, '0') + "Z" << 36 << 10 << std::string("35");
  // Octal and radix-32 digits straddle the 32-bit limbs.
  QTest::addRow("long octal to radix 32") << std::string(50, '7') << 8 << 32 << std::string(30, 'V');
  QTest::addRow("long ternary to decimal") << std::string(60, '2') << 3 << 10
                                           << std::string("42391158275216203514294433200");
  std::string long_hex;
  for (int i = 0; i < 8; ++i) long_hex += "123456789ABCDEF0";
  // The word has 128 hex digits, which is 512 bits.
  QTest::addRow("long hex to radix 36")
      << long_hex << 16 << 36
      << std::string("2W7XM8XGSI7C6MW1YGOOF2YJN1EHB5JX086VCKIJ2BEIG0B3V32JAAHPJC2ZLE9"
                     "4E5YK6T1T58JUPC1TSMIAR8JZ6GJYZ12Y41C");
}

// The result is compared as raw bytes, so case and width must match exactly.
void TestRadixText::convert() {
  QFETCH(std::string, text);
  QFETCH(int, from);
  QFETCH(int, to);
  QFETCH(std::string, expected);
  QCOMPARE(quorvel::ConvertRadix(text, from, to), expected);
}

// Each radix row keeps the digits valid and puts one radix out of 2..36, so only the radix check
// can fail.
void TestRadixText::errors_data() {
  QTest::addColumn<std::string>("text");
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");
  QTest::addColumn<std::string>("expected");

  const std::string radix_error = G(u8"参数错误-进制只能在2-36之间");
  QTest::addRow("source radix 1") << std::string("1") << 1 << 10 << radix_error;
  QTest::addRow("source radix 37") << std::string("1") << 37 << 10 << radix_error;
  QTest::addRow("target radix 1") << std::string("1") << 10 << 1 << radix_error;
  QTest::addRow("target radix 37") << std::string("1") << 10 << 37 << radix_error;
  // G is not a hex digit and 0 is not a valid radix, yet the radix error is returned, so radices
  // are checked before any digit.
  QTest::addRow("radix checked before digits") << std::string("G") << 16 << 0 << radix_error;

  QTest::addRow("radix 2") << std::string("12") << 2 << 16 << G(u8"参数错误-12不是一个有效的二进制数！");
  QTest::addRow("radix 9") << std::string("19") << 9 << 10 << G(u8"参数错误-19不是一个有效的九进制数！");
  QTest::addRow("radix 10") << std::string("1G") << 10 << 16 << G(u8"参数错误-1G不是一个有效的一十进制数！");
  QTest::addRow("radix 11") << std::string("B") << 11 << 10 << G(u8"参数错误-B不是一个有效的一十一进制数！");
  QTest::addRow("radix 16") << std::string("1G") << 16 << 10 << G(u8"参数错误-1G不是一个有效的一十六进制数！");
  QTest::addRow("radix 20") << std::string("1K") << 20 << 10 << G(u8"参数错误-1K不是一个有效的二十进制数！");
  QTest::addRow("radix 36") << std::string("Z?") << 36 << 10 << G(u8"参数错误-Z?不是一个有效的三十六进制数！");
  // The error quotes the text after upper-casing and width folding, not the bytes as given.
  QTest::addRow("quotes normalised text") << std::string("1g") << 16 << 10
                                          << G(u8"参数错误-1G不是一个有效的一十六进制数！");
  QTest::addRow("quotes half-width text") << G(u8"ｆｇ") << 16 << 10
                                          << G(u8"参数错误-FG不是一个有效的一十六进制数！");
  QTest::addRow("invalid last byte") << std::string("12G") << 16 << 10
                                     << G(u8"参数错误-12G不是一个有效的一十六进制数！");
  QTest::addRow("space is not a digit") << std::string("1 2") << 16 << 10
                                        << G(u8"参数错误-1 2不是一个有效的一十六进制数！");
  // The whole double-byte character appears in the quoted text.
  QTest::addRow("double-byte character") << G(u8"1中") << 16 << 10
                                         << G(u8"参数错误-1中不是一个有效的一十六进制数！");
  // An invalid digit is rejected even when no conversion is needed.
  QTest::addRow("invalid even in same radix") << std::string("1g") << 16 << 16
                                              << G(u8"参数错误-1G不是一个有效的一十六进制数！");
}

void TestRadixText::errors() {
  QFETCH(std::string, text);
  QFETCH(int, from);
  QFETCH(int, to);
  QFETCH(std::string, expected);
  const std::string result = quorvel::ConvertRadix(text, from, to);
  QCOMPARE(result, expected);
  // Callers tell a failed conversion by its ending; the radix error is not one.
  QCOMPARE(quorvel::IsInvalidDigitsText(result), from >= 2 && from <= 36 && to >= 2 && to <= 36);
}

namespace {

// 32 bytes hold the longest 64-bit form used, 22 octal digits, plus the terminator.
std::string Formatted(const char* format, std::uint64_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// The bits of a hex word, four to a digit, leading zeros dropped.
std::string BitsOfHexDigits(const std::string& hex) {
  std::string bits;
  for (const char digit : hex) {
    // Only upper-case hex digits are mapped; a lower-case letter would give a wrong value.
    const int value = digit <= '9' ? digit - '0' : digit - 'A' + 10;
    for (int bit = 3; bit >= 0; --bit) bits.push_back((value >> bit) & 1 ? '1' : '0');
  }
  // For example, "03" expands to 00000011 and returns "11"; an all-zero word returns "0".
  const std::size_t first = bits.find('1');
  return first == std::string::npos ? std::string("0") : bits.substr(first);
}

}  // namespace

void TestRadixText::agreesWithStandardFormattingOn64BitValues() {
  // Decimal texts of 20 digits take the long path, shorter ones the 64-bit one.
  std::mt19937_64 random(20240607);
  for (int i = 0; i < 2000; ++i) {
    // Even steps use full 64-bit values; odd steps shift right by i % 64, so short values appear
    // too, down to 0 or 1 when i % 64 is 63.
    const std::uint64_t value = i % 2 == 0 ? random() : random() >> (i % 64);
    const std::string decimal = Formatted("%" PRIu64, value);
    // PRIX64 prints upper-case digits with no leading zeros, the same form the converter produces.
    const std::string hex = Formatted("%" PRIX64, value);
    const std::string octal = Formatted("%" PRIo64, value);
    QCOMPARE(quorvel::ConvertRadix(decimal, 10, 16), hex);
    QCOMPARE(quorvel::ConvertRadix(hex, 16, 10), decimal);
    QCOMPARE(quorvel::ConvertRadix(decimal, 10, 8), octal);
    QCOMPARE(quorvel::ConvertRadix(octal, 8, 10), decimal);
  }
}

void TestRadixText::longWordsRoundTrip() {
  std::mt19937 random(20240608);
  std::uniform_int_distribution<int> digit(0, 15);
  // 17 hex digits is one past 64 bits, so every length takes the long path; the lengths include
  // odd sizes and one much larger word.
  for (const std::size_t length : {17, 31, 64, 65, 100, 301, 1000, 16384}) {
    std::string hex;
    while (hex.size() < length) hex.push_back("0123456789ABCDEF"[digit(random)]);
    // A nonzero first digit keeps the hex text equal to its value's canonical form, so the round
    // trip can compare the texts directly.
    if (hex[0] == '0') hex[0] = '5';
    QCOMPARE(quorvel::ConvertRadix(hex, 16, 2), BitsOfHexDigits(hex));
    for (const int radix : {10, 3, 7, 8, 32, 36}) {
      const std::string converted = quorvel::ConvertRadix(hex, 16, radix);
      // With at least 17 hex digits the value is at least 5·16^16, so every target radix must give
      // several digits with no leading zero.
      QVERIFY2(converted.size() > 1 && converted[0] != '0', converted.c_str());
      QCOMPARE(quorvel::ConvertRadix(converted, radix, 16), hex);
    }
  }
}

// The tests need no application object, so the runner is built without one.
QTEST_APPLESS_MAIN(TestRadixText)
#include "tst_radix_text.moc"
