/*
 * Checks RadixTipText, which shows a selection as three lines in hex, decimal and binary, and
 * LowDigitCells, which builds the decimal and binary cells of one piece. Ideographic spaces are
 * trimmed from the ends of the selection, and the rest is cut into pieces at ASCII spaces and CR
 * LF. Each piece gives a nine-byte cell on every line: the last eight bytes of its text, its
 * lowest eight decimal digits and its lowest eight bits, or question marks when it is no hex
 * number. Overloads take a continuation flag and a cell limit, or a reader callback and a total
 * size, and add "…" when something is left out.
 */
#include <QtTest>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/gbk_text.h"
#include "engine/radix_text.h"
#include "gbk_literal.h"
#include "tools/radix_tip.h"

using quorvel::test::G;

namespace {

// Three labelled lines joined by CR LF, with a leading space on the binary label and no line break
// after the last line.
std::string Tip(const std::string& hex, const std::string& decimal, const std::string& binary) {
  return G(u8"16进制：") + hex + G(u8"\r\n10进制：") + decimal + G(u8"\r\n 2进制：") + binary;
}

std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A selection of `size` bytes: `head`, then `pattern` over and over. It is
// made only as far as it is read, so that it can be hundreds of megabytes;
// every length asked for is noted.
struct PatternSelection {
  std::string head;
  std::string pattern;
  std::size_t size = 0;
  std::vector<qint64>* asked = nullptr;

  // Records each request, then returns min(max_bytes, size) bytes: head first, then whole copies
  // of pattern, the last copy cut to fit. With head "01", pattern " " and a request of 4096, it
  // returns "01" and 4094 spaces.
  std::string operator()(std::size_t max_bytes) const {
    asked->push_back(static_cast<qint64>(max_bytes));
    const std::size_t n = std::min(max_bytes, size);
    std::string out = head.substr(0, n);
    while (out.size() < n) out += pattern.substr(0, n - out.size());
    return out;
  }
};

// The digits of `text` (upper-case hex digits) in radix 10 and 2, worked out
// digit by digit without any limit on the value.
std::string ExactDecimal(std::string_view hex) {
  // Holds the decimal digits of the value read so far; each hex digit multiplies them by 16 and
  // adds itself.
  std::vector<int> digits{0};  // least significant first
  for (const char c : hex) {
    // Right only for 0-9 and A-F, so callers pass upper-case text.
    int carry = c <= '9' ? c - '0' : c - 'A' + 10;
    for (int& d : digits) {
      // For "1F": after '1' the digits are {1}. For 'F', 1*16+15 = 31 leaves digit 1 and carry 3,
      // which is pushed as a new high digit, so the result reads "31".
      const int x = d * 16 + carry;
      d = x % 10;
      carry = x / 10;
    }
    for (; carry > 0; carry /= 10) digits.push_back(carry % 10);
  }
  while (digits.size() > 1 && digits.back() == 0) digits.pop_back();
  // By here high zero digits have been dropped, keeping at least one, so an all-zero input gives
  // "0".
  std::string out;
  for (auto d = digits.rbegin(); d != digits.rend(); ++d) out.push_back(static_cast<char>('0' + *d));
  return out;
}

std::string ExactBinary(std::string_view hex) {
  std::string bits;
  for (const char c : hex) {
    const int v = c <= '9' ? c - '0' : c - 'A' + 10;
    // Four bits for each hex digit, the most significant first.
    for (int bit = 3; bit >= 0; --bit) bits.push_back((v >> bit) & 1 ? '1' : '0');
  }
  const std::size_t first_one = bits.find('1');
  // Leading zeros are stripped; an empty or all-zero input gives "0".
  return first_one == std::string::npos ? "0" : bits.substr(first_one);
}

std::string CellOf(const std::string& text, char pad) {
  // Pads on the left with pad, keeps the last eight bytes and adds the separating space. "31" with
  // ' ' gives six spaces, "31" and a space, while a longer text keeps only its low eight
  // characters.
  return std::string(quorvel::LastBytes(std::string(8, pad) + text, 8)) + " ";
}

}  // namespace

