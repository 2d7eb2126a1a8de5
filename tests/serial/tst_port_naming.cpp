/*
 * These tests check how serial device paths are ordered and how numbered port names are resolved
 * to devices. They use real pseudo-terminals from PtyPair as the devices, and temporary folders
 * whose symlinks play the roles of ports/COMn and of a by-id folder. FindPortDevice follows the
 * link for one number, FindPortDevices must give the same answers for a whole range, and
 * StableDeviceName looks for the link in a by-id folder that leads to a given device. Dangling
 * links, and devices that have no link, must give nothing.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <string>
#include <vector>

#include "pty_pair.h"
#include "serial/device_order.h"
#include "serial/port_naming.h"

using Paths = std::vector<std::string>;
// This makes the vector usable as a data column type in QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(Paths)

class TestPortNaming : public QObject {
  Q_OBJECT

 private slots:
  void order_data();
  void order();
  void pinnedNameReachesLinkTarget_data();
  void pinnedNameReachesLinkTarget();
  void pinnedNameWithoutDeviceReachesNothing();
  void listAgreesWithSingleLookups();
  void stableNameIsTheLinkThatLeadsToTheDevice_data();
  void stableNameIsTheLinkThatLeadsToTheDevice();
};

// Expected order: /dev/ttyUSB with a number comes first, then /dev/ttyACM, both sorted by the
// number's value. All other paths follow in plain text order, so rfcomm0 comes before ttyS10, and
// ttyS10 comes before ttyS2. Duplicates are kept only once.
void TestPortNaming::order_data() {
  QTest::addColumn<Paths>("present");
  QTest::addColumn<Paths>("ordered");
  QTest::addRow("nothing present") << Paths{} << Paths{};
  QTest::addRow("one usb adapter is first")
      << Paths{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyUSB0"} << Paths{"/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyS1"};
  QTest::addRow("usb, then acm, then others")
      << Paths{"/dev/ttyS0", "/dev/ttyACM0", "/dev/ttyUSB1", "/dev/ttyAMA0", "/dev/ttyUSB0"}
      << Paths{"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyAMA0", "/dev/ttyS0"};
  QTest::addRow("numbers by value, not by text")
      << Paths{"/dev/ttyUSB10", "/dev/ttyUSB2", "/dev/ttyACM11", "/dev/ttyACM9", "/dev/ttyUSB1"}
      << Paths{"/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyACM9", "/dev/ttyACM11"};
  QTest::addRow("leading zeros do not change the value")
      << Paths{"/dev/ttyUSB010", "/dev/ttyUSB9"} << Paths{"/dev/ttyUSB9", "/dev/ttyUSB010"};
  // The number is longer than any integer type can hold, so sorting it correctly requires
  // comparing digit strings by value rather than converting them to an integer.
  QTest::addRow("number longer than any integer")
      << Paths{"/dev/ttyUSB99999999999999999999999", "/dev/ttyUSB3"}
      << Paths{"/dev/ttyUSB3", "/dev/ttyUSB99999999999999999999999"};
  QTest::addRow("others by name")
      << Paths{"/dev/ttyS10", "/dev/ttyS2", "/dev/rfcomm0"} << Paths{"/dev/rfcomm0", "/dev/ttyS10", "/dev/ttyS2"};
  // "ttyUSB" and "ttyUSBx1" have no number directly after the prefix, so they fall among the other
  // paths and are sorted by text after ttyS0.
  QTest::addRow("usb name without a number is other")
      << Paths{"/dev/ttyUSB", "/dev/ttyUSBx1", "/dev/ttyS0", "/dev/ttyUSB4"}
      << Paths{"/dev/ttyUSB4", "/dev/ttyS0", "/dev/ttyUSB", "/dev/ttyUSBx1"};
  // The USB rule applies only under /dev, so /tmp/ttyUSB0 is sorted after every ACM device.
  QTest::addRow("usb outside /dev is other")
      << Paths{"/tmp/ttyUSB0", "/dev/ttyACM0"} << Paths{"/dev/ttyACM0", "/tmp/ttyUSB0"};
  QTest::addRow("listed twice counts once")
      << Paths{"/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyS0"} << Paths{"/dev/ttyUSB0", "/dev/ttyS0"};
}

void TestPortNaming::order() {
  QFETCH(Paths, present);
  QFETCH(Paths, ordered);
  QCOMPARE(quorvel::OrderSerialDevices(present), ordered);
}

// `via_name` links ports/COM4 to an intermediate name (as /dev/serial/by-id
// does) instead of straight to the device.
void TestPortNaming::pinnedNameReachesLinkTarget_data() {
  QTest::addColumn<bool>("via_name");
  QTest::addRow("link to the device") << false;
  QTest::addRow("link to a link to the device") << true;
}

// The device path is where the chain of links finally ends, which is the pty slave. The
// description is the direct target of ports/COM4, so it is the intermediate name when via_name is
// set.
void TestPortNaming::pinnedNameReachesLinkTarget() {
  QFETCH(bool, via_name);
  quorvel::test::PtyPair pty;
  QVERIFY(pty.IsValid());
  QTemporaryDir folder;
  QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("ports")));
  QString target = pty.SlavePath();
  if (via_name) {
    target = folder.filePath(QStringLiteral("usb-Maker_Adapter-if00"));
    QVERIFY(QFile::link(pty.SlavePath(), target));
  }
  QVERIFY(QFile::link(target, folder.filePath(QStringLiteral("ports/COM4"))));

  const std::optional<quorvel::PortDevice> device = quorvel::FindPortDevice(4, folder.path());
  QVERIFY(device.has_value());
  QCOMPARE(device->path, pty.SlavePath());
  QCOMPARE(device->description, target);
}

void TestPortNaming::pinnedNameWithoutDeviceReachesNothing() {
  // A pinned adapter that is unplugged must not hand its number to whatever
  // other device happens to be n-th.
  QTemporaryDir folder;
  QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("ports")));
  // COM1 is a dangling link to a file that does not exist, so port 1 must resolve to nothing.
  QVERIFY(QFile::link(folder.filePath(QStringLiteral("unplugged")), folder.filePath(QStringLiteral("ports/COM1"))));
  QVERIFY(!quorvel::FindPortDevice(1, folder.path()).has_value());
  // An empty folder with port number 1000 must also find nothing.
  QVERIFY(!quorvel::FindPortDevice(1000, QString()).has_value());
}

// FindPortDevices(30) returns 30 entries, where entry n-1 is port n. Every entry must match
// FindPortDevice(n), whether or not that number has a link. The dangling COM2 is empty at index 1,
// and COM3 is the pty at index 2.
void TestPortNaming::listAgreesWithSingleLookups() {
  quorvel::test::PtyPair pty;
  QVERIFY(pty.IsValid());
  QTemporaryDir folder;
  QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("ports")));
  QVERIFY(QFile::link(pty.SlavePath(), folder.filePath(QStringLiteral("ports/COM3"))));
  QVERIFY(QFile::link(folder.filePath(QStringLiteral("gone")), folder.filePath(QStringLiteral("ports/COM2"))));

  const auto devices = quorvel::FindPortDevices(30, folder.path());
  QCOMPARE(devices.size(), 30);
  for (int n = 1; n <= 30; ++n) {
    const auto single = quorvel::FindPortDevice(n, folder.path());
    QCOMPARE(devices[n - 1].has_value(), single.has_value());
    if (single) QCOMPARE(devices[n - 1]->path, single->path);
  }
  QVERIFY(!devices[1].has_value());
  QCOMPARE(devices[2]->path, pty.SlavePath());
}

// A folder laid out as /dev/serial/by-id: one link per adapter, to the
// device node the system gave it this time.
void TestPortNaming::stableNameIsTheLinkThatLeadsToTheDevice_data() {
  QTest::addColumn<QString>("asked");     // "first", "second", "unlisted" or "missing"
  QTest::addColumn<QString>("expected");  // the link's name, or empty
  QTest::addRow("first adapter") << "first" << "usb-Maker_A-if00-port0";
  QTest::addRow("second adapter") << "second" << "usb-Maker_B-if00-port0";
  QTest::addRow("device with no link") << "unlisted" << "";
  QTest::addRow("device that is gone") << "missing" << "";
}

void TestPortNaming::stableNameIsTheLinkThatLeadsToTheDevice() {
  QFETCH(QString, asked);
  QFETCH(QString, expected);
  quorvel::test::PtyPair first, second, unlisted;
  QVERIFY(first.IsValid() && second.IsValid() && unlisted.IsValid());
  QTemporaryDir by_id;
  // This dangling link sits in the folder next to the real ones and must be passed over, not
  // matched or treated as an error.
  QVERIFY(QFile::link(by_id.filePath(QStringLiteral("unplugged")), by_id.filePath(QStringLiteral("usb-Maker_0-if00"))));
  QVERIFY(QFile::link(first.SlavePath(), by_id.filePath(QStringLiteral("usb-Maker_A-if00-port0"))));
  QVERIFY(QFile::link(second.SlavePath(), by_id.filePath(QStringLiteral("usb-Maker_B-if00-port0"))));

  // For "missing", the path asked for does not exist at all, so no link can lead to it.
  QString device = by_id.filePath(QStringLiteral("nothing-here"));
  if (asked == QLatin1String("first")) device = first.SlavePath();
  if (asked == QLatin1String("second")) device = second.SlavePath();
  if (asked == QLatin1String("unlisted")) device = unlisted.SlavePath();
  const QString found = quorvel::StableDeviceName(device, by_id.path());
  // A found name is the link's full path inside the folder, and no match gives a null QString.
  QCOMPARE(found, expected.isEmpty() ? QString() : by_id.filePath(expected));
}

QTEST_GUILESS_MAIN(TestPortNaming)
#include "tst_port_naming.moc"
