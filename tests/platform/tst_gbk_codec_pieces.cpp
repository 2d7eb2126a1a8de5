/*
 * Checks the GBK conversions used piece by piece. Converting a whole string with ToGbk gives the
 * same bytes as converting each of its characters in turn and joining the results. The pieces that
 * Utf8ToGbkPieces hands to its callback add up to the conversion of the decoded whole. FromGbkChar
 * turns one GBK character into one QChar. An exhaustive loop shows that FromGbkChar agrees with
 * FromGbk on every pair that IsGbkPair accepts.
 */
#include <QtTest>
#include <string>

#include "gbk_literal.h"
#include "platform/gbk_codec.h"

namespace {

// 1 << 20 is 1048576 bytes. The UTF-8 rows are sized around it so that a slice boundary falls
// right where the tricky bytes are.
constexpr int kMegabyte = 1 << 20;

}  // namespace

// The conversions the send box uses for long texts: by runs, piece by
// piece from UTF-8, and one character at a time for painting.
class TestGbkCodecPieces : public QObject {
  Q_OBJECT

 private slots:
  void runsConvertAsTheirCharactersOneByOne_data();
  void runsConvertAsTheirCharactersOneByOne();
  void utf8PiecesAddUpToTheWholeConversion_data();
  void utf8PiecesAddUpToTheWholeConversion();
  void oneCharacterShowsAsItsDecoding_data();
  void oneCharacterShowsAsItsDecoding();
  void everyPairShowsAsFromGbkDecodesIt();
};

void TestGbkCodecPieces::runsConvertAsTheirCharactersOneByOne_data() {
  QTest::addColumn<QString>("text");
  QTest::addRow("ascii and Chinese") << QStringLiteral("01 宋体 02 →←");
  QTest::addRow("a character GBK lacks inside a run") << QStringLiteral("宋\U0001F600体");
  QTest::addRow("full-width forms and the ideographic space") << QStringLiteral("Ａ１　，。");
  QTest::addRow("the euro sign, one byte") << QStringLiteral("宋€5");
  QTest::addRow("a format character the converter drops") << QStringLiteral("宋\u200C体");
}

void TestGbkCodecPieces::runsConvertAsTheirCharactersOneByOne() {
  QFETCH(QString, text);
  std::string one_by_one;
  for (qsizetype i = 0; i < text.size();) {
    // A high surrogate and the unit after it form one character, so a character outside the basic
    // plane, such as the emoji, is converted whole.
    const qsizetype length = text[i].isHighSurrogate() ? 2 : 1;
    one_by_one += quorvel::ToGbk(text.mid(i, length));
    i += length;
  }
  QCOMPARE(quorvel::ToGbk(text), one_by_one);
}

void TestGbkCodecPieces::utf8PiecesAddUpToTheWholeConversion_data() {
  QTest::addColumn<QByteArray>("utf8");
  QTest::addColumn<int>("pieces");  // at least
  // 2 MiB plus 5 bytes of ASCII has to arrive in at least three pieces.
  QTest::addRow("ascii") << QByteArray(2 * kMegabyte + 5, '7') << 3;
  QByteArray across(kMegabyte - 1, 'a');
  across += "宋b";  // its three bytes straddle the first megabyte's end
  QTest::addRow("a character across a slice's end") << across << 2;
  QByteArray invalid(kMegabyte - 1, 'x');
  // Just before the slice end come two stray continuation bytes, then a lead byte followed by
  // ASCII, and finally a lead byte with nothing after it.
  invalid += QByteArray("\x80\x80\xE5y\xC3");
  QTest::addRow("bytes that are no UTF-8") << invalid << 2;
  QByteArray marks("\xEF\xBB\xBF");
  marks += QByteArray(kMegabyte - 3, 'm');
  // (kMegabyte − 3) plus the 3 bytes of the first mark is exactly kMegabyte, so the second byte
  // order mark begins exactly at the start of the second slice.
  marks += "\xEF\xBB\xBF" "z";
  QTest::addRow("byte order marks at the start and at a slice's start") << marks << 2;
}

void TestGbkCodecPieces::utf8PiecesAddUpToTheWholeConversion() {
  QFETCH(QByteArray, utf8);
  QFETCH(int, pieces);
  std::string joined;
  int count = 0;
  quorvel::Utf8ToGbkPieces(utf8, [&](std::string_view piece) {
    joined.append(piece);
    ++count;
  });
  // The pieces count as right only when they add up to the conversion of the whole decoded text.
  QCOMPARE(joined, quorvel::ToGbk(QString::fromUtf8(utf8)));
  QVERIFY(count >= pieces);
}

void TestGbkCodecPieces::oneCharacterShowsAsItsDecoding_data() {
  QTest::addColumn<std::string>("gbk");
  QTest::addColumn<QChar>("shown");
  QTest::addRow("ascii") << std::string("A") << QChar(u'A');
  QTest::addRow("a double-byte character") << std::string("\xCB\xCE") << QChar(u'宋');
  QTest::addRow("the ideographic space") << std::string("\xA1\xA1") << QChar(0x3000);
  // 0x30 lies below 0x40, where the trail bytes scanned by the exhaustive test begin.
  QTest::addRow("a second byte that cannot be one") << std::string("\xB0\x30") << QChar(0xFFFD);
  QTest::addRow("a lone lead byte") << std::string("\xB0") << QChar(0xFFFD);
}

void TestGbkCodecPieces::oneCharacterShowsAsItsDecoding() {
  QFETCH(std::string, gbk);
  QFETCH(QChar, shown);
  QCOMPARE(quorvel::FromGbkChar(gbk), shown);
}

void TestGbkCodecPieces::everyPairShowsAsFromGbkDecodesIt() {
  // Every lead byte from 0x81 to 0xFE is tried with every trail byte from 0x40 to 0xFE. Pairs that
  // IsGbkPair rejects are skipped.
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (!quorvel::IsGbkPair(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail))) continue;
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      const QString decoded = quorvel::FromGbk(pair);
      // When FromGbk yields anything other than a single UTF-16 unit, FromGbkChar must answer
      // U+FFFD.
      const QChar expected = decoded.size() == 1 ? decoded[0] : QChar(0xFFFD);
      if (quorvel::FromGbkChar(pair) != expected) {
        // The failing pair is reported as its lead and trail bytes in hex.
        QFAIL(qPrintable(QStringLiteral("%1 %2").arg(lead, 0, 16).arg(trail, 0, 16)));
      }
    }
  }
}

QTEST_APPLESS_MAIN(TestGbkCodecPieces)
#include "tst_gbk_codec_pieces.moc"
