// Writing a whole file on a thread of its own: the file replaced only once
// all of it is on disk, nothing left behind by a failure, and why it failed.

#include <sys/fsuid.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/file_writer.h"

namespace {

// While it lives, file access is checked as the unprivileged user 65534 when
// the test runs as root, whom no permission bit stops. Linux checks file
// access against the file-system user of the thread; changing it from 0
// drops the capabilities that override permissions.
class UnprivilegedFileAccess {
 public:
  UnprivilegedFileAccess() {
    if (::geteuid() != 0) {
      binds_ = true;
      return;
    }
    ::setfsgid(kNobody);
    ::setfsuid(kNobody);
    changed_ = true;
    // setfsuid reports the previous value; asking again with an invalid id
    // tells whether the change took.
    binds_ = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) == kNobody;
  }
  ~UnprivilegedFileAccess() {
    if (!changed_) return;
    ::setfsuid(0);
    ::setfsgid(0);
  }
  UnprivilegedFileAccess(const UnprivilegedFileAccess&) = delete;
  UnprivilegedFileAccess& operator=(const UnprivilegedFileAccess&) = delete;

  // Permission bits now bind this thread.
  bool Binds() const { return binds_; }

 private:
  static constexpr uid_t kNobody = 65534;
  bool changed_ = false;
  bool binds_ = false;
};

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
}

}  // namespace

class TestFileWriter : public QObject {
  Q_OBJECT

 private slots:
  void writeReplacesWholeFile();
  void failedWriteLeavesNoTrace();
  void writeInPiecesStoppedEarlyKeepsTheOldFile();
  void readOnlyFolder_data();
  void readOnlyFolder();
};

void TestFileWriter::writeReplacesWholeFile() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("log.txt"));
  QVERIFY(quorvel::WriteFile(path, std::string(3000, 'x')));
  QVERIFY(quorvel::WriteFile(path, std::string_view("\xB7\xA2\r\n\x00z", 5)));
  QCOMPARE(ReadAll(path), QByteArray("\xB7\xA2\r\n\x00z", 5));
  QVERIFY(quorvel::WriteFile(path, {}));
  QCOMPARE(ReadAll(path), QByteArray());
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("log.txt")});
}

void TestFileWriter::failedWriteLeavesNoTrace() {
  QTemporaryDir dir;
  // A path below a file, and a path that is a folder.
  QFile plain(dir.filePath(QStringLiteral("plain")));
  QVERIFY(plain.open(QIODevice::WriteOnly));
  plain.close();
  QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
  QVERIFY(!quorvel::WriteFile(dir.filePath(QStringLiteral("plain/log.txt")), "data"));
  QVERIFY(!quorvel::WriteFile(dir.filePath(QStringLiteral("folder")), "data"));
  QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
           (QStringList{QStringLiteral("folder"), QStringLiteral("plain")}));
  QCOMPARE(ReadAll(dir.filePath(QStringLiteral("plain"))), QByteArray());
}

void TestFileWriter::writeInPiecesStoppedEarlyKeepsTheOldFile() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("log.txt"));
  auto pieces = [](int count) {
    return [count](const quorvel::FileSink& sink) {
      for (int i = 0; i < 3; ++i) {
        if (i == count) return false;  // the producer gives up here
        if (!sink(std::string(70000, static_cast<char>('a' + i)))) return false;
      }
      return true;
    };
  };
  QVERIFY(quorvel::StreamFile(path, pieces(3)));
  const QByteArray whole = QByteArray(70000, 'a') + QByteArray(70000, 'b') + QByteArray(70000, 'c');
  QCOMPARE(ReadAll(path), whole);
  QVERIFY(!quorvel::StreamFile(path, pieces(2)));
  QCOMPARE(ReadAll(path), whole);
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("log.txt")});
}

void TestFileWriter::readOnlyFolder_data() {
  QTest::addColumn<bool>("file_writable");
  QTest::addRow("writable file: written in place") << true;
  QTest::addRow("read-only file: refused, kept") << false;
}

// A folder that takes no new file: the file is written in place where it may
// be written, and nothing is left behind either way.
void TestFileWriter::readOnlyFolder() {
  QFETCH(bool, file_writable);
  QTemporaryDir dir;
  const QFileDevice::Permissions open_folder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                               QFile::ExeOther;
  // Reachable for the unprivileged user.
  QVERIFY(QFile::setPermissions(dir.path(), open_folder));
  const QString folder = dir.filePath(QStringLiteral("locked"));
  QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
  const QString target = folder + QStringLiteral("/log.txt");
  {
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    QVERIFY(old.write("old content, longer than the new") > 0);
  }
  const QFileDevice::Permissions readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
  QVERIFY(QFile::setPermissions(
      target, file_writable ? readable | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther : readable));
  QVERIFY(QFile::setPermissions(folder, open_folder & ~QFile::WriteOwner));

  bool saved = false;
  int error_number = -1;
  {
    UnprivilegedFileAccess access;
    QVERIFY(access.Binds());
    saved = quorvel::WriteFile(target, std::string_view("new\r\n", 5), nullptr, &error_number);
  }
  QVERIFY(QFile::setPermissions(folder, open_folder));

  QCOMPARE(saved, file_writable);
  // A refusal is told in the user's words.
  if (file_writable) {
    QCOMPARE(error_number, 0);
  } else {
    QCOMPARE(quorvel::FileErrorText(error_number), QStringLiteral("没有写入权限"));
  }
  QCOMPARE(ReadAll(target), file_writable ? QByteArray("new\r\n") : QByteArray("old content, longer than the new"));
  QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{QStringLiteral("log.txt")});
}

QTEST_GUILESS_MAIN(TestFileWriter)
#include "tst_file_writer.moc"
