/*
 * Checks the XMODEM/YMODEM framing helpers and the file-name cleaner with data-driven cases. It
 * covers the CRC-16 of byte strings and the layout of an encoded block (start byte, number and its
 * complement, padded data, check bytes). It also covers the name and size read from a YMODEM block
 * 0, and how SafeFileName reduces a received name to a bare file name. None of these functions
 * needs a window or an event loop, so the test runs without an application object.
 */
#include <QtTest>
#include <optional>
#include <string>

#include "transfer/block_framing.h"
#include "transfer/file_name.h"

using namespace quorvel;

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::optional<std::uint64_t>)

class TestBlockFraming : public QObject {
  Q_OBJECT

 private slots:
  void crc16Xmodem_data();
  void crc16Xmodem();
  void encodeBlock_data();
  void encodeBlock();
  void fileInfo_data();
  void fileInfo();
  void safeFileName_data();
  void safeFileName();
};

void TestBlockFraming::crc16Xmodem_data() {
  QTest::addColumn<std::string>("bytes");
  QTest::addColumn<int>("expected");
  // The nine digits are the usual CRC check input; the register starts at zero, so the empty
  // string and a lone zero byte both give 0.
  QTest::addRow("the check string") << std::string("123456789") << 0x31C3;
  QTest::addRow("nothing") << std::string() << 0x0000;
  QTest::addRow("one zero byte") << std::string(1, '\0') << 0x0000;
  QTest::addRow("one 0xFF") << std::string(1, '\xFF') << 0x1EF0;
  QTest::addRow("128 bytes of 0x1A") << std::string(128, '\x1A') << 0xF8B0;
}

void TestBlockFraming::crc16Xmodem() {
  QFETCH(std::string, bytes);
  QFETCH(int, expected);
  QCOMPARE(int(Crc16Xmodem(bytes)), expected);
}

void TestBlockFraming::encodeBlock_data() {
  QTest::addColumn<uint>("number");
  QTest::addColumn<std::string>("data");
  QTest::addColumn<int>("size");
  QTest::addColumn<bool>("crc");
  QTest::addColumn<char>("fill");
  // Two bytes padded with 0x1A to 128, plus one checksum byte, make a 132-byte block that starts
  // with SOH.
  QTest::addRow("short block, checksum, filled with 0x1A") << 1u << std::string("AB") << 128 << false << '\x1A';
  // A 1024-byte block selects STX; 3 + 1024 + 2 CRC bytes gives 1029.
  QTest::addRow("1K block, CRC") << 2u << std::string(1000, '\x55') << 1024 << true << '\x1A';
  // Only the low byte is sent: 257 goes out as 1, with complement 0xFE.
  QTest::addRow("the number wraps at 256") << 257u << std::string(128, '\x00') << 128 << true << '\x1A';
  // The literal is split after \0 so that the compiler does not read \012 as one octal escape; the
  // length 9 keeps the embedded zero.
  QTest::addRow("block 0 filled with zero bytes") << 0u << std::string("fw.bin\0" "12", 9) << 128 << true << '\0';
}

void TestBlockFraming::encodeBlock() {
  QFETCH(uint, number);
  QFETCH(std::string, data);
  QFETCH(int, size);
  QFETCH(bool, crc);
  QFETCH(char, fill);
  const BlockCheck check = crc ? BlockCheck::kCrc16 : BlockCheck::kChecksum;
  const std::string block = EncodeBlock(number, data, std::size_t(size), check, fill);
  QCOMPARE(block.size(), 3 + std::size_t(size) + (crc ? 2 : 1));
  // STX marks a 1K block, SOH any other size.
  QCOMPARE(block[0], size == 1024 ? kStx : kSoh);
  QCOMPARE(static_cast<unsigned char>(block[1]), static_cast<unsigned char>(number & 0xFF));
  QCOMPARE(static_cast<unsigned char>(block[2]), static_cast<unsigned char>(0xFF - (number & 0xFF)));
  std::string expected_data = data;
  expected_data.resize(std::size_t(size), fill);
  QCOMPARE(block.substr(3, std::size_t(size)), expected_data);
  const std::string check_bytes = block.substr(3 + std::size_t(size));
  QVERIFY(CheckMatches(expected_data, check_bytes, check));
  std::string damaged = expected_data;
  // Every case has at least 128 data bytes, so byte 5 exists; flipping one bit there must break
  // the check, whether it hits padding (the short case) or data.
  damaged[5] = static_cast<char>(damaged[5] ^ 0x40);
  QVERIFY(!CheckMatches(damaged, check_bytes, check));
}

