/*
 * Tests SettingsStore, which reads and writes section and key values in an INI-style file with
 * CRLF lines, against exact file bytes, foreign file layouts, size bounds, non-regular files,
 * symbolic links and the choice of default path. QtTest calls init before each test function and
 * data row, so every case gets a fresh temporary folder with the store pointed at peizhi.ini
 * inside it. Data-driven slots fill rows in their _data functions and read them back with QFETCH.
 * Helpers read and write raw bytes, build odd files at the settings path, take lstat snapshots to
 * prove nothing changed, and run possibly blocking calls on a side thread with a time limit.
 */
#include <QtTest>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#endif

#include "settings/settings_store.h"
#include "gbk_literal.h"

using namespace std::string_literals;
using quorvel::SettingsStore;
using quorvel::test::G;

namespace {

// Returns the exact bytes with no decoding, or the marker "<missing>" when the file cannot be
// opened, so a missing file never compares equal to an empty one.
std::string ReadBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  const QByteArray bytes = file.readAll();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Truncate makes shorter content fully replace a longer old file. A failed QVERIFY or QCOMPARE
// here returns only from this helper; the failure is still recorded for the running test.
void WriteBytes(const QString& path, const std::string& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
 public:
  // The old value is kept only when the variable is set, so the destructor can tell unset apart
  // from set to an empty value and restore whichever it was.
  ScopedEnv(const char* name, std::optional<QByteArray> value) : name_(name) {
    if (qEnvironmentVariableIsSet(name)) old_ = qgetenv(name);
    if (value) {
      qputenv(name, *value);
    } else {
      qunsetenv(name);
    }
  }
  // Restores the state seen at construction, unsetting the variable when it had not been set.
  ~ScopedEnv() {
    if (old_) {
      qputenv(name_, *old_);
    } else {
      qunsetenv(name_);
    }
  }
  // Copying is deleted because two copies would each restore the variable, the later one undoing
  // the other.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; callers pass string literals.
  const char* name_;
  std::optional<QByteArray> old_;
};

// The three ways failedWriteKeepsOldFile makes WriteSetting fail: the folder refuses new files,
// the process file size limit cuts the write, or the value would inject lines.
enum class WriteFailure { kReadOnlyFolder, kFileSizeLimit, kLineBreakInValue };

// Things other than a settings file that can lie at its path.
enum class OddFile {
  kFolder,
  kLinkToFolder,
  kFifo,
  kCharacterDevice,
  kBlockDevice,
  kLinkToDevZero,
  kSocket,
  kDanglingLink,  // into a folder that does not exist either
  kLoopingLink,
  kSparse2GiB,    // the stored settings at its start
  kUnreadable,    // the stored settings, without read permission
};

// Symbolic links that lead to the settings file.
enum class LinkSetup { kRelative, kAbsolute, kChain, kInLinkedFolder, kToOtherFileSystem, kDangling };

// Longer than any read or write of a small file takes, even under sanitizers.
constexpr std::chrono::seconds kHangLimit{30};

// Runs `call` on a thread of its own and waits at most kHangLimit for it, so
// that a call that blocks (as opening a FIFO without a writer does) fails the
// test instead of hanging it. Nothing when the call has not returned.
template <typename Result>
std::optional<Result> CallWithin(std::function<Result()> call) {
  // The task sits in a shared_ptr that the thread also holds, so it stays alive after this
  // function has given up waiting and returned.
  auto task = std::make_shared<std::packaged_task<Result()>>(std::move(call));
  std::future<Result> result = task->get_future();
  // Detached rather than joined: joining a call that never returns would hang the test just as the
  // call would.
  std::thread([task] { (*task)(); }).detach();
  // A timeout or deferred status means the call is still running; nothing is returned and the
  // thread is left behind.
  if (result.wait_for(kHangLimit) != std::future_status::ready) return std::nullopt;
  // get also rethrows any exception thrown by the call.
  return result.get();
}

// One read done at start-up: its section, key and the default passed to ReadSetting.
struct StartupKey {
  std::string section;
  std::string key;
  std::string default_value;
};

// The keys read when the main window is created, with their defaults.
std::vector<StartupKey> StartupKeys() {
  // Computed once so the five port rows share the same section bytes.
  const std::string port = G(u8"端口");
  return {{port, "com", "0"},
          {port, G(u8"波特率"), "5"},
          {port, G(u8"校验位"), "0"},
          {port, G(u8"数据位"), "0"},
          {port, G(u8"停止位"), "0"},
          {"MoKuai", G(u8"毫秒"), "3"},
          {G(u8"自动换行"), G(u8"间隔毫秒"), "50"}};
}

// A value other than the default for every start-up key.
std::string StoredSettings() {
  // Every start-up key gets 7, which differs from each default in StartupKeys (0, 5, 3 and 50), so
  // a read that returns the default proves the stored file was not used.
  return G(u8"[端口]\r\ncom=7\r\n波特率=7\r\n校验位=7\r\n数据位=7\r\n停止位=7\r\n"
           u8"[MoKuai]\r\n毫秒=7\r\n[自动换行]\r\n间隔毫秒=7\r\n");
}

#ifdef Q_OS_UNIX

// Turns a QString path into the bytes the file system functions take.
QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// The target text is stored as given; a relative target is later resolved against the folder of
// the link, not the current directory.
bool MakeLink(const QString& target, const QString& link) {
  return ::symlink(Native(target).constData(), Native(link).constData()) == 0;
}

// The text of a symbolic link as stored; empty when `path` is no link.
QByteArray LinkText(const QString& path) {
  // readlink does not add a terminating zero, so only the returned length is copied. It fails on
  // anything that is not a link, which gives the empty result.
  char text[4096];
  const ssize_t length = ::readlink(Native(path).constData(), text, sizeof text);
  return length < 0 ? QByteArray() : QByteArray(text, static_cast<qsizetype>(length));
}

// Puts `kind` at `path` in `folder`; `skip` tells why this system or user
// cannot have it.
void MakeOddFile(OddFile kind, const QString& folder, const QString& path, QString* skip) {
  // Every case puts its object at `path`; some make extra entries in `folder`. A failed check here
  // only returns from this helper, so callers must test currentTestFailed.
  const QByteArray native = Native(path);
  switch (kind) {
    case OddFile::kFolder:
      QVERIFY(QDir().mkdir(path));
      break;
    case OddFile::kLinkToFolder:
      // The link text "real" is relative, so it resolves to the folder made here, beside the link.
      QVERIFY(QDir(folder).mkdir(QStringLiteral("real")));
      QVERIFY(MakeLink(QStringLiteral("real"), path));
      break;
    case OddFile::kFifo:
      // Opening a FIFO for reading blocks until a writer appears, which is why readers of it run
      // through CallWithin.
      QCOMPARE(::mkfifo(native.constData(), 0600), 0);
      break;
    case OddFile::kCharacterDevice:
    case OddFile::kBlockDevice: {
      // Nodes of their own, made like /dev/zero and /dev/loop0, so that a
      // faulty write replaces nothing outside the test folder.
      const bool character = kind == OddFile::kCharacterDevice;
      const mode_t type = character ? S_IFCHR : S_IFBLK;
      // When mknod is refused, as for a user without the needed privilege, the row is skipped
      // instead of failed.
      if (::mknod(native.constData(), type | 0600, character ? makedev(1, 5) : makedev(7, 0)) != 0) {
        *skip = QStringLiteral("cannot make device nodes: ") + QString::fromLocal8Bit(std::strerror(errno));
      }
      break;
    }
    case OddFile::kLinkToDevZero:
      QVERIFY(MakeLink(QStringLiteral("/dev/zero"), path));
      break;
    case OddFile::kSocket: {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // sun_path needs room for the path plus a terminating zero; the zero comes from the
      // value-initialised address.
      QVERIFY(static_cast<std::size_t>(native.size()) < sizeof address.sun_path);
      std::memcpy(address.sun_path, native.constData(), static_cast<std::size_t>(native.size()));
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      QVERIFY(fd >= 0);
      // The socket file stays on disk after close, which is all the test needs; the result is
      // checked only after close so the descriptor is released on failure too.
      const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
      ::close(fd);
      QCOMPARE(bound, 0);
      break;
    }
    case OddFile::kDanglingLink:
      // The target lies in a folder that does not exist, so following the link to create the file
      // cannot succeed.
      QVERIFY(MakeLink(QStringLiteral("gone/peizhi.ini"), path));
      break;
    case OddFile::kLoopingLink:
      // peizhi.ini points to loop and loop back to peizhi.ini, so resolving either fails with too
      // many levels of links.
      QVERIFY(MakeLink(QStringLiteral("loop"), path));
      QVERIFY(MakeLink(QStringLiteral("peizhi.ini"), QDir(folder).filePath(QStringLiteral("loop"))));
      break;
    case OddFile::kSparse2GiB: {
      WriteBytes(path, StoredSettings());
      QFile file(path);
      // 2 << 30 is 2147483648 bytes; resize extends the file with a hole, so the settings stay at
      // its start while its size is 2 GiB.
      QVERIFY(file.resize(qint64{2} << 30));
      break;
    }
    case OddFile::kUnreadable: {
      WriteBytes(path, StoredSettings());
      // Only write permission is left for the owner. A user that ignores permissions can still
      // open it, which the probe detects so the row is skipped.
      QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
      QFile probe(path);
      if (probe.open(QIODevice::ReadOnly)) *skip = QStringLiteral("this user can read files without read permission");
      break;
    }
  }
}

// What lstat tells of everything in a folder, links not followed: enough to
// see that nothing was made, replaced or changed in it.
QStringList Snapshot(const QString& folder) {
  // Comparing two snapshots shows any entry made, removed, replaced or rewritten between them.
  QStringList entries;
  // System and Hidden flags list FIFOs, sockets, devices, dangling links and dot files that a
  // plain listing would leave out.
  QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    struct stat info {};
    // lstat describes the link itself rather than its target. An entry that vanished after listing
    // is recorded as gone instead of dropped.
    if (::lstat(Native(path).constData(), &info) != 0) {
      entries << path + QStringLiteral(" gone");
      continue;
    }
    // The mode is printed in octal; the inode changes when a file is replaced by rename, and the
    // nanosecond mtime catches a rewrite that keeps the size.
    entries << QStringLiteral("%1 mode=%2 size=%3 inode=%4 mtime=%5.%6 link=%7")
                   .arg(path)
                   .arg(info.st_mode, 0, 8)
                   .arg(info.st_size)
                   .arg(info.st_ino)
                   .arg(info.st_mtim.tv_sec)
                   .arg(info.st_mtim.tv_nsec)
                   .arg(QFile::symLinkTarget(path));
  }
  // The iterator's order is not fixed, so sorting makes snapshots comparable.
  entries.sort();
  return entries;
}

