/*
 * Table-driven checks of two helpers for splitting a capture across files. SplitFileName is
 * expected to put a time stamp before the last extension of the last path component, and from the
 * second attempt on a counter as well. BytesIntoFile decides how many bytes of one write go into
 * the current file, given that file's size and the split size. Each _data slot fills rows that its
 * paired slot fetches by column name, so the names and types in both must match.
 */
#include <QtTest>
#include <cstdint>
#include <string>

#include "capture/capture_split.h"

using quorvel::BytesIntoFile;
using quorvel::LocalTime;
using quorvel::SplitFileName;

// QTest data columns need a declared metatype, and this declaration lets the path and name columns
// hold std::string.
Q_DECLARE_METATYPE(std::string)

class TestCaptureSplit : public QObject {
  Q_OBJECT

 private slots:
  void splitFileName_data();
  void splitFileName();
  void bytesIntoFile_data();
  void bytesIntoFile();
};

void TestCaptureSplit::splitFileName_data() {
  QTest::addColumn<std::string>("path");
  QTest::addColumn<int>("attempt");
  QTest::addColumn<std::string>("expected");
  // The time is fixed in splitFileName, so every expected name carries the same stamp. Attempt 1
  // adds no counter, and attempt n from 2 up appends _n after the stamp.
  QTest::addRow("before the extension") << std::string("D:/x/cap.txt") << 1
                                        << std::string("D:/x/cap_20261213_000000.txt");
  QTest::addRow("a taken name gets _2 after the time") << std::string("D:/x/cap.txt") << 2
                                                       << std::string("D:/x/cap_20261213_000000_2.txt");
  QTest::addRow("then _3") << std::string("/home/u/cap.log") << 3
                           << std::string("/home/u/cap_20261213_000000_3.log");
  QTest::addRow("no extension: at the end") << std::string("/tmp/cap") << 1
                                            << std::string("/tmp/cap_20261213_000000");
  QTest::addRow("a dot in a folder is no extension") << std::string("/tmp/a.b/cap") << 1
                                                     << std::string("/tmp/a.b/cap_20261213_000000");
  QTest::addRow("a dot in a Windows folder is no extension")
      << std::string("D:\\a.b\\cap") << 1 << std::string("D:\\a.b\\cap_20261213_000000");
  // Only the last dot counts, so cap.tar.gz keeps .gz and the stamp follows cap.tar. A dot that
  // opens the name, as in .cap, belongs to the name.
  QTest::addRow("only the last dot starts the extension") << std::string("cap.tar.gz") << 1
                                                          << std::string("cap.tar_20261213_000000.gz");
  QTest::addRow("a leading dot starts no extension") << std::string("/tmp/.cap") << 1
                                                     << std::string("/tmp/.cap_20261213_000000");
  // The comparison is byte for byte, so non-ASCII bytes in a name must come through unchanged.
  QTest::addRow("GBK bytes in the name stay") << std::string("/tmp/\xB2\xE2\xCA\xD4.txt") << 1
                                              << std::string("/tmp/\xB2\xE2\xCA\xD4_20261213_000000.txt");
}

void TestCaptureSplit::splitFileName() {
  QFETCH(std::string, path);
  QFETCH(int, attempt);
  QFETCH(std::string, expected);
  QCOMPARE(SplitFileName(path, LocalTime{2026, 12, 13, 0, 0, 0}, attempt), expected);
}

void TestCaptureSplit::bytesIntoFile_data() {
  QTest::addColumn<quint64>("file_bytes");
  QTest::addColumn<quint64>("split_bytes");
  QTest::addColumn<quint64>("write_bytes");
  QTest::addColumn<quint64>("expected");
  // The rows imply three cases. A write that fits the space left (split minus file) goes in whole.
  // A write that does not fit but is no larger than a split gets 0, so a new file takes all of it.
  // A larger write fills what is left. For 900, 1000, 200: 100 are left and 200 ≤ 1000, so the
  // result is 0.
  QTest::addRow("fits") << quint64(900) << quint64(1000) << quint64(50) << quint64(50);
  QTest::addRow("fills the file exactly") << quint64(900) << quint64(1000) << quint64(100) << quint64(100);
  QTest::addRow("does not fit but fits a new file") << quint64(900) << quint64(1000) << quint64(200) << quint64(0);
  // A write of exactly split_bytes still counts as fitting a new file, so the result is 0 rather
  // than the 999 left.
  QTest::addRow("a whole file's worth starts a new file") << quint64(1) << quint64(1000) << quint64(1000)
                                                          << quint64(0);
  QTest::addRow("larger than a file fills what is left") << quint64(900) << quint64(1000) << quint64(2500)
                                                         << quint64(100);
  QTest::addRow("larger than a file into a new one") << quint64(0) << quint64(1000) << quint64(2500)
                                                     << quint64(1000);
  QTest::addRow("a full file takes nothing") << quint64(1000) << quint64(1000) << quint64(2500) << quint64(0);
  // A file already past the split size leaves nothing, so the result is 0 and not a wrapped
  // unsigned difference.
  QTest::addRow("an appended file already past the size") << quint64(5000) << quint64(1000) << quint64(10)
                                                          << quint64(0);
}

void TestCaptureSplit::bytesIntoFile() {
  QFETCH(quint64, file_bytes);
  QFETCH(quint64, split_bytes);
  QFETCH(quint64, write_bytes);
  QFETCH(quint64, expected);
  // The result is cast to quint64 so that QCOMPARE gets the same type on both sides.
  QCOMPARE(quint64(BytesIntoFile(file_bytes, split_bytes, write_bytes)), expected);
}

QTEST_APPLESS_MAIN(TestCaptureSplit)
#include "tst_capture_split.moc"
