// Every entry of the stop-bits and the parity list: the setting it stands
// for, and that setting in QSerialPort's values (the local port) and in RFC
// 2217's (the port on another machine), which the server reports back.

#include <QSerialPort>
#include <QtTest>
#include <optional>

#include "serial/line_settings.h"
#include "serial/qt_line_settings.h"
#include "serial/rfc2217_line_settings.h"

using quorvel::LineSettingsFromLists;
using quorvel::Parity;
using quorvel::StopBits;

// Registered so that addColumn and QFETCH can carry the enums and their optionals.
Q_DECLARE_METATYPE(Parity)
Q_DECLARE_METATYPE(StopBits)
Q_DECLARE_METATYPE(std::optional<Parity>)
Q_DECLARE_METATYPE(std::optional<StopBits>)

class TestLineSettingValues : public QObject {
  Q_OBJECT

 private slots:
  void stopBits_data();
  void stopBits();
  void parity_data();
  void parity();
  void rfc2217ValuesOutsideTheLists_data();
  void rfc2217ValuesOutsideTheLists();
};

void TestLineSettingValues::stopBits_data() {
  QTest::addColumn<int>("list_index");
  QTest::addColumn<StopBits>("stop_bits");
  QTest::addColumn<QSerialPort::StopBits>("qt");
  QTest::addColumn<unsigned>("rfc2217");
  // The rfc2217 column does not follow the list order: 1.5 stop bits is 3 and 2 stop bits is 2.
  QTest::addRow("1") << 0 << StopBits::kOne << QSerialPort::OneStop << 1u;
  QTest::addRow("1.5") << 1 << StopBits::kOneAndHalf << QSerialPort::OneAndHalfStop << 3u;
  QTest::addRow("2") << 2 << StopBits::kTwo << QSerialPort::TwoStop << 2u;
}

void TestLineSettingValues::stopBits() {
  QFETCH(int, list_index);
  QFETCH(StopBits, stop_bits);
  QFETCH(QSerialPort::StopBits, qt);
  QFETCH(unsigned, rfc2217);
  // Only the stop-bits index varies; port 0, baud "9600", data bits "8" and parity index 0 stay
  // fixed.
  QCOMPARE(LineSettingsFromLists(0, "9600", "8", list_index, 0).stop_bits, stop_bits);
  QCOMPARE(quorvel::QtStopBits(stop_bits), qt);
  QCOMPARE(quorvel::Rfc2217StopBits(stop_bits), rfc2217);
  // With Rfc2217StopBits above, this checks the conversion both ways for each entry.
  QCOMPARE(quorvel::StopBitsFromRfc2217(rfc2217), std::optional(stop_bits));
}

void TestLineSettingValues::parity_data() {
  QTest::addColumn<int>("list_index");
  QTest::addColumn<Parity>("parity");
  QTest::addColumn<QSerialPort::Parity>("qt");
  QTest::addColumn<unsigned>("rfc2217");
  // Here the rfc2217 value is the list index plus one, 1 to 5.
  QTest::addRow("N 无") << 0 << Parity::kNone << QSerialPort::NoParity << 1u;
  QTest::addRow("O 奇") << 1 << Parity::kOdd << QSerialPort::OddParity << 2u;
  QTest::addRow("E 偶") << 2 << Parity::kEven << QSerialPort::EvenParity << 3u;
  QTest::addRow("M 标志") << 3 << Parity::kMark << QSerialPort::MarkParity << 4u;
  QTest::addRow("S 空白") << 4 << Parity::kSpace << QSerialPort::SpaceParity << 5u;
}

void TestLineSettingValues::parity() {
  QFETCH(int, list_index);
  QFETCH(Parity, parity);
  QFETCH(QSerialPort::Parity, qt);
  QFETCH(unsigned, rfc2217);
  // Only the parity index varies; the stop-bits index stays at 0.
  QCOMPARE(LineSettingsFromLists(0, "9600", "8", 0, list_index).parity, parity);
  QCOMPARE(quorvel::QtParity(parity), qt);
  QCOMPARE(quorvel::Rfc2217Parity(parity), rfc2217);
  // The value back from the server must give the same parity as the one sent.
  QCOMPARE(quorvel::ParityFromRfc2217(rfc2217), std::optional(parity));
}

// A value a server may send that no list entry has: 0 asks for the setting
// and is none; the stop bits end at 3, the parities at 5.
void TestLineSettingValues::rfc2217ValuesOutsideTheLists_data() {
  QTest::addColumn<unsigned>("value");
  QTest::addColumn<std::optional<StopBits>>("stop_bits");
  QTest::addColumn<std::optional<Parity>>("parity");
  // 0 maps to neither; 4 lies past the last stop-bits value 3 but is mark parity; 6 lies past both
  // ranges.
  QTest::addRow("0: neither") << 0u << std::optional<StopBits>() << std::optional<Parity>();
  QTest::addRow("4: mark parity only") << 4u << std::optional<StopBits>() << std::optional(Parity::kMark);
  QTest::addRow("6: neither") << 6u << std::optional<StopBits>() << std::optional<Parity>();
}

void TestLineSettingValues::rfc2217ValuesOutsideTheLists() {
  QFETCH(unsigned, value);
  QFETCH(std::optional<StopBits>, stop_bits);
  QFETCH(std::optional<Parity>, parity);
  QCOMPARE(quorvel::StopBitsFromRfc2217(value), stop_bits);
  // An empty optional means the value is not taken as a setting.
  QCOMPARE(quorvel::ParityFromRfc2217(value), parity);
}

QTEST_APPLESS_MAIN(TestLineSettingValues)
#include "tst_line_setting_values.moc"
