/*
 * Checks CsvField quoting: a field is quoted when it holds a comma, a quote, a line break or a
 * space at its end, and quotes inside are doubled; other fields, inner spaces included, pass
 * unchanged. CsvLine joins fields with commas and ends the line with CRLF.
 */
#include <QtTest>

#include <string>

#include "plot/csv_text.h"

class TestCsvText : public QObject {
  Q_OBJECT

 private slots:
  void csvField_data();
  void csvField();
};

void TestCsvText::csvField_data() {
  QTest::addColumn<std::string>("field");
  QTest::addColumn<std::string>("written");
  QTest::addRow("plain") << std::string("123") << std::string("123");
  QTest::addRow("empty") << std::string() << std::string();
  QTest::addRow("comma") << std::string("a,b") << std::string("\"a,b\"");
  QTest::addRow("quotes doubled") << std::string("say \"hi\"") << std::string("\"say \"\"hi\"\"\"");
  QTest::addRow("line break") << std::string("a\nb") << std::string("\"a\nb\"");
  QTest::addRow("space at the end") << std::string("a ") << std::string("\"a \"");
  QTest::addRow("space inside") << std::string("01 02") << std::string("01 02");
}

void TestCsvText::csvField() {
  QFETCH(std::string, field);
  QFETCH(std::string, written);
  QCOMPARE(quorvel::CsvField(field), written);
  // The second field "x" shows the separator and the CRLF ending after the quoted or plain field.
  QCOMPARE(quorvel::CsvLine({field, "x"}), written + ",x\r\n");
}

QTEST_APPLESS_MAIN(TestCsvText)
#include "tst_csv_text.moc"
