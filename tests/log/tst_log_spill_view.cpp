// The log view over a spill file: a part that cannot be read back and a
// part dropped at the disk budget each show as their line, and the view
// says why once.

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <string>

#include "log/log_view.h"
#include "platform/gbk_codec.h"

using quorvel::LogView;

namespace {

// About `megabytes` of lines, each with a counter and a value that does
// not compress.
void Fill(LogView& view, int megabytes) {
  std::string batch;
  std::uint32_t noise = 1;
  for (int line = 0; line < megabytes * 20000; ++line) {
    noise = noise * 1664525u + 1013904223u;
    batch += "[12:00:00.000] count=" + std::to_string(line) + " value=" + std::to_string(noise) + "\n";
    if (batch.size() > (64 << 10)) {
      view.Append(batch);
      batch.clear();
    }
  }
  view.Append(batch);
}

QStringList SpillFiles(const QString& folder) {
  QStringList files;
  for (const QString& name : QDir(folder).entryList({QStringLiteral("*.spill")}, QDir::Files)) {
    files << QDir(folder).filePath(name);
  }
  return files;
}

}  // namespace

class TestLogSpillView : public QObject {
  Q_OBJECT

 private slots:
  void aPartCutFromTheSpillFileShowsAsOneLine();
  void aPartDroppedAtTheDiskBudgetShowsAtTheTop();
};

void TestLogSpillView::aPartCutFromTheSpillFileShowsAsOneLine() {
  QTemporaryDir folder;
  LogView view;
  view.resize(600, 300);
  view.show();
  view.SetCapacity(0, qint64{1} << 40, folder.path());
  QSignalSpy failed(&view, &LogView::storageFailed);
  Fill(view, 30);
  QTRY_VERIFY_WITH_TIMEOUT(view.Holds().on_disk > (1 << 20), 60000);
  const QStringList files = SpillFiles(folder.path());
  QCOMPARE(files.size(), 1);
  QVERIFY(QFile(files.first()).resize(0));
  // Read, the lost part is found; the next frame puts its line in.
  const std::string line_start = "==== " + quorvel::ToGbk(QStringLiteral("此处 "));
  const std::string line_end = quorvel::ToGbk(QStringLiteral(" MB 记录无法读回")) + " ====\r\n";
  const std::string read = view.WholeText();
  QTRY_VERIFY(view.WholeText().find(line_end) != std::string::npos);
  const std::string text = view.WholeText();
  const std::size_t at = text.find(line_end);
  QCOMPARE(text.find(line_end, at + 1), std::string::npos);  // one line for the whole part
  const std::size_t start = text.rfind(line_start, at);
  QVERIFY(start != std::string::npos && at - start < 40);
  QVERIFY(start == 0 || text.compare(start - 2, 2, "\r\n") == 0);
  QVERIFY(text.size() < read.size());
  QCOMPARE(failed.count(), 1);
  QCOMPARE(failed.first().first().toString(), QStringLiteral("日志缓存文件被截短或删除，部分较早的记录无法读回"));
  // The newest lines are all there.
  QVERIFY(text.size() > 1000000);
  const std::string end = view.WholeText().substr(text.size() - 100000);
  QVERIFY(end.find(std::to_string(30 * 20000 - 1) + " value=") != std::string::npos);
  // Said once.
  view.WholeText();
  QTest::qWait(100);
  QCOMPARE(failed.count(), 1);
}

void TestLogSpillView::aPartDroppedAtTheDiskBudgetShowsAtTheTop() {
  QTemporaryDir folder;
  LogView view;
  view.resize(600, 300);
  view.show();
  view.SetCapacity(0, 1 << 20, folder.path());
  QSignalSpy dropped(&view, &LogView::partDropped);
  Fill(view, 30);
  QTRY_VERIFY_WITH_TIMEOUT(!dropped.isEmpty(), 60000);
  QTRY_VERIFY_WITH_TIMEOUT(view.Holds().on_disk <= (1 << 20), 30000);
  const std::string text = view.WholeText();
  const std::string line_start = "==== " + quorvel::ToGbk(QStringLiteral("更早的 "));
  const std::string line_end = quorvel::ToGbk(QStringLiteral(" MB 记录已丢弃")) + " ====\r\n";
  QCOMPARE(text.substr(0, line_start.size()), line_start);
  const std::size_t end = text.find(line_end);
  QVERIFY(end != std::string::npos && end < 40);
  const qint64 megabytes = QString::fromStdString(text.substr(line_start.size(), end - line_start.size())).toLongLong();
  QVERIFY(megabytes >= 1);
  qint64 bytes = 0;
  for (const QList<QVariant>& part : dropped) bytes += part.first().toLongLong();
  QCOMPARE(megabytes, (bytes + (1 << 19)) >> 20);
  // Only one such line, and what follows it is whole lines.
  QCOMPARE(text.find(line_start, 1), std::string::npos);
  QVERIFY(view.Holds().dropped > 0);
}

QTEST_MAIN(TestLogSpillView)
#include "tst_log_spill_view.moc"
