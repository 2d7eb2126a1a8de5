/*
 * Table tests for three conversions that need no event loop, hence QTEST_APPLESS_MAIN:
 * ClampLineSettings, which repairs stored line settings; LineSettingsFromLists, which builds them
 * from list indices and texts; and ControlLinesFromTexts, which reads the six control-line keys
 * from texts and whose flow must come back unchanged through FlowText. Each row gives an input and
 * the value expected, and the test compares them field by field or as a whole struct.
 */
#include <QtTest>
#include <string>
#include <vector>

#include "serial/control_lines.h"
#include "serial/line_settings.h"

// Registered so that the tables can carry LineSettings and std::string values.
Q_DECLARE_METATYPE(quorvel::LineSettings)
Q_DECLARE_METATYPE(std::string)

class TestLineSettings : public QObject {
  Q_OBJECT

 private slots:
  void clamp_data();
  void clamp();
  void fromLists_data();
  void fromLists();
  void controlLinesFromTheSettingsFile_data();
  void controlLinesFromTheSettingsFile();
};

void TestLineSettings::clamp_data() {
  using quorvel::LineSettings;
  using quorvel::Parity;
  using quorvel::StopBits;
  QTest::addColumn<LineSettings>("given");
  QTest::addColumn<LineSettings>("stored");
  QTest::addRow("in range stays") << LineSettings{7, 115200, 7, StopBits::kTwo, Parity::kEven}
                                  << LineSettings{7, 115200, 7, StopBits::kTwo, Parity::kEven};
  // Port numbers below 1 become 1 and baud rates below 0 become 0; data bits, stop bits and parity
  // pass through untouched, as the last row shows with 9 data bits.
  QTest::addRow("no port selected is COM1") << LineSettings{0, 9600, 8, StopBits::kOne, Parity::kNone}
                                            << LineSettings{1, 9600, 8, StopBits::kOne, Parity::kNone};
  QTest::addRow("stored -5 port is COM1") << LineSettings{-5, 9600, 8, StopBits::kOne, Parity::kNone}
                                          << LineSettings{1, 9600, 8, StopBits::kOne, Parity::kNone};
  QTest::addRow("negative baud is 0") << LineSettings{1, -3, 8, StopBits::kOne, Parity::kNone}
                                      << LineSettings{1, 0, 8, StopBits::kOne, Parity::kNone};
  QTest::addRow("baud 0 stays") << LineSettings{1, 0, 8, StopBits::kOne, Parity::kNone}
                                << LineSettings{1, 0, 8, StopBits::kOne, Parity::kNone};
  QTest::addRow("data bits unchecked") << LineSettings{1, 9600, 0, StopBits::kOne, Parity::kNone}
                                       << LineSettings{1, 9600, 0, StopBits::kOne, Parity::kNone};
  QTest::addRow("odd data bits unchecked") << LineSettings{1, 9600, 13, StopBits::kOne, Parity::kNone}
                                           << LineSettings{1, 9600, 13, StopBits::kOne, Parity::kNone};
  QTest::addRow("all out of range at once") << LineSettings{-5, -3, 9, StopBits::kOneAndHalf, Parity::kSpace}
                                            << LineSettings{1, 0, 9, StopBits::kOneAndHalf, Parity::kSpace};
}

void TestLineSettings::clamp() {
  QFETCH(quorvel::LineSettings, given);
  QFETCH(quorvel::LineSettings, stored);
  const quorvel::LineSettings clamped = quorvel::ClampLineSettings(given);
  // Comparing field by field makes a failure message name the field that differs.
  QCOMPARE(clamped.port_number, stored.port_number);
  QCOMPARE(clamped.baud_rate, stored.baud_rate);
  QCOMPARE(clamped.data_bits, stored.data_bits);
  QCOMPARE(clamped.stop_bits, stored.stop_bits);
  QCOMPARE(clamped.parity, stored.parity);
}

void TestLineSettings::fromLists_data() {
  using quorvel::LineSettings;
  using quorvel::Parity;
  using quorvel::StopBits;
  QTest::addColumn<int>("port_index");
  QTest::addColumn<std::string>("baud_text");
  QTest::addColumn<std::string>("data_bits_text");
  QTest::addColumn<int>("stop_bits_index");
  QTest::addColumn<int>("parity_index");
  QTest::addColumn<LineSettings>("settings");
  // The port index counts from 0 and the port number from 1, so index 6 gives COM7; stop-bits
  // index 2 and parity index 2 give two stop bits and even parity.
  QTest::addRow("COM7 115200 7 2 E") << 6 << std::string("115200") << std::string("7") << 2 << 2
                                     << LineSettings{7, 115200, 7, StopBits::kTwo, Parity::kEven};
  QTest::addRow("first entries") << 0 << std::string("300") << std::string("8") << 0 << 0
                                 << LineSettings{1, 300, 8, StopBits::kOne, Parity::kNone};
  // Unclamped here: the port stores a port number of 0 as 1.
  QTest::addRow("nothing selected") << -1 << std::string() << std::string() << -1 << -1
                                    << LineSettings{0, 0, 0, StopBits::kOne, Parity::kNone};
  // Indices past the lists (stop bits 3, parity 5) give the last entries, two stop bits and space
  // parity.
  QTest::addRow("indices past the lists: the last entries")
      << 0 << std::string("9600") << std::string("8") << 3 << 5
      << LineSettings{1, 9600, 8, StopBits::kTwo, Parity::kSpace};
}