void TestBlockFraming::fileInfo_data() {
  QTest::addColumn<std::string>("data");
  QTest::addColumn<std::string>("name");
  QTest::addColumn<std::optional<std::uint64_t>>("size");
  using Size = std::optional<std::uint64_t>;
  // A round trip: block 0 built by YmodemFileInfo and padded with zeros parses back to the same
  // name and size.
  QTest::addRow("name and size as sent here") << YmodemFileInfo("fw.bin", 262144) + std::string(100, '\0')
                                             << std::string("fw.bin") << Size(262144);
  // 7 bytes of name and zero, 30 of fields and one closing zero make 38; only the first field,
  // 300, is taken as the size.
  QTest::addRow("lrzsz: size, time, mode and more")
      << std::string("fw.bin\0" "300 14524133041 100644 0 1 300\0", 38) << std::string("fw.bin") << Size(300);
  // With nothing after the name, the size is unknown rather than zero.
  QTest::addRow("a name alone") << std::string("log.txt\0\0\0", 10) << std::string("log.txt") << Size();
  // An empty name, as in an all-zero block 0, marks the end of the batch.
  QTest::addRow("the end of the batch") << std::string(128, '\0') << std::string() << Size();
  QTest::addRow("size zero") << std::string("e\0" "0", 3) << std::string("e") << Size(0);
  // Twenty nines exceed the largest 64-bit value, so the size is dropped rather than wrapped.
  QTest::addRow("a size past 64 bits is none")
      << std::string("big\0" "99999999999999999999", 24) << std::string("big") << Size();
}

void TestBlockFraming::fileInfo() {
  QFETCH(std::string, data);
  QFETCH(std::string, name);
  QFETCH(std::optional<std::uint64_t>, size);
  const YmodemFile file = ParseYmodemFileInfo(data);
  QCOMPARE(file.name, name);
  QCOMPARE(file.size, size);
}

void TestBlockFraming::safeFileName_data() {
  QTest::addColumn<std::string>("name");
  QTest::addColumn<std::string>("expected");
  QTest::addRow("a plain name") << std::string("fw.bin") << std::string("fw.bin");
  // Only the part after the last separator, slash or backslash, is kept.
  QTest::addRow("parent folders") << std::string("../../etc/passwd") << std::string("passwd");
  QTest::addRow("an absolute path") << std::string("/tmp/x/fw.bin") << std::string("fw.bin");
  QTest::addRow("a Windows path") << std::string("C:\\Users\\a\\fw.bin") << std::string("fw.bin");
  // A drive letter with its colon counts as a separator too.
  QTest::addRow("a drive-relative name") << std::string("D:fw.bin") << std::string("fw.bin");
  // When nothing usable is left, the fallback passed to SafeFileName is returned.
  QTest::addRow("dots only") << std::string("..") << std::string("fallback.bin");
  QTest::addRow("a path ending in dots") << std::string("a/..") << std::string("fallback.bin");
  QTest::addRow("empty") << std::string() << std::string("fallback.bin");
  QTest::addRow("a trailing separator") << std::string("dir/") << std::string("fallback.bin");
  // Trailing dots and spaces are stripped, leaving "notes".
  QTest::addRow("trailing dots and spaces go") << std::string("notes. .") << std::string("notes");
  // Each of : * ? " < > | and the control byte 0x01 becomes an underscore.
  QTest::addRow("characters Windows forbids") << std::string("ab:c*d?e\"f<g>h|i\x01") << std::string("ab_c_d_e_f_g_h_i_");
  // 0x5C as the second byte of a GBK character is no separator.
  QTest::addRow("GBK with 0x5C inside a character") << std::string("\xB1\x5C\xB1\xED.txt")
                                                    << std::string("\xB1\x5C\xB1\xED.txt");
  // A backslash before the leaf's first byte still separates; only one inside a two-byte character
  // does not.
  QTest::addRow("GBK after a folder") << std::string("x\\\xB9\xCC\xBC\xFE.bin") << std::string("\xB9\xCC\xBC\xFE.bin");
  QTest::addRow("UTF-8 after a folder") << std::string("x/\xE5\x9B\xBA\xE4\xBB\xB6.bin")
                                        << std::string("\xE5\x9B\xBA\xE4\xBB\xB6.bin");
}

void TestBlockFraming::safeFileName() {
  QFETCH(std::string, name);
  QFETCH(std::string, expected);
  QCOMPARE(SafeFileName(name, "fallback.bin"), expected);
}

QTEST_APPLESS_MAIN(TestBlockFraming)
#include "tst_block_framing.moc"
