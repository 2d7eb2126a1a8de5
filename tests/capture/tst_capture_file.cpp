// The capture file against a real disk: every byte in order, a killed
// process, a full disk, a lost file or permission, the bound of its queue,
// its syncs and its splits. The syncs are counted and slowed by
// slow_disk.cpp, linked in.

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_file.h"
#include "slow_disk.h"

using quorvel::CaptureFailure;
using quorvel::CaptureFile;
using quorvel::CaptureOptions;
using quorvel::CaptureSplit;
using namespace std::chrono_literals;

// Registered so the failure enum can sit in a QTest data column.
Q_DECLARE_METATYPE(CaptureFailure)

namespace {

// The byte at `position` of the test stream: no period a lost, doubled or
// misplaced piece could hide in.
char StreamByte(std::uint64_t position) {
  // The top eight bits of the product make each byte depend on its absolute position. Any slice of
  // the stream can then be rebuilt with Stream(from, size) and compared.
  return static_cast<char>((position * 0x9E3779B97F4A7C15ULL) >> 56);
}

// Stream(from, size) gives bytes from through from + size − 1. For example, Stream(0, 4096)
// followed by Stream(4096, 4096) equals Stream(0, 8192), so pieces handed over back to back join
// into one prefix.
std::string Stream(std::uint64_t from, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = StreamByte(from + i);
  return bytes;
}

// An empty string counts as a prefix.
bool IsStreamPrefix(const std::string& bytes) { return bytes == Stream(0, bytes.size()); }

std::string ReadFile(const QString& path) {
  QFile file(path);
  // A missing file reads as a marker rather than as empty, so a check that expects an empty file
  // still fails when the file is absent.
  if (!file.open(QIODevice::ReadOnly)) return "<absent>";
  const QByteArray bytes = file.readAll();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void WriteFile(const QString& path, const std::string& bytes) {
  QFile file(path);
  // QVERIFY returns only from this helper, so a failed open records a failure but the calling test
  // goes on.
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Hands `bytes` over, trying again while the queue is full; the bytes the
// tries dropped are added to `dropped`.
void WriteWhole(CaptureFile& capture, std::string_view bytes, std::uint64_t& dropped) {
  // Write returns false while the queue is full. Each refused try adds the whole piece to dropped,
  // because the capture counts refused bytes the same way and the tests compare the two counts.
  // For example, a 3000-byte piece refused twice adds 6000.
  while (!capture.Write(bytes)) {
    dropped += bytes.size();
    std::this_thread::sleep_for(1ms);
  }
}

// Polls every 5 ms and returns false only once the deadline has passed with done still false.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The options of a capture into `path`, the rest as they come.
CaptureOptions Into(const QString& path) {
  CaptureOptions options;
  // encodeName gives the path in the local 8-bit file name encoding that the capture passes to the
  // system.
  options.path = QFile::encodeName(path).toStdString();
  return options;
}

std::unique_ptr<CaptureFile> Start(CaptureOptions options) {
  // Both outputs are preset so a Start that fails without setting them still shows something. The
  // warning gives the reason before the caller's QVERIFY on nullptr fails.
  CaptureFailure failure = CaptureFailure::kOther;
  int error_number = -1;
  auto capture = CaptureFile::Start(std::move(options), &failure, &error_number);
  if (capture == nullptr) qWarning("Start failed: %d, errno %d", static_cast<int>(failure), error_number);
  return capture;
}

// A local time as a point of the system clock.
std::chrono::system_clock::time_point LocalAt(int year, int month, int day, int hour, int minute, int second) {
  // A tm_isdst of -1 lets mktime decide whether daylight saving time applies at that local time.
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// A clock the test sets, read by the capture's two threads.
struct SetClock {
  // Whole seconds, kept atomic because the test thread sets them while the capture's threads read
  // them.
  std::atomic<std::int64_t> seconds{0};
  void Set(std::chrono::system_clock::time_point at) { seconds = std::chrono::system_clock::to_time_t(at); }
  std::function<std::chrono::system_clock::time_point()> Reader() {
    // The reader keeps a pointer to this clock, so the clock must outlive the capture. The tests
    // declare it before the capture, so the capture is destroyed first.
    return [this] { return std::chrono::system_clock::from_time_t(static_cast<std::time_t>(seconds.load())); };
  }
};

enum class Loss { kFolderRemoved, kFileRemoved, kFileReplaced, kFileImmutable, kFileReadOnly };

// Sets or clears the immutable flag of the file at `path`; false when the
// file system or the process cannot.
bool SetImmutable(const QString& path, bool on) {
  // Read-only access is enough for the flag ioctls.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The current flags are read first so that only the immutable bit changes. If the read fails, no
  // set is tried.
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

// The user and group id that the read-only case switches the file-system ids to when the tests run
// as root.
constexpr uid_t kNobody = 65534;

}  // namespace

class TestCaptureFile : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void writesComeOutInOrder_data();
  void writesComeOutInOrder();
  void newFileTakesTheUmask();
  void missingFolderFailsAtStart();
  void killedProcessKeepsWhatItHandedOver();
  void fullDiskStopsTheCapture_data();
  void fullDiskStopsTheCapture();
  void lostFileStopsTheCapture_data();
  void lostFileStopsTheCapture();
  void fullQueueDropsAndNotesTheGap();
  void syncsAtMostOnceASecond();
  void sizeSplitKeepsEveryByte();
  void midnightStartsANewFile_data();
  void midnightStartsANewFile();

 private:
  // One temporary folder is shared by all test functions and removed with the test object, so each
  // test uses its own file names.
  QTemporaryDir dir_;
};

void TestCaptureFile::initTestCase() {
  QVERIFY(dir_.isValid());
  // A file past the size limit fails its write instead of ending the process.
  ::signal(SIGXFSZ, SIG_IGN);
}

void TestCaptureFile::writesComeOutInOrder_data() {
  QTest::addColumn<QByteArray>("existing");
  QTest::addColumn<bool>("append");
  QTest::addColumn<int>("megabytes");
  // The 50 MiB row moves enough data to fill the queue and drop pieces. The rows with 0 megabytes
  // stop a capture that was never written to, which must still keep or truncate the existing file.
  QTest::addRow("a new file") << QByteArray() << true << 50;
  QTest::addRow("appended to an existing file") << QByteArray("kept\r\n") << true << 5;
  QTest::addRow("replacing an existing file") << QByteArray("gone\r\n") << false << 5;
  QTest::addRow("stopped idle, appending") << QByteArray("kept\r\n") << true << 0;
  QTest::addRow("stopped idle, replacing") << QByteArray("gone\r\n") << false << 0;
}

void TestCaptureFile::writesComeOutInOrder() {
  QFETCH(QByteArray, existing);
  QFETCH(bool, append);
  QFETCH(int, megabytes);
  const QString path = dir_.filePath(QStringLiteral("order.txt"));
  QFile::remove(path);
  if (!existing.isEmpty()) WriteFile(path, existing.toStdString());

  CaptureOptions options = Into(path);
  options.append = append;
  auto capture = Start(std::move(options));
  QVERIFY(capture != nullptr);
  const std::string stream = Stream(0, std::size_t(megabytes) << 20);
  // A fixed seed repeats the same piece sizes, from 1 to 65536 bytes, on every run.
  std::mt19937 random(7);
  std::uint64_t dropped = 0;
  for (std::size_t at = 0; at < stream.size();) {
    // The last piece is cut to what is left. For example, with 100 bytes left and a draw of 5000,
    // the piece is 100 bytes.
    const std::size_t size = std::min<std::size_t>(stream.size() - at, 1 + random() % 65536);
    WriteWhole(*capture, std::string_view(stream).substr(at, size), dropped);
    at += size;
  }
  // Stop must write everything still queued before the file is read below.
  capture->Stop();

  // Appending keeps the old bytes in front of the stream, while replacing starts the file empty.
  const std::string expected = (append ? existing.toStdString() : std::string()) + stream;
  QVERIFY(ReadFile(path) == expected);
  const auto status = capture->Status();
  QCOMPARE(status.failure, CaptureFailure::kNone);
  // total_bytes counts only what was handed over, whereas file_bytes also counts kept bytes. For
  // example, "kept\r\n" plus 5 MiB gives 6 + 5242880.
  QCOMPARE(status.total_bytes, quint64(stream.size()));
  QCOMPARE(status.file_bytes, quint64(expected.size()));
  QCOMPARE(status.dropped_bytes, dropped);
  QVERIFY(!capture->Write("after the stop"));
}

void TestCaptureFile::newFileTakesTheUmask() {
  const QString path = dir_.filePath(QStringLiteral("umask.txt"));
  // The umask is process-wide, so it is restored right after Start. The file must already exist
  // when Start returns, since nothing is written before the stat.
  const mode_t old_mask = ::umask(027);
  auto capture = Start(Into(path));
  ::umask(old_mask);
  QVERIFY(capture != nullptr);
  struct stat file {};
  QCOMPARE(::stat(QFile::encodeName(path).constData(), &file), 0);
  // The default mode 0666 with 027 masked out leaves 0640.
  QCOMPARE(file.st_mode & 0777, mode_t(0640));
}

void TestCaptureFile::missingFolderFailsAtStart() {
  CaptureFailure failure = CaptureFailure::kNone;
  int error_number = 0;
  // A missing folder must fail at Start with ENOENT, not later in the writer.
  const auto capture =
      CaptureFile::Start(Into(dir_.filePath(QStringLiteral("none/cap.txt"))), &failure, &error_number);
  QVERIFY(capture == nullptr);
  QCOMPARE(failure, CaptureFailure::kNoFolder);
  QCOMPARE(error_number, ENOENT);
}

void TestCaptureFile::killedProcessKeepsWhatItHandedOver() {
  const QString path = dir_.filePath(QStringLiteral("killed.bin"));
  int report[2];
  QCOMPARE(::pipe(report), 0);
  // The capture runs in a forked child, so the child can be killed with SIGKILL while its writer
  // is busy and the parent can still check the file.
  const pid_t child = ::fork();
  QVERIFY(child >= 0);
  if (child == 0) {
    // The child floods the capture at about 20 MB/s and reports after every
    // write how much it has handed over.
    ::close(report[0]);
    auto capture = CaptureFile::Start(Into(path), nullptr, nullptr);
    // Exit codes 1 and 2 are told apart from death by signal through WIFSIGNALED below. _exit
    // skips the exit handlers the child copied from the test process.
    if (capture == nullptr) ::_exit(1);
    // 4096 bytes every 200 µs is roughly 20 MB/s.
    constexpr std::size_t kPiece = 4096;
    for (std::uint64_t handed = 0;;) {
      if (capture->Write(Stream(handed, kPiece))) {
        handed += kPiece;
        // Only accepted pieces are counted, and a refused piece is offered again at the same
        // offset, so handed always marks the end of a prefix of the stream.
        if (::write(report[1], &handed, sizeof handed) != sizeof handed) ::_exit(2);
      }
      std::this_thread::sleep_for(200us);
    }
  }
  ::close(report[1]);
  // What the child had handed over by each moment, as far as known then.
  const auto start = std::chrono::steady_clock::now();
  const auto kill_at = start + 2500ms;
  std::uint64_t handed_a_second_before = 0;
  std::uint64_t handed = 0;
  while (std::chrono::steady_clock::now() < kill_at) {
    std::uint64_t count = 0;
    // read blocks until the next report. End of file or an error means the child has gone, which
    // ends the loop early.
    if (::read(report[0], &count, sizeof count) != sizeof count) break;
    handed = count;
    // Only counts read at least one second before the kill are kept, giving the amount the file
    // must hold once the process dies.
    if (std::chrono::steady_clock::now() <= kill_at - 1s) handed_a_second_before = handed;
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(report[0]);
  // Confirms the child died from the kill rather than exiting with 1 or 2.
  QVERIFY(WIFSIGNALED(status));
  QVERIFY(handed_a_second_before > 0);

  const std::string file = ReadFile(path);
  QVERIFY2(file.size() >= handed_a_second_before,
           qPrintable(QStringLiteral("%1 bytes in the file, %2 handed over a second before the kill")
                          .arg(file.size())
                          .arg(handed_a_second_before)));
  QVERIFY(IsStreamPrefix(file));
}

void TestCaptureFile::fullDiskStopsTheCapture_data() {
  // The limit row lowers RLIMIT_FSIZE to 1 MiB, which gives EFBIG because SIGXFSZ is ignored. The
  // tmpfs row mounts a 1 MiB tmpfs, which gives ENOSPC; that row is skipped when the mount is
  // refused.
  QTest::addColumn<bool>("tmpfs");
  QTest::addColumn<CaptureFailure>("failure");
  QTest::addColumn<int>("error_number");
  QTest::addRow("past the file size limit") << false << CaptureFailure::kTooLarge << EFBIG;
  QTest::addRow("a full file system") << true << CaptureFailure::kDiskFull << ENOSPC;
}

void TestCaptureFile::fullDiskStopsTheCapture() {
  QFETCH(bool, tmpfs);
  QFETCH(CaptureFailure, failure);
  QFETCH(int, error_number);
  constexpr rlim_t kLimit = rlim_t{1} << 20;
  const QString folder = dir_.filePath(tmpfs ? QStringLiteral("small") : QStringLiteral("limited"));
  QVERIFY(QDir().mkpath(folder));
  const QByteArray folder_name = QFile::encodeName(folder);
  rlimit old_limit{};
  QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  if (tmpfs) {
    if (::mount("tmpfs", folder_name.constData(), "tmpfs", 0, "size=1m") != 0) {
      QSKIP(qPrintable(QStringLiteral("no tmpfs of 1 MiB: %1").arg(QString::fromLocal8Bit(strerror(errno)))));
    }
  } else {
    rlimit limit = old_limit;
    limit.rlim_cur = kLimit;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  const QString path = folder + QStringLiteral("/full.bin");
  auto capture = Start(Into(path));
  // Three times the limit, so the limit is hit well before the stream ends.
  const std::string stream = Stream(0, 3 * kLimit);
  bool failed = false;
  // Pieces of 4096 bytes are offered until one is refused or the stream ends.
  for (std::size_t at = 0; capture != nullptr && at < stream.size() && !failed; at += 4096) {
    failed = !capture->Write(std::string_view(stream).substr(at, 4096));
  }
  // The writer thread sets the failure some time after the write that hit the limit, so the test
  // waits up to 5 s for it.
  const bool noticed = capture != nullptr && WaitFor([&] { return capture->Status().failure != CaptureFailure::kNone; }, 5s);
  const bool later_write = capture != nullptr && capture->Write("later");
  if (capture != nullptr) capture->Stop();
  const std::string file = ReadFile(path);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  if (tmpfs) ::umount2(folder_name.constData(), MNT_DETACH);

  QVERIFY(capture != nullptr);
  QVERIFY(noticed);
  QCOMPARE(capture->Status().failure, failure);
  QCOMPARE(capture->Status().error_number, error_number);
  QVERIFY(!later_write);
  // The file must hold between 1 byte and the limit, and what it holds must be an unbroken prefix
  // of the stream.
  QVERIFY(file.size() > 0 && file.size() <= kLimit);
  QVERIFY(IsStreamPrefix(file));
}

void TestCaptureFile::lostFileStopsTheCapture_data() {
  QTest::addColumn<Loss>("loss");
  QTest::addColumn<CaptureFailure>("failure");
  QTest::addColumn<int>("error_number");
  // A folder or file that vanished, or another file renamed over the path, are all expected as
  // kRemoved with ENOENT. An immutable file gives EPERM and a read-only file gives EACCES.
  QTest::addRow("folder removed") << Loss::kFolderRemoved << CaptureFailure::kRemoved << ENOENT;
  QTest::addRow("file removed") << Loss::kFileRemoved << CaptureFailure::kRemoved << ENOENT;
  QTest::addRow("another file in its place") << Loss::kFileReplaced << CaptureFailure::kRemoved << ENOENT;
  QTest::addRow("file made immutable") << Loss::kFileImmutable << CaptureFailure::kNoPermission << EPERM;
  QTest::addRow("file made read-only") << Loss::kFileReadOnly << CaptureFailure::kNoPermission << EACCES;
}

void TestCaptureFile::lostFileStopsTheCapture() {
  QFETCH(Loss, loss);
  QFETCH(CaptureFailure, failure);
  QFETCH(int, error_number);
  const QString folder = dir_.filePath(QStringLiteral("lost"));
  QVERIFY(QDir().mkpath(folder));
  const QString path = folder + QStringLiteral("/cap.txt");
  QFile::remove(path);
  const QByteArray path_name = QFile::encodeName(path);

  std::unique_ptr<CaptureFile> capture;
  if (loss == Loss::kFileReadOnly && ::geteuid() == 0) {
    // Root passes any permission bit: the capture is started as the
    // unprivileged user, whose file-system ids the writer thread inherits.
    QCOMPARE(::chmod(QFile::encodeName(dir_.path()).constData(), 0711), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    ::setfsgid(kNobody);
    ::setfsuid(kNobody);
    // setfsuid returns the previous id. Called with -1 it changes nothing, so the value it returns
    // shows whether the switch above took effect.
    const bool changed = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) == kNobody;
    if (changed) capture = Start(Into(path));
    ::setfsuid(0);
    ::setfsgid(0);
    // The skip comes only after the ids are back at 0, so the following tests still run as root.
    if (!changed) QSKIP("the file-system user cannot be changed");
  } else {
    capture = Start(Into(path));
  }
  QVERIFY(capture != nullptr);
  QVERIFY(capture->Write("before\r\n"));
  // "before\r\n" is 8 bytes. Waiting until they reach the file makes sure the file is open and
  // written before it is lost.
  QVERIFY(WaitFor([&] { return capture->Status().file_bytes == 8; }, 2s));

  switch (loss) {
    case Loss::kFolderRemoved:
      QVERIFY(QDir(folder).removeRecursively());
      break;
    case Loss::kFileRemoved:
      QVERIFY(QFile::remove(path));
      break;
    case Loss::kFileReplaced:
      // rename puts a different file at the path in one step, and the capture's open file is no
      // longer the one found there.
      WriteFile(path + QStringLiteral(".new"), "other");
      QCOMPARE(::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(), path_name.constData()), 0);
      break;
    case Loss::kFileImmutable:
      if (!SetImmutable(path, true)) QSKIP("the file system takes no immutable flag here");
      break;
    case Loss::kFileReadOnly:
      // With the writer running under ids that are not root, the permission bits are checked, so
      // writing fails.
      QCOMPARE(::chmod(path_name.constData(), 0444), 0);
      break;
  }
  const auto changed_at = std::chrono::steady_clock::now();
  const bool noticed = WaitFor(
      [&] {
        // Writing on each poll keeps data coming, so a failure seen by a write also surfaces. The
        // result is ignored because refusals are expected once the capture has failed.
        capture->Write("more\r\n");
        return capture->Status().failure != CaptureFailure::kNone;
      },
      10s);
  const auto noticed_after = std::chrono::steady_clock::now() - changed_at;
  // The flag is cleared so the folder can later be removed.
  if (loss == Loss::kFileImmutable) SetImmutable(path, false);

  QVERIFY(noticed);
  // The look at the path comes once a second; three of them is the most.
  QVERIFY(noticed_after < 3s);
  QCOMPARE(capture->Status().failure, failure);
  QCOMPARE(capture->Status().error_number, error_number);
  QVERIFY(!capture->Write("after\r\n"));
  capture->Stop();
}

void TestCaptureFile::fullQueueDropsAndNotesTheGap() {
  const QString path = dir_.filePath(QStringLiteral("gaps.txt"));
  // note(3072) gives "[3072 bytes dropped]\r\n".
  const auto note = [](std::uint64_t dropped) { return "[" + std::to_string(dropped) + " bytes dropped]\r\n"; };
  CaptureOptions options = Into(path);
  // A 64 KiB queue holds 64 of the 1024-byte pieces below.
  options.queue_bytes = 64 << 10;
  options.gap_note = note;
  auto capture = Start(std::move(options));
  QVERIFY(capture != nullptr);
  // Each sync holds the writer 1.5 s, during which the queue fills.
  quorvel::test::SetSyncDelayMs(1500);

  std::string expected;
  std::uint64_t dropped = 0;
  std::uint64_t dropped_since_note = 0;
  const auto end = std::chrono::steady_clock::now() + 3500ms;
  for (int index = 0; std::chrono::steady_clock::now() < end; ++index) {
    std::string piece = "piece " + std::to_string(index) + " ";
    // Each piece is exactly 1022 + 2 = 1024 bytes, and its index makes every piece distinct.
    piece.resize(1022, '.');
    piece += "\r\n";
    const bool queued = capture->Write(piece);
    // A note goes before the first accepted piece after refusals and carries the sum of the bytes
    // refused since the last accepted piece. A drop at the very end adds no note, so the file must
    // end with the last accepted piece.
    if (queued) {
      if (dropped_since_note > 0) expected += note(dropped_since_note);
      dropped_since_note = 0;
      expected += piece;
    } else {
      dropped += piece.size();
      dropped_since_note += piece.size();
    }
    std::this_thread::sleep_for(1ms);
  }
  capture->Stop();
  quorvel::test::SetSyncDelayMs(-1);

  // A write that waited for the disk would never have been refused.
  QVERIFY(dropped > 0);
  QCOMPARE(capture->Status().dropped_bytes, dropped);
  QVERIFY(ReadFile(path) == expected);
}

void TestCaptureFile::syncsAtMostOnceASecond() {
  const QString path = dir_.filePath(QStringLiteral("syncs.txt"));
  auto capture = Start(Into(path));
  QVERIFY(capture != nullptr);
  // A delay of 0 counts the syncs without slowing them.
  quorvel::test::SetSyncDelayMs(0);
  const int before = quorvel::test::SlowSyncs();
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < 3500ms) {
    // 100 bytes every 10 ms never fills the queue, so each write must be accepted.
    QVERIFY(capture->Write(std::string(100, 'x')));
    std::this_thread::sleep_for(10ms);
  }
  // Counted before Stop, so at_stop holds only the syncs that Stop itself causes, which must be
  // exactly one.
  const int flowing = quorvel::test::SlowSyncs() - before;
  capture->Stop();
  const int at_stop = quorvel::test::SlowSyncs() - before - flowing;
  quorvel::test::SetSyncDelayMs(-1);

  // In 3.5 s of data: at 1, 2 and 3 s after the start; at most 4 however
  // the second falls.
  QVERIFY2(flowing >= 2 && flowing <= 4, qPrintable(QString::number(flowing)));
  QCOMPARE(at_stop, 1);
}

void TestCaptureFile::sizeSplitKeepsEveryByte() {
  const QString folder = dir_.filePath(QStringLiteral("sizes"));
  QVERIFY(QDir().mkpath(folder));
  SetClock clock;
  // The clock never moves, so every split file carries the same time stamp.
  clock.Set(LocalAt(2026, 12, 13, 0, 0, 0));
  // 300000 bytes at 10000 bytes per file needs at least 30 files.
  constexpr std::uint64_t kFileBytes = 10000;
  CaptureOptions options = Into(folder + QStringLiteral("/cap.txt"));
  options.split = CaptureSplit::kSize;
  options.split_bytes = kFileBytes;
  options.clock = clock.Reader();
  auto capture = Start(std::move(options));
  QVERIFY(capture != nullptr);
  std::mt19937 random(11);
  std::string stream;
  std::uint64_t dropped = 0;
  while (stream.size() < 300000) {
    // Now and then a write larger than a whole file.
    const std::size_t size = random() % 8 == 0 ? 25000 : 1 + random() % 3000;
    const std::string piece = Stream(stream.size(), size);
    // WriteWhole retries until the piece is taken, so the same piece is always added to stream.
    WriteWhole(*capture, piece, dropped);
    stream += piece;
  }
  capture->Stop();

  // The first file keeps the given name and the second adds the clock's stamp. Later files add _N,
  // where N starts at 2 because names.size() is 2 on the first pass. For example, the third file
  // is cap_<stamp>_2.txt.
  std::vector<QString> names{QStringLiteral("cap.txt"), QStringLiteral("cap_20261213_000000.txt")};
  while (QFile::exists(folder + u'/' + QStringLiteral("cap_20261213_000000_%1.txt").arg(names.size()))) {
    names.push_back(QStringLiteral("cap_20261213_000000_%1.txt").arg(names.size()));
  }
  // No file outside this naming may exist in the folder.
  QCOMPARE(qsizetype(names.size()), QDir(folder).entryList(QDir::Files).size());
  std::string joined;
  for (const QString& name : names) {
    const std::string file = ReadFile(folder + u'/' + name);
    QVERIFY2(file.size() <= kFileBytes, qPrintable(name));
    joined += file;
  }
  // Joined in name order, the files must give back the stream exactly.
  QVERIFY(joined == stream);
  // The status reports the file being written last.
  QCOMPARE(QString::fromStdString(capture->Status().path), folder + u'/' + names.back());
  QCOMPARE(capture->Status().total_bytes, quint64(stream.size()));
}

void TestCaptureFile::midnightStartsANewFile_data() {
  QTest::addColumn<bool>("name_taken");
  QTest::addColumn<bool>("write_after");
  QTest::addColumn<QString>("new_name");
  QTest::addRow("data after midnight") << false << true << QStringLiteral("cap_20261213_000000.txt");
  // When the stamped name is taken, the next name is _2 and the file already there is left
  // untouched.
  QTest::addRow("the name taken") << true << true << QStringLiteral("cap_20261213_000000_2.txt");
  QTest::addRow("no data after midnight") << false << false << QStringLiteral("cap_20261213_000000.txt");
}

void TestCaptureFile::midnightStartsANewFile() {
  QFETCH(bool, name_taken);
  QFETCH(bool, write_after);
  QFETCH(QString, new_name);
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  if (name_taken) WriteFile(folder.filePath(QStringLiteral("cap_20261213_000000.txt")), "taken");
  SetClock clock;
  // One second before midnight, so "before" goes to the first file.
  clock.Set(LocalAt(2026, 12, 12, 23, 59, 59));
  CaptureOptions options = Into(folder.filePath(QStringLiteral("cap.txt")));
  options.split = CaptureSplit::kMidnight;
  options.clock = clock.Reader();
  auto capture = Start(std::move(options));
  QVERIFY(capture != nullptr);
  QVERIFY(capture->Write("before\r\n"));
  // Moving the clock past midnight makes the next write, or the writer's once-a-second look, open
  // the stamped file.
  clock.Set(LocalAt(2026, 12, 13, 0, 0, 0));
  if (write_after) {
    QVERIFY(capture->Write("after\r\n"));
  } else {
    // The writer looks at the clock once a second, idle or not.
    QVERIFY(WaitFor([&] { return capture->Status().path != folder.filePath(QStringLiteral("cap.txt")).toStdString(); },
                    3s));
  }
  capture->Stop();

  QCOMPARE(ReadFile(folder.filePath(QStringLiteral("cap.txt"))), std::string("before\r\n"));
  // Without data after midnight, the new file still exists but is empty.
  QCOMPARE(ReadFile(folder.filePath(new_name)), std::string(write_after ? "after\r\n" : ""));
  QCOMPARE(QString::fromStdString(capture->Status().path), folder.filePath(new_name));
  if (name_taken) QCOMPARE(ReadFile(folder.filePath(QStringLiteral("cap_20261213_000000.txt"))), std::string("taken"));
}

QTEST_APPLESS_MAIN(TestCaptureFile)
#include "tst_capture_file.moc"