#endif

}  // namespace

// These types must be registered as metatypes before QTest::addColumn and QFETCH can carry them in
// data rows.
Q_DECLARE_METATYPE(std::optional<QByteArray>)
Q_DECLARE_METATYPE(WriteFailure)
Q_DECLARE_METATYPE(OddFile)
Q_DECLARE_METATYPE(LinkSetup)

class TestSettingsStore : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void roundTrip_data();
  void roundTrip();
  void fileGrowsBySectionAndKey();
  void createsFileAndFolder();
  void defaults_data();
  void defaults();
  void leadingBlanksSkippedOnReadOnly();
  void valueCutOnRead_data();
  void valueCutOnRead();
  void readsForeignFiles_data();
  void readsForeignFiles();
  void rewriteKeepsOtherLines_data();
  void rewriteKeepsOtherLines();
  void readsEveryCallAfresh();
  void namesThatWouldNotReadBackAreRefused_data();
  void namesThatWouldNotReadBackAreRefused();
  void failedWriteKeepsOldFile_data();
  void failedWriteKeepsOldFile();
  void oddFileReadsAsDefaults_data();
  void oddFileReadsAsDefaults();
  void oddFileRefusesWrite_data();
  void oddFileRefusesWrite();
  void fileSizeBound_data();
  void fileSizeBound();
  void writeThroughLink_data();
  void writeThroughLink();
  void defaultConfigPath_data();
  void defaultConfigPath();

 private:
  // Optional so init can make a new folder for each case and cleanup can delete it at a chosen
  // moment, after restoring its permissions.
  std::optional<QTemporaryDir> dir_;
  QString path_;
  // One store serves every case; init points it at the new folder's file each time.
  SettingsStore store_;
};