class TestRadixTip : public QObject {
  Q_OBJECT

 private slots:
  void columns_data();
  void columns();
  void wholeExample();
  void noTip_data();
  void noTip();
  void leftOut_data();
  void leftOut();
  void readsOnlyTheStart_data();
  void readsOnlyTheStart();
  void lowDigitCells_data();
  void lowDigitCells();
};

void TestRadixTip::columns_data() {
  QTest::addColumn<std::string>("selection");
  QTest::addColumn<std::string>("hex");
  QTest::addColumn<std::string>("decimal");
  QTest::addColumn<std::string>("binary");
  using S = std::string;
  // Hex and decimal cells are right-aligned in eight bytes, and binary cells are padded with
  // zeros.
  QTest::addRow("spaces around") << S("  0A  ") << S("      0A ") << S("      10 ") << S("00001010 ");
  // CR LF separates pieces just as a space does.
  QTest::addRow("across a line break") << S("01 03\r\n10") << S("      01       03       10 ")
                                       << S("       1        3       16 ") << S("00000001 00000011 00010000 ");
  QTest::addRow("two spaces: empty piece skipped") << S("01  03") << S("      01       03 ")
                                                   << S("       1        3 ") << S("00000001 00000011 ");
  QTest::addRow("ideographic spaces trimmed") << G(u8"　7F　") << S("      7F ") << S("     127 ") << S("01111111 ");
  // FFFFFFFF is 4294967295, so only its last eight decimal digits fit, and only its low eight
  // bits.
  QTest::addRow("FFFFFFFF: last 8 bytes") << S("FFFFFFFF") << S("FFFFFFFF ") << S("94967295 ") << S("11111111 ");
  QTest::addRow("1FF: low 8 bits") << S("1FF") << S("     1FF ") << S("     511 ") << S("11111111 ");
  // 0x123456789 is 4886718345; the hex cell also keeps only the last eight characters of the
  // piece.
  QTest::addRow("nine digits") << S("123456789") << S("23456789 ") << S("86718345 ") << S("10001001 ");
  // An invalid piece is still shown as selected in the hex cell; its decimal and binary cells
  // become question marks.
  QTest::addRow("G1 is no hex number") << S("G1") << S("      G1 ") << S("     ??? ") << S("???????? ");
  QTest::addRow("0x1F is no hex number") << S("0x1F") << S("    0x1F ") << S("     ??? ") << S("???????? ");
  QTest::addRow("lower case shown as selected") << S("ff") << S("      ff ") << S("     255 ") << S("11111111 ");
  // Four bytes in the cell; the conversion reads them as FF.
  QTest::addRow("full-width digits") << G(u8"ＦＦ") << G(u8"    ＦＦ ") << S("     255 ") << S("11111111 ");
  // Byte counting cuts the first character in half at the cell's left edge.
  QTest::addRow("double-byte text cut by bytes") << G(u8"中中中中A") << G(u8"中中中中A").substr(1) + " "
                                                 << S("     ??? ") << S("???????? ");
  // A lone LF does not split, so "01\n02" is one invalid piece and the LF stays inside its hex
  // cell.
  QTest::addRow("lone LF stays inside the piece") << S("01\n02") << S("   01\n02 ") << S("     ??? ")
                                                  << S("???????? ");
  // A selection of only separators still gives the labels with empty columns, unlike the
  // whitespace-only cases in noTip, which give no tip at all.
  QTest::addRow("only a line break: empty columns") << S("\r\n") << S() << S() << S();
  // The log never reads a line break as the second byte of a character.
  QTest::addRow("lead byte before CR LF stays in its piece")
      << S("01\xB0\r\n02") << S("     01\xB0       02 ") << S("       1        2 ") << S("00000001 00000010 ");
  // Three hundred zeros form one piece, and the hex cell shows its last eight.
  QTest::addRow("300 zeros: one cell") << S(300, '0') << S("00000000 ") << S("       0 ") << S("00000000 ");
  QTest::addRow("100 F: last 8 digits exact") << S(100, 'F') << S("FFFFFFFF ") << S("47493375 ") << S("11111111 ");
  // The value is a power of 16, so its low eight bits are all zero.
  QTest::addRow("1 and 80 zeros") << "1" + S(80, '0') << S("00000000 ") << S("86936576 ") << S("00000000 ");
  QTest::addRow("long word in lower case") << Repeated("ab", 40) << S("abababab ") << S("99475115 ")
                                           << S("10101011 ");
  QTest::addRow("long word of small value") << S(100, '0') + "1234" << S("00001234 ") << S("    4660 ")
                                            << S("00110100 ");
  // 0x5F5E100 is 10^8, so its low eight decimal digits are all zero and the cell shows them
  // instead of spaces; its low eight bits are zero too.
  QTest::addRow("long word of 10^8: zero-padded") << S(70, '0') + "5F5E100" << S("05F5E100 ") << S("00000000 ")
                                                  << S("00000000 ");
  // A bad digit at the very end of a long piece still makes the whole piece invalid.
  QTest::addRow("long word with a bad digit") << S(70, '0') + "G" << S("0000000G ") << S("     ??? ")
                                              << S("???????? ");
}

