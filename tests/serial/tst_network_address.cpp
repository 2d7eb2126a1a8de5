// The addresses of serial ports on other machines: what the settings file
// keeps, read, printed back and turned into gensio's connecting strings.

#include <QTest>
#include <optional>
#include <string>

#include "serial/network_address.h"

using quorvel::NetworkAddress;

// Each test checks the network address parser in quorvel against a table of rows. It covers the
// fields the parser reads, whether IsValidNetworkAddress agrees with it, the gensio connecting
// string built from the result, and the text printed back for the settings file.
class TestNetworkAddress : public QObject {
  Q_OBJECT

 private slots:
  void readsAnAddress_data();
  void readsAnAddress();
  void refusesAnAddress_data();
  void refusesAnAddress();
  void printsTheAddressBack_data();
  void printsTheAddressBack();
};

// The kind column holds the enum as an int, so QFETCH needs no metatype for NetworkAddress::Kind.
// In the expected gensio strings, rfc2217 adds a telnet(rfc2217) layer in front of tcp. An IPv6
// host is stored without its brackets and gets an ipv6 field before it. The scheme is matched in
// any case, "00080" reads as port 80, and "10.box" counts as a name because one of its labels is
// not numeric.
void TestNetworkAddress::readsAnAddress_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("host");
  QTest::addColumn<int>("port");
  QTest::addColumn<QString>("gensio");

  QTest::addRow("rfc2217 to a name") << "rfc2217://box.lan:3001" << int(NetworkAddress::kRfc2217) << "box.lan"
                                     << 3001 << "telnet(rfc2217),tcp,box.lan,3001";
  QTest::addRow("raw tcp to an IPv4 address")
      << "tcp://192.168.1.7:4001" << int(NetworkAddress::kTcp) << "192.168.1.7" << 4001 << "tcp,192.168.1.7,4001";
  QTest::addRow("IPv6 loopback") << "rfc2217://[::1]:2000" << int(NetworkAddress::kRfc2217) << "::1" << 2000
                                 << "telnet(rfc2217),tcp,ipv6,::1,2000";
  QTest::addRow("full IPv6") << "tcp://[2001:db8:0:0:1:0:0:1]:80" << int(NetworkAddress::kTcp)
                             << "2001:db8:0:0:1:0:0:1" << 80 << "tcp,ipv6,2001:db8:0:0:1:0:0:1,80";
  QTest::addRow("IPv6 ending in IPv4") << "tcp://[::ffff:10.0.0.1]:80" << int(NetworkAddress::kTcp)
                                       << "::ffff:10.0.0.1" << 80 << "tcp,ipv6,::ffff:10.0.0.1,80";
  QTest::addRow("scheme in capitals") << "RFC2217://localhost:1" << int(NetworkAddress::kRfc2217) << "localhost"
                                      << 1 << "telnet(rfc2217),tcp,localhost,1";
  QTest::addRow("highest port") << "tcp://a-b_c:65535" << int(NetworkAddress::kTcp) << "a-b_c" << 65535
                                << "tcp,a-b_c,65535";
  QTest::addRow("port with leading zeros") << "tcp://h:00080" << int(NetworkAddress::kTcp) << "h" << 80
                                           << "tcp,h,80";
  QTest::addRow("name with a numeric label") << "tcp://10.box:9" << int(NetworkAddress::kTcp) << "10.box" << 9
                                             << "tcp,10.box,9";
}

// The same parse must give the kind, host and port of the row. The result must also pass
// IsValidNetworkAddress, so the parser and the validity check accept the same addresses, and it
// must turn into exactly the row's gensio string.
void TestNetworkAddress::readsAnAddress() {
  QFETCH(QString, text);
  QFETCH(int, kind);
  QFETCH(QString, host);
  QFETCH(int, port);
  QFETCH(QString, gensio);

  const std::optional<NetworkAddress> address = quorvel::ParseNetworkAddress(text.toStdString());
  QVERIFY(address.has_value());
  QCOMPARE(int(address->kind), kind);
  QCOMPARE(QString::fromStdString(address->host), host);
  QCOMPARE(address->port, port);
  QVERIFY(quorvel::IsValidNetworkAddress(*address));
  QCOMPARE(QString::fromStdString(quorvel::NetworkAddressGensio(*address)), gensio);
}