// Runs before every test function and data row, so no case sees files left by another.
void TestSettingsStore::init() {
  dir_.emplace();
  QVERIFY(dir_->isValid());
  path_ = dir_->filePath(QStringLiteral("peizhi.ini"));
  // The store takes the path as file-system bytes, the same encoding Native gives.
  store_.SetConfigPath(QFile::encodeName(path_).toStdString());
}

void TestSettingsStore::cleanup() {
  // failedWriteKeepsOldFile removes write permission from the folder; without restoring it, the
  // files inside could not be deleted when dir_ is reset.
  QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  dir_.reset();
}

// Each row names a section, key and value that must read back unchanged after a write, including
// values with blanks, quotes, separators and bracket bytes.
void TestSettingsStore::roundTrip_data() {
  QTest::addColumn<std::string>("section");
  QTest::addColumn<std::string>("key");
  QTest::addColumn<std::string>("value");

  QTest::addRow("index value") << G(u8"端口") << G(u8"波特率") << std::string("5");
  QTest::addRow("empty value") << G(u8"自动换行") << G(u8"间隔毫秒") << std::string();
  QTest::addRow("chinese value") << std::string("MoKuai") << G(u8"地址起") << G(u8"甲型模块");
  QTest::addRow("blanks at both ends") << std::string("MoKuai") << G(u8"地址终") << std::string(" 2 5 1\t");
  QTest::addRow("value in quotes") << std::string("MoKuai") << G(u8"地址终") << std::string("\"251\"");
  QTest::addRow("equals sign and semicolon") << std::string("MoKuai") << G(u8"地址终") << std::string("a=b;c");
  // Second bytes 0x5D "]" and 0x5B "[" must not end or start a section name.
  QTest::addRow("brackets as second bytes") << std::string("\xB0\x5D\xB0\x5B") << std::string("\xB0\x3D")
                                            << std::string("\xB0\x5D");
}

// Writes a second setting first, so each row's write must add to or edit a file that already holds
// another section.
void TestSettingsStore::roundTrip() {
  QFETCH(std::string, section);
  QFETCH(std::string, key);
  QFETCH(std::string, value);
  QVERIFY(store_.WriteSetting(G(u8"端口"), "com", "3"));
  QVERIFY(store_.WriteSetting(section, key, value));
  QCOMPARE(store_.ReadSetting(section, key, "default"), value);
  // The first setting must survive the second write unchanged.
  QCOMPARE(store_.ReadSetting(G(u8"端口"), "com", "default"), std::string("3"));
}

// Pins the exact layout: sections in the order first written, a replaced value changed in place,
// new keys appended to their section, and an empty value stored as "key=".
void TestSettingsStore::fileGrowsBySectionAndKey() {
  QVERIFY(store_.WriteSetting(G(u8"端口"), "com", "1"));
  QVERIFY(store_.WriteSetting("MoKuai", G(u8"毫秒"), "3"));
  QVERIFY(store_.WriteSetting(G(u8"端口"), G(u8"波特率"), "5"));
  QVERIFY(store_.WriteSetting(G(u8"端口"), "com", "29"));
  QVERIFY(store_.WriteSetting(G(u8"自动换行"), G(u8"间隔毫秒"), ""));
  QCOMPARE(ReadBytes(path_), G(u8"[端口]\r\ncom=29\r\n波特率=5\r\n[MoKuai]\r\n毫秒=3\r\n[自动换行]\r\n间隔毫秒=\r\n"));
}

// Neither a nor a/b exists yet, so the write must create both folders before the file.
void TestSettingsStore::createsFileAndFolder() {
  const QString nested = dir_->filePath(QStringLiteral("a/b/peizhi.ini"));
  const SettingsStore store(QFile::encodeName(nested).toStdString());
  QVERIFY(store.WriteSetting(G(u8"自动换行"), G(u8"间隔毫秒"), "50"));
  QCOMPARE(ReadBytes(nested), G(u8"[自动换行]\r\n间隔毫秒=50\r\n"));
  // Only the settings file may remain; a leftover temporary file would show up here.
  QCOMPARE(QDir(dir_->filePath(QStringLiteral("a/b"))).entryList(QDir::Files), QStringList{"peizhi.ini"});
}

// Rows cover when the given default is returned: no file, empty file, missing section or key, or a
// key stored only in another section.
void TestSettingsStore::defaults_data() {
  QTest::addColumn<std::optional<std::string>>("file");
  QTest::addColumn<std::string>("section");
  QTest::addColumn<std::string>("key");
  QTest::addColumn<std::string>("default_value");
  QTest::addColumn<std::string>("expected");

  const std::string file = G(u8"[端口]\r\ncom=7\r\n波特率=\r\n[MoKuai]\r\n毫秒=3\r\n");
  QTest::addRow("missing file") << std::optional<std::string>() << G(u8"端口") << "com"s << "0"s << "0"s;
  QTest::addRow("empty file") << std::optional<std::string>("") << G(u8"端口") << "com"s << "0"s << "0"s;
  QTest::addRow("missing section") << std::optional(file) << G(u8"自动换行") << G(u8"间隔毫秒") << "50"s << "50"s;
  QTest::addRow("missing key") << std::optional(file) << G(u8"端口") << G(u8"校验位") << "0"s << "0"s;
  QTest::addRow("empty default") << std::optional(file) << G(u8"端口") << G(u8"校验位") << ""s << ""s;
  QTest::addRow("stored key") << std::optional(file) << G(u8"端口") << "com"s << "0"s << "7"s;
  // A key that is present with an empty value returns the empty text; the default applies only
  // when the key is absent.
  QTest::addRow("stored empty value beats default") << std::optional(file) << G(u8"端口") << G(u8"波特率") << "5"s
                                                    << ""s;
  // Keys are looked up only inside the named section.
  QTest::addRow("key of another section") << std::optional(file) << "MoKuai"s << "com"s << "0"s << "0"s;
}

