/*
 * Checks a stream that turns text and hex writes into the form a saved log holds, both against
 * fixed cases and against a log view fed the same random writes. Each call returns only its new
 * output, so the test joins the pieces. Between calls the stream keeps whether a line is begun,
 * which decides where stamps and breaks go.
 */
#include <QtTest>
#include <random>
#include <string>

#include "gbk_literal.h"
#include "log/log_view.h"
#include "log/saved_text.h"

using quorvel::LogView;
using quorvel::SavedTextStream;
using quorvel::TextStyle;
using quorvel::test::G;

Q_DECLARE_METATYPE(std::string)

class TestSavedText : public QObject {
  Q_OBJECT

 private slots:
  void writesAsASavedLogHoldsThem_data();
  void writesAsASavedLogHoldsThem();
  void equalsTheLogAfterAnyWrites();
};

void TestSavedText::writesAsASavedLogHoldsThem_data() {
  QTest::addColumn<std::string>("writes");  // "t:" text, "h:" hex, "s" prefix: stamped; "l:" a line; '|' between
  QTest::addColumn<std::string>("saved");
  // A lone CR, a lone LF and CR LF all save as CR LF.
  QTest::addRow("text, every break as CR LF") << std::string("t:a\rb\nc\r\nd") << std::string("a\r\nb\r\nc\r\nd");
  QTest::addRow("stamps at the starts of lines of data")
      << std::string("st:A\r\nB\n\n|st:C") << std::string("[S] A\r\n[S] B\r\n\r\n[S] C");
  QTest::addRow("a line already begun gets no stamp") << std::string("t:xy|st:z\r\nw")
                                                      << std::string("xyz\r\n[S] w");
  // Each byte becomes two hex digits and a space; only the first group on a line is stamped.
  QTest::addRow("hex groups, a stamp once per line") << std::string("sh:\x01\x02|sh:\xAB|t:\r\n|sh:\x10")
                                                     << std::string("[S] 01 02 AB \r\n[S] 10 ");
  // A line written after unfinished text first ends that text with CR LF.
  QTest::addRow("a line of its own after an unfinished one")
      << std::string("t:abc|l:MARK|t:d") << std::string("abc\r\nMARK\r\nd");
  QTest::addRow("a line of its own at a line start") << std::string("t:abc\r\n|l:MARK") << std::string("abc\r\nMARK\r\n");
  QTest::addRow("GBK text") << std::string("st:" + G(u8"温度\n正常")) << std::string("[S] " + G(u8"温度\r\n[S] 正常"));
}

void TestSavedText::writesAsASavedLogHoldsThem() {
  QFETCH(std::string, writes);
  QFETCH(std::string, saved);
  SavedTextStream stream;
  std::string out;
  std::size_t from = 0;
  // The `<=` lets the write after the final '|' be read, with `to` set to the string's size.
  while (from <= writes.size()) {
    std::size_t to = writes.find('|', from);
    if (to == std::string::npos) to = writes.size();
    std::string_view write(writes.data() + from, to - from);
    // An 's' before the kind letter gives the write the "[S] " stamp.
    const bool stamped = write.front() == 's';
    if (stamped) write.remove_prefix(1);
    const std::string_view stamp = stamped ? "[S] " : "";
    // Skips the kind letter and its colon.
    const std::string_view data = write.substr(2);
    switch (write.front()) {
      case 't': out += stream.Text(data, stamp); break;
      case 'h': out += stream.Hex(data, stamp); break;
      // "l:" writes land here.
      default: out += stream.Line(data); break;
    }
    from = to + 1;
  }
  QCOMPARE(out, saved);
}

// Random writes of every kind into a log and into the stream: the stream
// holds exactly the log's text.
void TestSavedText::equalsTheLogAfterAnyWrites() {
  LogView log;
  TextStyle style;
  SavedTextStream stream;
  std::string out;
  // A fixed seed makes the sequence repeatable.
  std::mt19937 random(2026);
  // Lone CRs and LFs let a CR end one write and an LF start the next, so the stream must treat
  // breaks split across calls the same way the log does.
  const std::string pieces[] = {"ab", "\r\n", "\r", "\n", G(u8"读数"), "x\ry", "\n\n", "z\r\n"};
  for (int i = 0; i < 2000; ++i) {
    const std::string& piece = pieces[random() % std::size(pieces)];
    const bool stamped = random() % 2 != 0;
    const std::string stamp = "[" + std::to_string(i) + "] ";
    if (random() % 3 == 0) {
      if (stamped) {
        log.AppendHexStamped(piece, style, stamp, style);
        out += stream.Hex(piece, stamp);
      } else {
        log.AppendHex(piece);
        out += stream.Hex(piece);
      }
    } else if (stamped) {
      log.AppendStamped(piece, style, stamp, style);
      out += stream.Text(piece, stamp);
    } else {
      log.Append(piece);
      out += stream.Text(piece);
    }
  }
  QCOMPARE(out, log.WholeText());
}

QTEST_MAIN(TestSavedText)
#include "tst_saved_text.moc"
