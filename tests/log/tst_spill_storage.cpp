/*
 * Exercises spill storage, which keeps compressed log segments in memory up to one budget, moves
 * the oldest to a spill file on disk past it, and reports how far the file goes over a second,
 * disk budget. The tests check that segments come back intact and that a cut, overwritten or full
 * file turns into a named loss. They also check that stale spill files are swept, that the freeze
 * worker returns compressed segments in submission order, and that a log store over the storage
 * reads the same as a plain store. Lost ranges show in the text as the marker lines built below.
 */
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <random>

#include "log/freeze_worker.h"
#include "log/log_store.h"
#include "log/spill_storage.h"

using quorvel::ColdLoss;
using quorvel::ColdStorage;
using quorvel::CompressSegment;
using quorvel::FreezeWorker;
using quorvel::LogPos;
using quorvel::LogStore;
using quorvel::SpillStorage;

namespace {

// Bytes that compress a little, as a device's answers do.
std::string Segment(int seed, std::size_t size = 40000) {
  // The seed fixes the content, so two calls with one seed give the same bytes and size.
  std::mt19937 random(static_cast<unsigned>(seed));
  std::string raw;
  while (raw.size() < size) raw += "AA 03 10 " + std::to_string(random() % 1000) + " CRC\n";
  return raw;
}

// Given to the store to stand for a dropped or lost range of `bytes` bytes in its text.
std::string MarkerLine(LogStore::Marker marker, LogPos bytes) {
  return std::string(marker == LogStore::Marker::kDropped ? "==== dropped " : "==== lost ") + std::to_string(bytes) +
         " ====\n";
}

}  // namespace

class TestSpillStorage : public QObject {
  Q_OBJECT

 private slots:
  void segmentsPastTheMemoryBudgetGoToDiskAndComeBack();
  void aDamagedSpillFileLosesWhatItCannotGiveBack_data();
  void aDamagedSpillFileLosesWhatItCannotGiveBack();
  void aFullDiskLosesTheSegmentAndGoesOn();
  void theDiskBudgetAsksForTheOldestToGo();
  void onlyFilesOfProgramsGoneAreRemoved();
  void theWorkerCompressesInOrder();
  void aLogOverBothBudgetsReadsAsOneWithout();
};

void TestSpillStorage::segmentsPastTheMemoryBudgetGoToDiskAndComeBack() {
  QTemporaryDir dir;
  const std::string folder = QDir(dir.path()).filePath(QStringLiteral("cache/quorvel")).toStdString();
  std::vector<std::string> raws;
  std::vector<ColdStorage::Handle> handles;
  {
    // Memory budget 20000 bytes, disk budget 1 GiB.
    SpillStorage storage(folder, 20000, 1 << 30);
    for (int i = 0; i < 30; ++i) {
      raws.push_back(Segment(i));
      handles.push_back(storage.Keep(CompressSegment(raws.back()), raws.back().size()));
      // Each Keep moves older segments out until memory is back within budget.
      QVERIFY(storage.MemoryBytes() <= 20000);
    }
    QVERIFY(storage.DiskBytesTotal() > 0);
    QVERIFY(QFile::exists(QString::fromStdString(storage.Path())));
    for (std::size_t i = 0; i < raws.size(); ++i) {
      std::string back;
      ColdLoss why = ColdLoss::kNone;
      QVERIFY(storage.Load(handles[i], &back, &why));
      QCOMPARE(back, raws[i]);
    }
    // The oldest went first.
    QVERIFY(storage.DiskBytes(handles.front()) > 0);
    // The newest is still held in memory, so it has no bytes on disk.
    QCOMPARE(storage.DiskBytes(handles.back()), std::uint64_t(0));
    const QString path = QString::fromStdString(storage.Path());
    // Forgetting everything empties the spill file but leaves it in place.
    storage.ForgetAll();
    QCOMPARE(QFileInfo(path).size(), qint64(0));
  }
  // Removed when the storage ends.
  QCOMPARE(QDir(QString::fromStdString(folder)).entryList(QDir::Files), QStringList());
}