// The column is a QByteArray rather than a QString so that the zero-byte row keeps all of its
// bytes. Comma and parenthesis are refused in a host because they are separators in the gensio
// strings above. A bare "ipv6" is refused as a host because that word is the family field of those
// strings. The port "00080" reads as 80 while "000080" is refused, so a port may have at most five
// digits.
void TestNetworkAddress::refusesAnAddress_data() {
  QTest::addColumn<QByteArray>("text");

  QTest::addRow("empty") << QByteArray("");
  QTest::addRow("no scheme") << QByteArray("box:3001");
  QTest::addRow("unknown scheme") << QByteArray("udp://box:3001");
  QTest::addRow("scheme alone") << QByteArray("tcp://");
  QTest::addRow("no port") << QByteArray("tcp://box");
  QTest::addRow("empty port") << QByteArray("tcp://box:");
  QTest::addRow("port 0") << QByteArray("tcp://box:0");
  QTest::addRow("port above 65535") << QByteArray("tcp://box:65536");
  QTest::addRow("six-digit port") << QByteArray("tcp://box:000080");
  QTest::addRow("signed port") << QByteArray("tcp://box:+80");
  QTest::addRow("empty host") << QByteArray("tcp://:80");
  QTest::addRow("space before") << QByteArray(" tcp://box:80");
  QTest::addRow("space after") << QByteArray("tcp://box:80 ");
  QTest::addRow("path after") << QByteArray("tcp://box:80/");
  QTest::addRow("comma in host") << QByteArray("tcp://a,b:80");
  QTest::addRow("parenthesis in host") << QByteArray("tcp://a(b):80");
  QTest::addRow("empty label") << QByteArray("tcp://a..b:80");
  QTest::addRow("trailing dot") << QByteArray("tcp://box.:80");
  QTest::addRow("IPv4 out of range") << QByteArray("tcp://300.1.1.1:80");
  QTest::addRow("IPv4 with three parts") << QByteArray("tcp://10.0.1:80");
  QTest::addRow("family word as host") << QByteArray("tcp://ipv6:80");
  QTest::addRow("IPv6 without brackets") << QByteArray("tcp://::1:80");
  QTest::addRow("IPv6 unclosed") << QByteArray("tcp://[::1:80");
  QTest::addRow("IPv6 without port") << QByteArray("tcp://[::1]");
  QTest::addRow("IPv6 two gaps") << QByteArray("tcp://[1::2::3]:80");
  QTest::addRow("IPv6 nine groups") << QByteArray("tcp://[1:2:3:4:5:6:7:8:9]:80");
  QTest::addRow("IPv6 seven groups") << QByteArray("tcp://[1:2:3:4:5:6:7]:80");
  QTest::addRow("IPv6 long group") << QByteArray("tcp://[12345::1]:80");
  QTest::addRow("IPv6 not hex") << QByteArray("tcp://[::g]:80");
  QTest::addRow("IPv6 empty") << QByteArray("tcp://[]:80");
  QTest::addRow("name in brackets") << QByteArray("tcp://[box]:80");
  // The explicit length of 13 keeps the zero byte and the "x:80" after it, so the host really
  // contains a zero byte.
  QTest::addRow("zero byte in host") << QByteArray("tcp://bo\0x:80", 13);
  // 254 letters of 'a' give a host name one letter longer than the parser allows.
  QTest::addRow("host too long") << "tcp://" + QByteArray(254, 'a') + ":80";
}

// The string_view is built with the array's size, so a zero byte in the middle does not cut the
// text short before it reaches the parser.
void TestNetworkAddress::refusesAnAddress() {
  QFETCH(QByteArray, text);
  QVERIFY(!quorvel::ParseNetworkAddress(std::string_view(text.constData(), text.size())).has_value());
}

// When printed back, the scheme is lowered, the host keeps its case ("Box"), leading zeros of the
// port are dropped (023 becomes 23), and an IPv6 host gets its brackets again.
void TestNetworkAddress::printsTheAddressBack_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("printed");

  QTest::addRow("rfc2217 name") << "rfc2217://box.lan:3001" << "rfc2217://box.lan:3001";
  QTest::addRow("tcp IPv6") << "tcp://[fe80::1]:23" << "tcp://[fe80::1]:23";
  QTest::addRow("scheme lowered") << "TCP://Box:23" << "tcp://Box:23";
  QTest::addRow("leading zeros dropped") << "tcp://box:023" << "tcp://box:23";
}

// Parsing the printed text must give back an equal address, so an address saved to the settings
// file and read again does not change.
void TestNetworkAddress::printsTheAddressBack() {
  QFETCH(QString, text);
  QFETCH(QString, printed);

  const std::optional<NetworkAddress> address = quorvel::ParseNetworkAddress(text.toStdString());
  QVERIFY(address.has_value());
  const std::string back = quorvel::NetworkAddressText(*address);
  QCOMPARE(QString::fromStdString(back), printed);
  QVERIFY(quorvel::ParseNetworkAddress(back) == address);
}

QTEST_APPLESS_MAIN(TestNetworkAddress)
#include "tst_network_address.moc"