void TestSettingsStore::defaults() {
  QFETCH(std::optional<std::string>, file);
  QFETCH(std::string, section);
  QFETCH(std::string, key);
  QFETCH(std::string, default_value);
  QFETCH(std::string, expected);
  if (file) WriteBytes(path_, *file);
  QCOMPARE(store_.ReadSetting(section, key, default_value), expected);
}

// Names keep their leading bytes when written, but reading skips leading control characters and
// blanks, such as \x01, tab, CR, LF and space, both in the stored names and in the names asked
// for.
void TestSettingsStore::leadingBlanksSkippedOnReadOnly() {
  QVERIFY(store_.WriteSetting(" \t" + G(u8"端口"), "\x01" "com", "4"));
  // Written as given...
  QCOMPARE(ReadBytes(path_), "[ \t" + G(u8"端口]") + "\r\n\x01" "com=4\r\n");
  // ...and found by the names without their leading blanks.
  QCOMPARE(store_.ReadSetting(G(u8"端口"), "com", "0"), std::string("4"));
  QCOMPARE(store_.ReadSetting("\r\n" + G(u8"端口"), " com", "0"), std::string("4"));
  // Leading blanks are skipped from the configuration path as well.
  const SettingsStore padded_path("  " + store_.ConfigPath());
  QCOMPARE(padded_path.ReadSetting(G(u8"端口"), "com", "0"), std::string("4"));

  // Nothing left after skipping: the empty text, not the default.
  QCOMPARE(store_.ReadSetting(" \t", "com", "0"), std::string());
  QCOMPARE(store_.ReadSetting(G(u8"端口"), "\x1F ", "0"), std::string());
  // A path of only blanks is empty after skipping and reads as the empty text.
  QCOMPARE(SettingsStore(" ").ReadSetting(G(u8"端口"), "com", "0"), std::string());
}

// Reads return at most 10239 bytes of a value, whatever its stored length; writes store it whole.
void TestSettingsStore::valueCutOnRead_data() {
  QTest::addColumn<int>("stored_length");
  QTest::addColumn<int>("read_length");
  QTest::addRow("just fits") << 10239 << 10239;
  QTest::addRow("one byte over") << 10240 << 10239;
  QTest::addRow("far over") << 50000 << 10239;
}

void TestSettingsStore::valueCutOnRead() {
  QFETCH(int, stored_length);
  QFETCH(int, read_length);
  std::string value;
  // Digits cycling 0 to 9 make a cut at the wrong position visible in the comparison.
  for (int i = 0; i < stored_length; ++i) value.push_back(static_cast<char>('0' + i % 10));
  QVERIFY(store_.WriteSetting("MoKuai", G(u8"地址起"), value));
  QCOMPARE(store_.ReadSetting("MoKuai", G(u8"地址起"), "0"), value.substr(0, static_cast<std::size_t>(read_length)));
  // The file keeps the whole value.
  QVERIFY(ReadBytes(path_).find(value + "\r\n") != std::string::npos);
}

// Rows are files written by hand or by other programs; "none" as expected means the key must not
// be found.
void TestSettingsStore::readsForeignFiles_data() {
  QTest::addColumn<std::string>("file");
  QTest::addColumn<std::string>("section");
  QTest::addColumn<std::string>("key");
  QTest::addColumn<std::string>("expected");

  const std::string port = G(u8"端口");
  QTest::addRow("LF lines") << G(u8"[MoKuai]\n毫秒=1\n[端口]\ncom=7\n") << port << "com"s << "7"s;
  // Blanks around the key, the equals sign and the value are trimmed on reading.
  QTest::addRow("blanks around equals") << G(u8"[端口]\r\ncom = 7 \r\n") << port << "com"s << "7"s;
  QTest::addRow("tabs and indentation") << G(u8"  [ 端口 ]\r\n\tcom\t=\t7\r\n") << port << "com"s << "7"s;
  QTest::addRow("comment lines") << G(u8"; com=1\r\n[端口]\r\n;com=2\r\ncom=7\r\n") << port << "com"s << "7"s;
  QTest::addRow("commented key only") << G(u8"[端口]\r\n;com=2\r\n") << port << "com"s << "none"s;
  QTest::addRow("blank lines") << G(u8"\r\n[端口]\r\n\r\n  \r\ncom=7\r\n\r\n") << port << "com"s << "7"s;
  QTest::addRow("no final line break") << G(u8"[端口]\r\ncom=7") << port << "com"s << "7"s;
  // A UTF-8 byte-order mark before the first section is skipped.
  QTest::addRow("utf-8 byte-order mark") << "\xEF\xBB\xBF[MoKuai]\r\nleixing=7\r\n"s << "MoKuai"s << "leixing"s << "7"s;
  // Section and key names compare without regard to ASCII case.
  QTest::addRow("section in other case") << G(u8"[MOKUAI]\r\n毫秒=7\r\n") << "MoKuai"s << G(u8"毫秒") << "7"s;
  QTest::addRow("key in other case") << G(u8"[端口]\r\nCoM=7\r\n") << port << "com"s << "7"s;
  // B0 61 and B0 41 are two different characters, not two cases of one.
  QTest::addRow("second bytes compare exactly") << "[A\xB0\x61]\r\ncom=7\r\n"s << "a\xB0\x41"s << "com"s << "none"s;
  // With duplicates the first match wins, for keys and for sections alike.
  QTest::addRow("duplicated key") << G(u8"[端口]\r\ncom=7\r\ncom=8\r\n") << port << "com"s << "7"s;
  QTest::addRow("duplicated section") << G(u8"[端口]\r\ncom=7\r\n[端口]\r\ncom=8\r\n") << port << "com"s << "7"s;
  QTest::addRow("same key in two sections") << G(u8"[MoKuai]\r\ncom=1\r\n[端口]\r\ncom=7\r\n") << port << "com"s
                                            << "7"s;
  // A key above every section header belongs to no section.
  QTest::addRow("key before any section") << G(u8"com=1\r\n[端口]\r\n") << port << "com"s << "none"s;
  // Surrounding quotes are removed and the blanks inside them kept.
  QTest::addRow("quoted value") << G(u8"[端口]\r\ncom=\" 7 \"\r\n") << port << "com"s << " 7 "s;
  QTest::addRow("line without equals skipped") << G(u8"[端口]\r\ngarbage\r\ncom=7\r\n") << port << "com"s << "7"s;
}