void TestLineSettings::fromLists() {
  QFETCH(int, port_index);
  QFETCH(std::string, baud_text);
  QFETCH(std::string, data_bits_text);
  QFETCH(int, stop_bits_index);
  QFETCH(int, parity_index);
  QFETCH(quorvel::LineSettings, settings);
  // The whole struct is compared at once, through LineSettings' equality operator.
  QCOMPARE(quorvel::LineSettingsFromLists(port_index, baud_text, data_bits_text, stop_bits_index, parity_index),
           settings);
}

void TestLineSettings::controlLinesFromTheSettingsFile_data() {
  // The six texts in the order ControlLinesFromTexts takes them.
  QTest::addColumn<QStringList>("texts");  // 流控, DTR, RTS, 复位线, 复位毫秒, BREAK毫秒
  QTest::addColumn<int>("flow");
  QTest::addColumn<bool>("dtr");
  QTest::addColumn<bool>("rts");
  QTest::addColumn<bool>("reset_on_rts");
  QTest::addColumn<int>("reset_ms");
  QTest::addColumn<int>("break_ms");
  // Empty texts give the defaults: no flow control, both lines raised, reset on DTR, a 100 ms
  // reset and a 250 ms break.
  QTest::addRow("no keys: the defaults") << QStringList{"", "", "", "", "", ""} << 0 << true << true << false << 100
                                         << 250;
  QTest::addRow("every key set") << QStringList{"2", "0", "0", "RTS", "40", "1000"} << 2 << false << false << true
                                 << 40 << 1000;
  // Reset 1 is raised to 10 and break 20000 is lowered to 5000; with the last row, both lengths
  // are held to 10 through 5000.
  QTest::addRow("RTS/CTS, lengths clamped") << QStringList{"1", "1", "1", "DTR", "1", "20000"} << 1 << true << true
                                            << false << 10 << 5000;
  // Flow "3" is out of range, and "x", lower-case "rts", "1e3" and "-" are not accepted forms;
  // each key falls back to its own default.
  QTest::addRow("unknown texts: the defaults") << QStringList{"3", "x", "", "rts", "1e3", "-"} << 0 << true << true
                                               << false << 100 << 250;
  // Twenty-digit numbers saturate instead of failing: the huge positive reset becomes 5000 and the
  // huge negative break becomes 10.
  QTest::addRow("numbers past any integer") << QStringList{"", "", "", "", "99999999999999999999", "-99999999999999999999"}
                                            << 0 << true << true << false << 5000 << 10;
}

void TestLineSettings::controlLinesFromTheSettingsFile() {
  QFETCH(QStringList, texts);
  QFETCH(int, flow);
  QFETCH(bool, dtr);
  QFETCH(bool, rts);
  QFETCH(bool, reset_on_rts);
  QFETCH(int, reset_ms);
  QFETCH(int, break_ms);
  std::vector<std::string> held;
  // The std::string copies live in held until the test returns, so the braced list built from them
  // refers to strings that outlive the call.
  for (const QString& text : texts) held.push_back(text.toStdString());
  const quorvel::ControlLines lines =
      quorvel::ControlLinesFromTexts({held[0], held[1], held[2], held[3], held[4], held[5]});
  QCOMPARE(static_cast<int>(lines.flow), flow);
  QCOMPARE(lines.dtr, dtr);
  QCOMPARE(lines.rts, rts);
  QCOMPARE(lines.reset_line == quorvel::ResetLine::kRts, reset_on_rts);
  QCOMPARE(lines.reset_ms, reset_ms);
  QCOMPARE(lines.break_ms, break_ms);
  // FlowText must give the number form of the flow, e.g. "2" for flow 2, so that a value read back
  // from the texts writes back the same.
  QCOMPARE(quorvel::FlowText(lines.flow), std::to_string(flow));
}

QTEST_APPLESS_MAIN(TestLineSettings)
#include "tst_line_settings.moc"