void TestSpillStorage::aDamagedSpillFileLosesWhatItCannotGiveBack_data() {
  QTest::addColumn<QString>("damage");
  QTest::addColumn<int>("readable");  // of the 10 on disk
  QTest::addColumn<ColdLoss>("why");
  QTest::addRow("cut short to half") << "truncate" << 5 << ColdLoss::kCutShort;
  QTest::addRow("written over") << "overwrite" << 0 << ColdLoss::kUnreadable;
  // On POSIX an unlinked file stays readable through a descriptor still open on it.
  QTest::addRow("deleted: the open file stays readable") << "delete" << 10 << ColdLoss::kNone;
}

void TestSpillStorage::aDamagedSpillFileLosesWhatItCannotGiveBack() {
  QFETCH(QString, damage);
  QFETCH(int, readable);
  QFETCH(ColdLoss, why);
  QTemporaryDir dir;
  // A memory budget of 0 sends every segment straight to the spill file.
  SpillStorage storage(dir.path().toStdString(), 0, 1 << 30);
  std::vector<std::string> raws;
  std::vector<ColdStorage::Handle> handles;
  for (int i = 0; i < 10; ++i) {
    raws.push_back(Segment(i));
    handles.push_back(storage.Keep(CompressSegment(raws.back()), raws.back().size()));
  }
  const std::string path = storage.Path();
  const off_t size = static_cast<off_t>(QFileInfo(QString::fromStdString(path)).size());
  if (damage == "truncate") {
    // Every segment is the same size here, give or take: cut in the middle of the sixth.
    off_t cut = 0;
    // The first five segments lie at the file's start in order, so their sizes sum to the sixth's
    // offset; 10 more bytes leave the sixth incomplete.
    for (int i = 0; i < 5; ++i) cut += static_cast<off_t>(storage.DiskBytes(handles[i]));
    QCOMPARE(::truncate(path.c_str(), cut + 10), 0);
  } else if (damage == "overwrite") {
    const int fd = ::open(path.c_str(), O_WRONLY);
    // The junk is as long as the file, so the bytes of every segment are replaced.
    const std::string junk(static_cast<std::size_t>(size), 'J');
    QCOMPARE(::pwrite(fd, junk.data(), junk.size(), 0), static_cast<ssize_t>(junk.size()));
    ::close(fd);
  } else {
    QCOMPARE(::unlink(path.c_str()), 0);
  }
  int read_back = 0;
  for (std::size_t i = 0; i < handles.size(); ++i) {
    std::string back;
    ColdLoss loss = ColdLoss::kNone;
    if (storage.Load(handles[i], &back, &loss)) {
      QCOMPARE(back, raws[i]);
      ++read_back;
    } else {
      QCOMPARE(loss, why);
      // A failed load also marks the handle unreadable.
      QVERIFY(!storage.Readable(handles[i]));
    }
  }
  QCOMPARE(read_back, readable);
}