void TestSettingsStore::readsForeignFiles() {
  QFETCH(std::string, file);
  QFETCH(std::string, section);
  QFETCH(std::string, key);
  QFETCH(std::string, expected);
  WriteBytes(path_, file);
  QCOMPARE(store_.ReadSetting(section, key, "none"), expected);
}

// Each row gives the file before and after one write: only the line of the key changes or a single
// line is inserted, and every other byte stays as it was.
void TestSettingsStore::rewriteKeepsOtherLines_data() {
  QTest::addColumn<std::string>("file");
  QTest::addColumn<std::string>("section");
  QTest::addColumn<std::string>("key");
  QTest::addColumn<std::string>("value");
  QTest::addColumn<std::string>("expected");

  const std::string port = G(u8"端口");
  // The replaced line is written afresh as "com=4" with CRLF, dropping its indentation and blanks,
  // while the other lines keep their LF breaks and the missing final break stays missing.
  QTest::addRow("replace in LF file") << G(u8"; top\n[端口]\n  com = 1\n\n[MoKuai]\n毫秒=3") << port << "com"s << "4"s
                                      << G(u8"; top\n[端口]\ncom=4\r\n\n[MoKuai]\n毫秒=3");
  // A new key goes right after the last key of its section, before the blank line and comment that
  // precede the next section.
  QTest::addRow("new key before gap and comment")
      << G(u8"[端口]\r\ncom=1\r\n\r\n; next\r\n[MoKuai]\r\n毫秒=3\r\n") << port << G(u8"波特率") << "5"s
      << G(u8"[端口]\r\ncom=1\r\n波特率=5\r\n\r\n; next\r\n[MoKuai]\r\n毫秒=3\r\n");
  QTest::addRow("new key in header-only section") << G(u8"[端口]\r\n[MoKuai]\r\n") << port << "com"s << "0"s
                                                  << G(u8"[端口]\r\ncom=0\r\n[MoKuai]\r\n");
  // A line break is added to the unterminated last line before the new line is appended.
  QTest::addRow("new key after last line without break") << G(u8"[端口]\r\ncom=1") << port << G(u8"波特率") << "5"s
                                                         << G(u8"[端口]\r\ncom=1\r\n波特率=5\r\n");
  QTest::addRow("new section after last line without break")
      << G(u8"[端口]\r\ncom=1") << "MoKuai"s << G(u8"毫秒") << "3"s << G(u8"[端口]\r\ncom=1\r\n[MoKuai]\r\n毫秒=3\r\n");
  QTest::addRow("byte-order mark kept") << "\xEF\xBB\xBF[MoKuai]\r\n"s << "MoKuai"s << "leixing"s << "1"s
                                        << "\xEF\xBB\xBF[MoKuai]\r\nleixing=1\r\n"s;
  // Only the first of two duplicated keys is replaced, the one that reading finds.
  QTest::addRow("first duplicate replaced") << G(u8"[端口]\r\ncom=7\r\ncom=8\r\n") << port << "com"s << "2"s
                                            << G(u8"[端口]\r\ncom=2\r\ncom=8\r\n");
  // The replaced line takes the key as given, in its new case.
  QTest::addRow("key in other case replaced") << G(u8"[端口]\r\nCOM=7\r\n") << port << "com"s << "2"s
                                              << G(u8"[端口]\r\ncom=2\r\n");
  QTest::addRow("unrelated lines kept") << G(u8"[端口]\r\ngarbage\r\ncom=1\r\n[x]\r\na = b ; c\r\n") << port << "com"s
                                        << "2"s << G(u8"[端口]\r\ngarbage\r\ncom=2\r\n[x]\r\na = b ; c\r\n");
}

// Compares the whole file after the write and checks that no other file was left in the folder.
void TestSettingsStore::rewriteKeepsOtherLines() {
  QFETCH(std::string, file);
  QFETCH(std::string, section);
  QFETCH(std::string, key);
  QFETCH(std::string, value);
  QFETCH(std::string, expected);
  WriteBytes(path_, file);
  QVERIFY(store_.WriteSetting(section, key, value));
  QCOMPARE(ReadBytes(path_), expected);
  QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{"peizhi.ini"});
}

// Changes made to the file outside the store are seen by the next read and kept by the next write,
// so the store holds no cached copy.
void TestSettingsStore::readsEveryCallAfresh() {
  QVERIFY(store_.WriteSetting(G(u8"端口"), "com", "1"));
  QCOMPARE(store_.ReadSetting(G(u8"端口"), "com", "0"), std::string("1"));
  WriteBytes(path_, G(u8"[端口]\r\ncom=2\r\n"));
  QCOMPARE(store_.ReadSetting(G(u8"端口"), "com", "0"), std::string("2"));
  WriteBytes(path_, G(u8"[端口]\r\ncom=3\r\n[MoKuai]\r\n"));
  QVERIFY(store_.WriteSetting("MoKuai", "x", "4"));
  QCOMPARE(ReadBytes(path_), G(u8"[端口]\r\ncom=3\r\n[MoKuai]\r\nx=4\r\n"));
}

// Each row holds a name that, once written, would not be found again by reading.
void TestSettingsStore::namesThatWouldNotReadBackAreRefused_data() {
  QTest::addColumn<std::string>("section");
  QTest::addColumn<std::string>("key");
  // A trailing 0xB0 lead byte would pair with the closing bracket or equals sign written after it.
  QTest::addRow("section ending in a lead byte") << std::string("MoKuai\xB0") << std::string("k");
  QTest::addRow("key ending in a lead byte") << std::string("MoKuai") << std::string("k\xB0");
  QTest::addRow("key with an equals sign") << std::string("MoKuai") << std::string("a=b");
  QTest::addRow("key starting with a bracket") << std::string("MoKuai") << std::string("[k");
  QTest::addRow("key starting with a semicolon") << std::string("MoKuai") << std::string(" ;k");
}