void TestRadixTip::columns() {
  QFETCH(std::string, selection);
  QFETCH(std::string, hex);
  QFETCH(std::string, decimal);
  QFETCH(std::string, binary);
  QCOMPARE(quorvel::RadixTipText(selection), Tip(hex, decimal, binary));
}

void TestRadixTip::wholeExample() {
  QCOMPARE(quorvel::RadixTipText("01 FF 1A"),
           G(u8"16进制：      01       FF       1A \r\n10进制：       1      255       26 \r\n"
             u8" 2进制：00000001 11111111 00011010 "));
}

// Empty or whitespace-only selections give an empty string, without even the labels.
void TestRadixTip::noTip_data() {
  QTest::addColumn<std::string>("selection");
  QTest::addRow("plain click") << std::string();
  QTest::addRow("spaces only") << std::string("   ");
  QTest::addRow("ideographic spaces only") << G(u8"　 　");
}

void TestRadixTip::noTip() {
  QFETCH(std::string, selection);
  QCOMPARE(quorvel::RadixTipText(selection), std::string());
}

// goes_on says the given text is only the start of the selection, and max_cells caps the number of
// cells. "…" ends every line when there are more non-empty pieces than cells, or whenever goes_on
// is set. With goes_on, a last piece with no separator after it is dropped, since it may be cut
// off.
void TestRadixTip::leftOut_data() {
  QTest::addColumn<std::string>("selection");
  QTest::addColumn<bool>("goes_on");
  QTest::addColumn<int>("max_cells");
  QTest::addColumn<std::string>("hex");
  QTest::addColumn<std::string>("decimal");
  QTest::addColumn<std::string>("binary");
  using S = std::string;
  const S more = G(u8"…");
  QTest::addRow("more pieces than cells") << S("01 02 03") << false << 2 << "      01       02 " + more
                                          << "       1        2 " + more << "00000001 00000010 " + more;
  QTest::addRow("as many pieces as cells") << S("01 02 03") << false << 3 << S("      01       02       03 ")
                                           << S("       1        2        3 ") << S("00000001 00000010 00000011 ");
  // Empty pieces after the last cell do not count as left out.
  QTest::addRow("only empty pieces after the last cell")
      << S("01 02 \r\n\r\n  ") << false << 2 << S("      01       02 ") << S("       1        2 ")
      << S("00000001 00000010 ");
  // An ideographic space inside the selection, here between a space and CR LF, is a piece of its
  // own and exceeds the single cell.
  QTest::addRow("ideographic space inside is a piece") << G(u8"01 　\r\n") << false << 1
                                                       << "      01 " + more << "       1 " + more
                                                       << "00000001 " + more;
  // With zero cells, each line is just its label followed by "…".
  QTest::addRow("no cells fit") << S("01") << false << 0 << more << more << more;
  QTest::addRow("cut-off last piece") << S("01 02 0") << true << 5 << "      01       02 " + more
                                      << "       1        2 " + more << "00000001 00000010 " + more;
  QTest::addRow("read ends after a space") << S("  01 02   ") << true << 5 << "      01       02 " + more
                                           << "       1        2 " + more << "00000001 00000010 " + more;
  QTest::addRow("read ends after CR LF") << S("01\r\n") << true << 5 << "      01 " + more << "       1 " + more
                                         << "00000001 " + more;
  QTest::addRow("read ends in an ideographic space") << G(u8"01 7F　") << true << 5 << "      01 " + more
                                                     << "       1 " + more << "00000001 " + more;
  QTest::addRow("read of leading spaces only") << G(u8"  　 ") << true << 5 << more << more << more;
  QTest::addRow("more pieces than cells, read goes on") << S("01 02 03 04") << true << 2
                                                        << "      01       02 " + more << "       1        2 " + more
                                                        << "00000001 00000010 " + more;
}