// A tmpfs of 64 KiB takes a few segments; the next are lost, and the
// storage takes more all the same.
void TestSpillStorage::aFullDiskLosesTheSegmentAndGoesOn() {
  QTemporaryDir dir;
  const QString disk = QDir(dir.path()).filePath(QStringLiteral("disk"));
  QVERIFY(QDir().mkpath(disk));
  // Mounting needs privileges, so the test skips where they are missing.
  if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=65536") != 0) {
    QSKIP("no tmpfs can be mounted here");
  }
  // MNT_DETACH lets the unmount go through even if the mount is still busy; the guard runs after
  // the inner block has destroyed the storage.
  auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH); });
  std::vector<ColdStorage::Handle> handles;
  std::vector<std::string> raws;
  {
    SpillStorage storage(disk.toStdString(), 0, 1 << 30);
    std::mt19937 random(5);
    for (int i = 0; i < 20; ++i) {
      std::string raw(20000, '\0');
      // Random bytes do not compress, so each segment stays near 20000 bytes and the 65536-byte
      // disk holds no more than three.
      for (char& c : raw) c = static_cast<char>(random());  // 20 KB that stay 20 KB
      raws.push_back(raw);
      handles.push_back(storage.Keep(CompressSegment(raw), raw.size()));
    }
    // Failed writes are reported here, while Keep still returned a handle for each segment.
    const std::vector<ColdLoss> failures = storage.TakeWriteFailures();
    QVERIFY(!failures.empty());
    QCOMPARE(failures.front(), ColdLoss::kDiskFull);
    int readable = 0;
    for (std::size_t i = 0; i < handles.size(); ++i) {
      std::string back;
      ColdLoss why = ColdLoss::kNone;
      if (storage.Load(handles[i], &back, &why)) {
        QCOMPARE(back, raws[i]);
        ++readable;
      } else {
        QCOMPARE(why, ColdLoss::kDiskFull);
      }
    }
    QVERIFY(readable >= 1 && readable < 20);
    // A segment lost to the full disk is not kept in memory instead.
    QCOMPARE(storage.MemoryBytes(), std::uint64_t(0));
  }
}

void TestSpillStorage::theDiskBudgetAsksForTheOldestToGo() {
  QTemporaryDir dir;
  // Disk budget 50000 bytes; the storage goes on writing past it and only reports the excess.
  SpillStorage storage(dir.path().toStdString(), 0, 50000);
  std::vector<ColdStorage::Handle> handles;
  for (int i = 0; i < 20; ++i) handles.push_back(storage.Keep(CompressSegment(Segment(i)), Segment(i).size()));
  QVERIFY(storage.DiskExcess() > 0);
  QCOMPARE(storage.DiskExcess(), storage.DiskBytesTotal() - 50000);
  // The excess shrinks as handles are forgotten from the oldest on, until it reaches zero.
  for (std::size_t i = 0; storage.DiskExcess() > 0; ++i) storage.Forget(handles[i]);
  QVERIFY(storage.DiskBytesTotal() <= 50000);
  std::string back;
  ColdLoss why = ColdLoss::kNone;
  // The newest segment is still readable after the trimming.
  QVERIFY(storage.Load(handles.back(), &back, &why));
}

void TestSpillStorage::onlyFilesOfProgramsGoneAreRemoved() {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  SpillStorage live(folder, 0, 1 << 30);
  live.Keep(CompressSegment(Segment(1)), Segment(1).size());
  // Named like a spill file but owned by no live storage, so the sweep removes it; a file of
  // another name is left alone.
  const QString stale = QDir(dir.path()).filePath(QStringLiteral("log-999999-0.spill"));
  const QString other = QDir(dir.path()).filePath(QStringLiteral("notes.txt"));
  for (const QString& name : {stale, other}) {
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
  }
  quorvel::RemoveStaleSpillFiles(folder);
  QVERIFY(!QFile::exists(stale));
  QVERIFY(QFile::exists(other));
  QVERIFY(QFile::exists(QString::fromStdString(live.Path())));
}

void TestSpillStorage::theWorkerCompressesInOrder() {
  FreezeWorker worker(1);
  for (std::uint64_t id = 1; id <= 5; ++id) worker.Submit(id, Segment(static_cast<int>(id)));
  std::vector<std::pair<std::uint64_t, std::string>> done;
  // Polls TakeDone for up to 20 seconds, gathering results as the worker finishes them.
  QTRY_VERIFY_WITH_TIMEOUT(([&] {
    for (auto& item : worker.TakeDone()) done.push_back(std::move(item));
    return done.size() == 5;
  }()), 20000);
  // Budgets of 1 GiB keep every segment in memory, so only the compression round trip is checked
  // here.
  SpillStorage storage(QDir::tempPath().toStdString(), 1 << 30, 1 << 30);
  for (std::size_t i = 0; i < done.size(); ++i) {
    // Results come back in the order their ids were submitted.
    QCOMPARE(done[i].first, std::uint64_t(i + 1));
    const std::string raw = Segment(static_cast<int>(i + 1));
    const auto handle = storage.Keep(std::move(done[i].second), raw.size());
    std::string back;
    ColdLoss why = ColdLoss::kNone;
    QVERIFY(storage.Load(handle, &back, &why));
    QCOMPARE(back, raw);
  }
  QCOMPARE(worker.InFlight(), std::size_t(0));
}