// Such a name would be written where the reader never finds it again, and
// every write would add another line.
void TestSettingsStore::namesThatWouldNotReadBackAreRefused() {
  QFETCH(std::string, section);
  QFETCH(std::string, key);
  const std::string old_file = "[MoKuai]\r\nk=1\r\n";
  WriteBytes(path_, old_file);
  // A refused write returns false and leaves the file byte for byte as it was.
  QVERIFY(!store_.WriteSetting(section, key, "2"));
  QCOMPARE(ReadBytes(path_), old_file);
  // A double-byte character at the end, and an "=" inside one, are fine.
  QVERIFY(store_.WriteSetting(G(u8"端口"), G(u8"校验位"), "3"));
  QCOMPARE(store_.ReadSetting(G(u8"端口"), G(u8"校验位"), "0"), std::string("3"));
  // Here "=" is the second byte of a double-byte character, so it does not split key from value.
  QVERIFY(store_.WriteSetting("MoKuai", "\xB0=", "4"));
  QCOMPARE(store_.ReadSetting("MoKuai", "\xB0=", "0"), std::string("4"));
}

void TestSettingsStore::failedWriteKeepsOldFile_data() {
  QTest::addColumn<WriteFailure>("failure");
  QTest::addRow("folder not writable") << WriteFailure::kReadOnlyFolder;
  QTest::addRow("file size limit mid-write") << WriteFailure::kFileSizeLimit;
  QTest::addRow("line break in value") << WriteFailure::kLineBreakInValue;
}

// Each failure must leave the old file in place and readable, with no extra file in the folder.
void TestSettingsStore::failedWriteKeepsOldFile() {
  QFETCH(WriteFailure, failure);
  const std::string old_file = G(u8"[端口]\r\ncom=1\r\n[MoKuai]\r\n毫秒=3\r\n");
  WriteBytes(path_, old_file);
  std::string value = "2";
  bool written = true;

  switch (failure) {
    case WriteFailure::kReadOnlyFolder: {
      // The file itself stays writable; the write is expected to fail because the store makes its
      // new file beside the old one, which this folder now forbids.
      QVERIFY(QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::ExeOwner));
      QFile probe(dir_->filePath(QStringLiteral("probe")));
      // A user that ignores permissions can still create files here, so the case is skipped.
      if (probe.open(QIODevice::WriteOnly)) {
        probe.close();
        probe.remove();
        QSKIP("this user can write into folders without write permission");
      }
      written = store_.WriteSetting(G(u8"端口"), "com", value);
      break;
    }
    case WriteFailure::kFileSizeLimit: {
#ifdef Q_OS_UNIX
      // Writes past the limit fail (EFBIG) instead of raising SIGXFSZ.
      const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
      rlimit old_limit{};
      QCOMPARE(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
      rlimit limit = old_limit;
      // Only the soft limit drops to 64 bytes, so the old limit can be restored. The 4096-byte
      // value makes the new file pass the limit partway through.
      limit.rlim_cur = 64;
      QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
      value = std::string(4096, '7');
      written = store_.WriteSetting(G(u8"端口"), "com", value);
      // Restored before the checks so later writes and cleanup run without the limit.
      setrlimit(RLIMIT_FSIZE, &old_limit);
      std::signal(SIGXFSZ, old_handler);
#else
      QSKIP("needs a file size limit");
#endif
      break;
    }
    case WriteFailure::kLineBreakInValue:
      // The CRLF in the value would add a section line and a second assignment; the write must be
      // refused as a whole.
      written = store_.WriteSetting(G(u8"端口"), "com", "2\r\n[MoKuai]\r\n" + G(u8"毫秒") + "=9");
      break;
  }

  QVERIFY(!written);
  QCOMPARE(ReadBytes(path_), old_file);
  // Reading still gives 3, so the injected assignment did not reach the file.
  QCOMPARE(store_.ReadSetting("MoKuai", G(u8"毫秒"), "0"), std::string("3"));
  QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{"peizhi.ini"});
}

// Each row puts something other than a regular settings file at the settings path.
void TestSettingsStore::oddFileReadsAsDefaults_data() {
  QTest::addColumn<OddFile>("kind");
  QTest::addRow("folder") << OddFile::kFolder;
  QTest::addRow("link to a folder") << OddFile::kLinkToFolder;
  QTest::addRow("FIFO") << OddFile::kFifo;
  QTest::addRow("character device") << OddFile::kCharacterDevice;
  QTest::addRow("block device") << OddFile::kBlockDevice;
  QTest::addRow("link to /dev/zero") << OddFile::kLinkToDevZero;
  QTest::addRow("socket") << OddFile::kSocket;
  QTest::addRow("dangling link") << OddFile::kDanglingLink;
  QTest::addRow("looping link") << OddFile::kLoopingLink;
  QTest::addRow("sparse 2 GiB file") << OddFile::kSparse2GiB;
  QTest::addRow("unreadable file") << OddFile::kUnreadable;
}

void TestSettingsStore::oddFileReadsAsDefaults() {
#ifdef Q_OS_UNIX
  QFETCH(OddFile, kind);
  QString skip;
  MakeOddFile(kind, dir_->path(), path_, &skip);
  // A failure inside MakeOddFile returns only from that helper, so it is checked here before going
  // on.
  if (QTest::currentTestFailed()) return;
  if (!skip.isEmpty()) QSKIP(qPrintable(skip));
  // Taken after setup so only changes made by the store count.
  const QStringList before = Snapshot(dir_->path());

  // As at start-up: a store made on the path, then the start-up keys read.
  const std::string path = Native(path_).toStdString();
  // The path is captured by value because the thread may outlive this function if the reads hang.
  const std::optional<std::vector<std::string>> values = CallWithin<std::vector<std::string>>([path] {
    const SettingsStore store(path);
    std::vector<std::string> read;
    for (const StartupKey& key : StartupKeys()) {
      read.push_back(store.ReadSetting(key.section, key.key, key.default_value));
    }
    return read;
  });
  QVERIFY2(values, "the reads did not return");
  const std::vector<StartupKey> keys = StartupKeys();
  QCOMPARE(values->size(), keys.size());
  // Each read must give its default, since the stored values differ from all of them.
  for (std::size_t i = 0; i < keys.size(); ++i) QCOMPARE((*values)[i], keys[i].default_value);
  // Reading must not create, remove or change anything in the folder.
  QCOMPARE(Snapshot(dir_->path()), before);
#else
  QSKIP("needs POSIX file types");
#endif
}

