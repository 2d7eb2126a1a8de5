// The one owner of the bytes in and out, over a real pseudo-terminal: the
// order in which every part reads a batch, a part that takes the bytes for
// a while, the send path, and a part that goes away.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "pty_pair.h"
#include "receive/traffic.h"
#include "receive/traffic_counters.h"
#include "serial/serial_port.h"

using quorvel::Traffic;
using quorvel::TrafficConsumer;

namespace {

// A part that notes what it is told, in one journal shared by all parts.
class Recorder : public QObject, public TrafficConsumer {
 public:
  Recorder(std::string name, std::vector<std::string>& journal) : name_(std::move(name)), journal_(journal) {}
  void Received(std::string_view bytes) override {
    journal_.push_back(name_ + " got " + std::string(bytes));
    received += bytes;
  }
  void Sent(std::string_view bytes) override { journal_.push_back(name_ + " saw sent " + std::string(bytes)); }
  std::string received;

 private:
  std::string name_;
  std::vector<std::string>& journal_;
};

// COM1 pinned to a pseudo-terminal, open, with its traffic.
struct Line {
  Line() {
    QDir(dir.path()).mkdir(QStringLiteral("ports"));
    QVERIFY(pty.MakeRaw());
    QVERIFY(QFile::link(pty.SlavePath(), dir.filePath(QStringLiteral("ports/COM1"))));
    port = std::make_unique<quorvel::SerialPort>(dir.path());
    QVERIFY(port->PortOpen());
    traffic = std::make_unique<Traffic>(port.get(), counters, [this](std::string_view line) {
      journal.push_back("log line " + std::string(line));
    });
  }
  // The device sends `bytes`; returns once the traffic counted them.
  void DeviceSends(const std::string& bytes) {
    const std::int64_t before = counters.RxCount();
    QVERIFY(pty.WriteMaster(bytes));
    QTRY_COMPARE_WITH_TIMEOUT(counters.RxCount(), before + static_cast<std::int64_t>(bytes.size()), 10000);
  }

  QTemporaryDir dir;
  quorvel::test::PtyPair pty;
  quorvel::TrafficCounters counters;
  std::vector<std::string> journal;
  std::unique_ptr<quorvel::SerialPort> port;
  std::unique_ptr<Traffic> traffic;
};

}  // namespace

class TestTraffic : public QObject {
  Q_OBJECT

 private slots:
  void everyPartReadsInItsOrder();
  void aPartTakesTheBytesForAWhile();
  void sendsGoThroughThePortAndAreTold();
  void aPartThatWentIsNotTold();
};

// Taps first, then the consumers in the order they came, the display last,
// whatever order they registered in.
void TestTraffic::everyPartReadsInItsOrder() {
  Line line;
  Recorder display("display", line.journal), answers("answers", line.journal), capture("capture", line.journal),
      plotter("plotter", line.journal);
  line.traffic->SetDisplay(&display, &display);
  line.traffic->AddConsumer(&answers, &answers);
  line.traffic->AddTap(&capture, &capture);
  line.traffic->AddConsumer(&plotter, &plotter);
  line.DeviceSends("AB");
  QCOMPARE(line.journal, (std::vector<std::string>{"capture got AB", "answers got AB", "plotter got AB",
                                                   "display got AB"}));
}

// While taken, the bytes go to the taps and the taker alone, and the log
// says when it began and ended; nothing is lost or doubled around it.
void TestTraffic::aPartTakesTheBytesForAWhile() {
  Line line;
  Recorder display("display", line.journal), answers("answers", line.journal), capture("capture", line.journal),
      transfer("transfer", line.journal);
  line.traffic->AddTap(&capture, &capture);
  line.traffic->AddConsumer(&answers, &answers);
  line.traffic->AddConsumer(&transfer, &transfer);
  line.traffic->SetDisplay(&display, &display);
  line.DeviceSends("1");
  QVERIFY(line.traffic->Take(&transfer, "==== start ===="));
  QVERIFY(line.traffic->IsTaken());
  QVERIFY(!line.traffic->Take(&answers, "==== another ===="));
  line.DeviceSends("2");
  line.traffic->GiveBack(&answers, "==== not the taker ====");
  line.DeviceSends("3");
  line.traffic->GiveBack(&transfer, "==== end ====");
  line.DeviceSends("4");
  QCOMPARE(capture.received, std::string("1234"));
  QCOMPARE(transfer.received, std::string("1234"));
  QCOMPARE(answers.received, std::string("14"));
  QCOMPARE(display.received, std::string("14"));
  const std::vector<std::string> lines{"log line ==== start ====", "log line ==== end ===="};
  std::vector<std::string> logged;
  for (const std::string& entry : line.journal) {
    if (entry.starts_with("log line")) logged.push_back(entry);
  }
  QCOMPARE(logged, lines);
  QCOMPARE(line.counters.RxCount(), 4);
}

void TestTraffic::sendsGoThroughThePortAndAreTold() {
  Line line;
  Recorder answers("answers", line.journal), capture("capture", line.journal);
  line.traffic->AddTap(&capture, &capture);
  line.traffic->AddConsumer(&answers, &answers);
  QVERIFY(line.traffic->Send("\x01\x03"));
  QCOMPARE(line.pty.ReadMaster(2, 5000), std::string("\x01\x03"));
  QCOMPARE(line.journal, std::vector<std::string>{"answers saw sent \x01\x03"});
  line.port->PortClose();
  QVERIFY(!line.traffic->Send("\x05"));
  QCOMPARE(line.journal.size(), std::size_t{1});
}

void TestTraffic::aPartThatWentIsNotTold() {
  Line line;
  Recorder display("display", line.journal);
  line.traffic->SetDisplay(&display, &display);
  {
    auto transfer = std::make_unique<Recorder>("transfer", line.journal);
    line.traffic->AddConsumer(transfer.get(), transfer.get());
    QVERIFY(line.traffic->Take(transfer.get(), "==== start ===="));
  }
  // The taker went without giving the bytes back: they go to the display.
  QVERIFY(!line.traffic->IsTaken());
  line.DeviceSends("Z");
  QCOMPARE(display.received, std::string("Z"));
}

QTEST_GUILESS_MAIN(TestTraffic)
#include "tst_traffic.moc"