// The store over a real storage with tiny budgets: frozen, spilled, read
// back, edited near a spilled part, cut short, dropped.
void TestSpillStorage::aLogOverBothBudgetsReadsAsOneWithout() {
  QTemporaryDir dir;
  SpillStorage storage(dir.path().toStdString(), 2000, 1 << 30);
  // A store with no cold storage gets the same writes and serves as the reference text.
  LogStore plain;
  LogStore store;
  store.SetColdStorage(&storage, &MarkerLine);
  store.SetSegmentChunks(2, 4);
  std::mt19937 random(9);
  for (int i = 0; i < 4000; ++i) {
    std::string line = "[12:00:" + std::to_string(i % 60) + "] count=" + std::to_string(i) + " \xB0\xA1\n";
    plain.Insert(plain.Size(), line, 0);
    store.Insert(store.Size(), line, 0);
    std::string bytes = "\x01\x03\x00" + std::string(1, static_cast<char>(i)) + "\x00\x02";
    plain.AppendHex(bytes, 0);
    store.AppendHex(bytes, 0);
  }
  for (LogPos from = 0;;) {
    // Freezes one job at a time from `from` up to 4096 bytes short of the end, so the tail is
    // never frozen; each job starts where the last ended, and the loop stops when none is left.
    auto job = store.PrepareFreeze(from, store.Size() - 4096, 1);
    if (!job) break;
    from = job->to;
    // With a 2000-byte memory budget the completed segments soon spill to disk.
    QVERIFY(store.CompleteFreeze(job->id, CompressSegment(job->raw)));
  }
  QVERIFY(store.Hold().segments > 5);
  QVERIFY(storage.DiskBytesTotal() > 0);
  // Reading through frozen and spilled segments gives the plain store's text.
  QCOMPARE(store.Text(0, store.Size()), plain.Text(0, plain.Size()));
  // An edit in the middle of the oldest, spilled part.
  const LogPos middle = store.Size() / 5;
  plain.Insert(middle, "typed here", 0);
  store.Insert(middle, "typed here", 0);
  QCOMPARE(store.Text(0, store.Size()), plain.Text(0, plain.Size()));
  // The file cut to nothing: what was on disk shows as one line.
  const LogPos size_before = store.Size();
  QCOMPARE(::truncate(storage.Path().c_str(), 0), 0);
  std::string written;
  // Reading finds the emptied file: lost segments come out as marker lines, and the store's size
  // stays as it was until Reconcile.
  QVERIFY(store.WriteText(0, store.Size(), [&](std::string_view piece) {
    written += piece;
    return true;
  }));
  QVERIFY(written.find("==== lost ") != std::string::npos);
  QCOMPARE(store.Size(), size_before);
  const auto replaced = store.Reconcile();
  QVERIFY(!replaced.empty());
  QVERIFY(!store.TakeLosses().empty());
  const std::string text = store.Text(0, store.Size());
  // After Reconcile the stored text equals what WriteText emitted, so the markers written then are
  // what the store now holds.
  QCOMPARE(text, written);
  // The end of the log, never frozen, is what it was.
  const std::string plain_text = plain.Text(0, plain.Size());
  // The last 2000 bytes lie inside the 4096 never frozen, and the insert was far before them.
  QCOMPARE(text.substr(text.size() - 2000), plain_text.substr(plain_text.size() - 2000));
}

QTEST_APPLESS_MAIN(TestSpillStorage)
#include "tst_spill_storage.moc"