// Each row must make WriteSetting return false and leave the folder untouched.
void TestSettingsStore::oddFileRefusesWrite_data() {
  QTest::addColumn<OddFile>("kind");
  // No link to a device of the system: a faulty write would replace it.
  QTest::addRow("folder") << OddFile::kFolder;
  QTest::addRow("link to a folder") << OddFile::kLinkToFolder;
  QTest::addRow("FIFO") << OddFile::kFifo;
  QTest::addRow("character device") << OddFile::kCharacterDevice;
  QTest::addRow("block device") << OddFile::kBlockDevice;
  QTest::addRow("socket") << OddFile::kSocket;
  QTest::addRow("dangling link into a missing folder") << OddFile::kDanglingLink;
  QTest::addRow("looping link") << OddFile::kLoopingLink;
  QTest::addRow("sparse 2 GiB file") << OddFile::kSparse2GiB;
  QTest::addRow("unreadable file") << OddFile::kUnreadable;
}

void TestSettingsStore::oddFileRefusesWrite() {
#ifdef Q_OS_UNIX
  QFETCH(OddFile, kind);
  QString skip;
  MakeOddFile(kind, dir_->path(), path_, &skip);
  if (QTest::currentTestFailed()) return;
  if (!skip.isEmpty()) QSKIP(qPrintable(skip));
  const QStringList before = Snapshot(dir_->path());

  // The write-back of the interval that every start does.
  const SettingsStore store = store_;
  const std::optional<bool> written =
      CallWithin<bool>([store] { return store.WriteSetting(G(u8"自动换行"), G(u8"间隔毫秒"), "50"); });
  QVERIFY2(written, "the write did not return");
  QVERIFY(!*written);
  // Nothing may be replaced or created, neither at the path nor beside it.
  QCOMPARE(Snapshot(dir_->path()), before);
#else
  QSKIP("needs POSIX file types");
#endif
}

// Rows build a file of a given size around kMaxSettingsFileBytes and state what reading gives and
// whether a write succeeds.
void TestSettingsStore::fileSizeBound_data() {
  QTest::addColumn<qint64>("file_size");
  QTest::addColumn<std::string>("new_value");
  QTest::addColumn<std::string>("read_before");
  QTest::addColumn<bool>("written");

  const auto bound = static_cast<qint64>(quorvel::kMaxSettingsFileBytes);
  // A file exactly at the bound is read, and a rewrite of the same length still fits; changing "7"
  // to "77" would make it one byte over, so that write is refused.
  QTest::addRow("at the bound") << bound << "8"s << "7"s << true;
  QTest::addRow("at the bound, write would pass it") << bound << "77"s << "7"s << false;
  // A file over the bound reads as if absent, giving the default "0", and is never written.
  QTest::addRow("one byte over the bound") << bound + 1 << "8"s << "0"s << false;
}

void TestSettingsStore::fileSizeBound() {
  QFETCH(qint64, file_size);
  QFETCH(std::string, new_value);
  QFETCH(std::string, read_before);
  QFETCH(bool, written);
  // The key first, then a comment line that fills the file up.
  const std::string head = G(u8"[端口]\r\ncom=");
  // The filler makes the file exactly file_size bytes: head, "7", "\r\n; ", filler and "\r\n".
  // With file_size 1000 and a 10-byte head, the filler is 1000 - 10 - 7 = 983 bytes.
  const std::size_t filler = static_cast<std::size_t>(file_size) - head.size() - std::string("7\r\n; \r\n").size();
  const std::string tail = "\r\n; " + std::string(filler, 'x') + "\r\n";
  const std::string old_file = head + "7" + tail;
  QCOMPARE(static_cast<qint64>(old_file.size()), file_size);
  WriteBytes(path_, old_file);

  QCOMPARE(store_.ReadSetting(G(u8"端口"), "com", "0"), read_before);
  QCOMPARE(store_.WriteSetting(G(u8"端口"), "com", new_value), written);
  if (written) {
    // Only the value changes; the comment line filling the file is kept.
    QCOMPARE(ReadBytes(path_), head + new_value + tail);
    QCOMPARE(store_.ReadSetting(G(u8"端口"), "com", "0"), new_value);
  } else {
    QCOMPARE(ReadBytes(path_), old_file);
  }
  QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{"peizhi.ini"});
}

// Each row reaches the real file through one or more symbolic links; the links must stay links and
// the target must be updated in place of them.
void TestSettingsStore::writeThroughLink_data() {
  QTest::addColumn<LinkSetup>("setup");
  QTest::addRow("relative link into another folder") << LinkSetup::kRelative;
  QTest::addRow("absolute link") << LinkSetup::kAbsolute;
  QTest::addRow("chain of links") << LinkSetup::kChain;
  QTest::addRow("relative link in a linked folder") << LinkSetup::kInLinkedFolder;
  QTest::addRow("link to another file system") << LinkSetup::kToOtherFileSystem;
  QTest::addRow("dangling link into an existing folder") << LinkSetup::kDangling;
}