void TestRadixTip::leftOut() {
  QFETCH(std::string, selection);
  QFETCH(bool, goes_on);
  QFETCH(int, max_cells);
  QFETCH(std::string, hex);
  QFETCH(std::string, decimal);
  QFETCH(std::string, binary);
  QCOMPARE(quorvel::RadixTipText(selection, goes_on, static_cast<std::size_t>(max_cells)), Tip(hex, decimal, binary));
}

// The reader overload asks for growing lengths, which the asked column records. The first request
// is 4096 bytes, or 32 bytes a cell when that is more. While the cells are not yet filled and more
// data exists, it asks for 65536 and then 1048576 bytes, and never beyond.
void TestRadixTip::readsOnlyTheStart_data() {
  QTest::addColumn<std::string>("head");
  QTest::addColumn<std::string>("pattern");
  QTest::addColumn<qint64>("size");
  QTest::addColumn<int>("max_cells");
  QTest::addColumn<std::string>("tip");
  QTest::addColumn<QList<qint64>>("asked");
  using S = std::string;
  const S more = G(u8"…");
  constexpr qint64 k300MB = 300'000'000;
  QTest::addRow("small selection read whole") << S("01 FF") << S() << qint64{5} << 10
                                              << Tip("      01       FF ", "       1      255 ", "00000001 11111111 ")
                                              << QList<qint64>{4096};
  QTest::addRow("300 MB of hex bytes: one read") << S() << S("3F ") << k300MB << 3
                                                 << Tip(Repeated("      3F ", 3) + more, Repeated("      63 ", 3) + more,
                                                        Repeated("00111111 ", 3) + more)
                                                 << QList<qint64>{4096};
  // No separator turns up within the first 1048576 bytes, so the unfinished word is not shown at
  // all.
  QTest::addRow("300 MB word: labels only, read capped") << S() << S("0") << k300MB << 10
                                                         << Tip(more, more, more)
                                                         << QList<qint64>{4096, 65536, 1048576};
  QTest::addRow("300 MB of spaces: labels only, read capped") << S() << S(" ") << k300MB << 10
                                                              << Tip(more, more, more)
                                                              << QList<qint64>{4096, 65536, 1048576};
  // The 100000 zeros outgrow the 65536-byte request; the 1048576-byte request holds the whole
  // word, whose hex cell shows its last eight zeros.
  QTest::addRow("long first word read in steps")
      << S(100000, '0') + " 1A 2B" << S(" 3C") << qint64{10'000'000} << 2
      << Tip("00000000       1A " + more, "       0       26 " + more, "00000000 00011010 " + more)
      << QList<qint64>{4096, 65536, 1048576};
  QTest::addRow("spaces after the last piece: read to the cap")
      << S("01") << S(" ") << k300MB << 10 << Tip("      01 " + more, "       1 " + more, "00000001 " + more)
      << QList<qint64>{4096, 65536, 1048576};
  // 200 cells at 32 bytes each make the first request 6400 bytes, above 4096.
  QTest::addRow("many cells: 32 bytes a cell") << S() << S("01 ") << qint64{1'000'000} << 200
                                               << Tip(Repeated("      01 ", 200) + more, Repeated("       1 ", 200) + more,
                                                      Repeated("00000001 ", 200) + more)
                                               << QList<qint64>{6400};
}