void TestSettingsStore::writeThroughLink() {
#ifdef Q_OS_UNIX
  QFETCH(LinkSetup, setup);
  const QDir dir(dir_->path());
  QVERIFY(dir.mkdir(QStringLiteral("dots")));
  // config is the path handed to the store and target the real file the links lead to.
  QString config = path_;
  QString target = dir.filePath(QStringLiteral("dots/peizhi.ini"));
  QStringList links{path_};
  std::optional<QTemporaryDir> other;

  switch (setup) {
    case LinkSetup::kRelative:
    case LinkSetup::kDangling:
      // The relative text resolves against the folder of path_, giving dots/peizhi.ini. For the
      // dangling row no target is written, so the store must create it through the link.
      QVERIFY(MakeLink(QStringLiteral("dots/peizhi.ini"), path_));
      break;
    case LinkSetup::kAbsolute:
      QVERIFY(MakeLink(target, path_));
      break;
    case LinkSetup::kChain:
      // The last link is relative to its own folder, not to the first one's.
      links << dir.filePath(QStringLiteral("hop")) << dir.filePath(QStringLiteral("dots/hop"));
      QVERIFY(MakeLink(QStringLiteral("hop"), links[0]));
      QVERIFY(MakeLink(links[2], links[1]));
      QVERIFY(MakeLink(QStringLiteral("peizhi.ini"), links[2]));
      break;
    case LinkSetup::kInLinkedFolder:
      // cfg/.. is deep, where cfg really lies, not the test folder.
      QVERIFY(dir.mkpath(QStringLiteral("deep/inner")));
      QVERIFY(MakeLink(QStringLiteral("deep/inner"), dir.filePath(QStringLiteral("cfg"))));
      config = dir.filePath(QStringLiteral("cfg/peizhi.ini"));
      target = dir.filePath(QStringLiteral("deep/peizhi.ini"));
      links = QStringList{config};
      // Resolved from deep/inner, "../peizhi.ini" means deep/peizhi.ini; treating cfg/.. as text
      // would wrongly give the test folder's peizhi.ini.
      QVERIFY(MakeLink(QStringLiteral("../peizhi.ini"), config));
      break;
    case LinkSetup::kToOtherFileSystem: {
      // A rename cannot cross file systems: the new file must be made beside
      // the target.
      other.emplace(QStringLiteral("/dev/shm/tst_settings_store-XXXXXX"));
      struct stat here {};
      struct stat there {};
      // The row needs both folders on different devices; otherwise it is skipped.
      if (!other->isValid() || ::stat(Native(dir_->path()).constData(), &here) != 0 ||
          ::stat(Native(other->path()).constData(), &there) != 0 || here.st_dev == there.st_dev) {
        QSKIP("needs /dev/shm on a file system of its own");
      }
      target = other->filePath(QStringLiteral("peizhi.ini"));
      QVERIFY(MakeLink(target, path_));
      break;
    }
  }
  const bool existing = setup != LinkSetup::kDangling;
  if (existing) {
    WriteBytes(target, G(u8"[端口]\r\ncom=1\r\n"));
    // Mode 0640 is unusual, so finding it after the write shows the store kept the target's
    // permissions.
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
  }
  QList<QByteArray> link_texts;
  // Link texts are recorded so the check after the write can prove no link was replaced or
  // retargeted.
  for (const QString& link : links) link_texts << LinkText(link);

  const SettingsStore store(Native(config).toStdString());
  QVERIFY(store.WriteSetting(G(u8"端口"), "com", "2"));

  for (qsizetype i = 0; i < links.size(); ++i) QCOMPARE(LinkText(links[i]), link_texts[i]);
  QCOMPARE(ReadBytes(target), G(u8"[端口]\r\ncom=2\r\n"));
  struct stat info {};
  QCOMPARE(::lstat(Native(target).constData(), &info), 0);
  // The target must be a regular file, not a link.
  QVERIFY(S_ISREG(info.st_mode));
  if (existing) QCOMPARE(info.st_mode & 07777, 0640u);
  QCOMPARE(store.ReadSetting(G(u8"端口"), "com", "0"), std::string("2"));
  // No temporary file may remain in either folder. Without a second folder, the test folder is
  // simply scanned twice.
  for (const QString& folder : {dir_->path(), other ? other->path() : dir_->path()}) {
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) QVERIFY2(!it.next().contains(QStringLiteral(".tmp")), qPrintable(it.filePath()));
  }
#else
  QSKIP("needs symbolic links");
#endif
}

// XDG_CONFIG_HOME is used only when absolute and not empty; otherwise HOME/.config is used, and
// with neither set the bare file name is returned.
void TestSettingsStore::defaultConfigPath_data() {
  QTest::addColumn<std::optional<QByteArray>>("xdg_config_home");
  QTest::addColumn<std::optional<QByteArray>>("home");
  QTest::addColumn<QString>("expected_folder");  // relative to the test folder; empty for the bare name

  QTest::addRow("XDG_CONFIG_HOME set") << std::optional<QByteArray>("xdg") << std::optional<QByteArray>("home")
                                       << "xdg/quorvel";
  QTest::addRow("only HOME set") << std::optional<QByteArray>() << std::optional<QByteArray>("home")
                                 << "home/.config/quorvel";
  QTest::addRow("XDG_CONFIG_HOME empty") << std::optional<QByteArray>("") << std::optional<QByteArray>("home")
                                         << "home/.config/quorvel";
  QTest::addRow("XDG_CONFIG_HOME relative") << std::optional<QByteArray>("relative/xdg")
                                            << std::optional<QByteArray>("home") << "home/.config/quorvel";
  QTest::addRow("neither") << std::optional<QByteArray>() << std::optional<QByteArray>() << QString();
}

void TestSettingsStore::defaultConfigPath() {
#ifdef Q_OS_WIN
  // The default folder differs on Windows, so the rows do not apply.
  QSKIP("the temporary-files folder is used on Windows");
#endif
  QFETCH(std::optional<QByteArray>, xdg_config_home);
  QFETCH(std::optional<QByteArray>, home);
  QFETCH(QString, expected_folder);
  // Table values name folders inside the test folder, except relative ones.
  const auto inside = [this](std::optional<QByteArray> value) {
    if (value && !value->isEmpty() && !value->startsWith("relative")) {
      *value = QFile::encodeName(dir_->filePath(QString::fromUtf8(*value)));
    }
    return value;
  };
  // Both variables are set or unset only until the end of this function, when ScopedEnv restores
  // them.
  const ScopedEnv xdg("XDG_CONFIG_HOME", inside(xdg_config_home));
  const ScopedEnv home_env("HOME", inside(home));

  const std::string path = quorvel::DefaultConfigPath();
  if (expected_folder.isEmpty()) {
    QCOMPARE(path, std::string("peizhi.ini"));
    return;
  }
  const QString folder = dir_->filePath(expected_folder);
  QCOMPARE(path, QFile::encodeName(folder + QStringLiteral("/peizhi.ini")).toStdString());
  // The folder did not exist before the call, so DefaultConfigPath must create it.
  QVERIFY(QFileInfo(folder).isDir());
}

// No QApplication is made; none of these tests needs one.
QTEST_APPLESS_MAIN(TestSettingsStore)
#include "tst_settings_store.moc"