void TestRadixTip::readsOnlyTheStart() {
  QFETCH(std::string, head);
  QFETCH(std::string, pattern);
  QFETCH(qint64, size);
  QFETCH(int, max_cells);
  QFETCH(std::string, tip);
  QFETCH(QList<qint64>, asked);
  std::vector<qint64> lengths;
  const PatternSelection selection{head, pattern, static_cast<std::size_t>(size), &lengths};
  QCOMPARE(quorvel::RadixTipText(selection, static_cast<std::size_t>(size), static_cast<std::size_t>(max_cells)), tip);
  QCOMPARE(QList<qint64>(lengths.begin(), lengths.end()), asked);
}

void TestRadixTip::lowDigitCells_data() {
  QTest::addColumn<std::string>("piece");
  using S = std::string;
  QTest::addRow("empty") << S();
  QTest::addRow("9999999: seven digits") << S("98967F");
  QTest::addRow("10^7: eight digits") << S("989680");
  QTest::addRow("10^8: nine digits") << S("5F5E100");
  QTest::addRow("leading zeros") << S("00000000000000000000000000000000005F5E0FF");
  QTest::addRow("2^53 + 1") << S("20000000000001");
  QTest::addRow("2^64") << S("10000000000000000");
  QTest::addRow("lower case") << S("deadbeefcafe");
  QTest::addRow("full-width digits") << G(u8"ＦＦ１");
  QTest::addRow("lone lead byte at the end is dropped") << S("1F\xB0");
  QTest::addRow("double-byte character") << G(u8"1中");
  QTest::addRow("bad last digit") << S("12G");
  QTest::addRow("space") << S("1 2");
  // A fixed seed keeps the random rows the same on every run; lengths up to 40 digits go far past
  // 64 bits.
  std::mt19937 random(20240611);
  const S digits = "0123456789ABCDEFabcdef";
  std::uniform_int_distribution<std::size_t> pick(0, digits.size() - 1);
  for (int length = 1; length <= 40; ++length) {
    S piece;
    for (int i = 0; i < length; ++i) piece.push_back(digits[pick(random)]);
    QTest::addRow("random, %d digits", length) << piece;
  }
}

void TestRadixTip::lowDigitCells() {
  QFETCH(std::string, piece);
  const quorvel::RadixCells cells = quorvel::LowDigitCells(piece);
  // Validity is taken from ConvertRadix, so invalid pieces are checked only for the question-mark
  // cells.
  if (quorvel::IsInvalidDigitsText(quorvel::ConvertRadix(piece, 16, 10))) {
    QCOMPARE(cells.decimal, std::string("     ??? "));
    QCOMPARE(cells.binary, std::string("???????? "));
    return;
  }
  // The references need half-width, upper-case digits, the only ones ExactDecimal and ExactBinary
  // parse.
  const std::string hex = quorvel::ToUpperAscii(quorvel::ToHalfWidth(piece));
  QCOMPARE(cells.decimal, CellOf(ExactDecimal(hex), ' '));
  QCOMPARE(cells.binary, CellOf(ExactBinary(hex), '0'));
  // Below 2^53 ConvertRadix is exact as well.
  if (hex.size() - std::min(hex.size(), hex.find_first_not_of('0')) <= 13) {
    QCOMPARE(cells.decimal, CellOf(quorvel::ConvertRadix(piece, 16, 10), ' '));
    QCOMPARE(cells.binary, CellOf(quorvel::ConvertRadix(piece, 16, 2), '0'));
  }
}

// No application object is created, since nothing here needs one.
QTEST_APPLESS_MAIN(TestRadixTip)
#include "tst_radix_tip.moc"
