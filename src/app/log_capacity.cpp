/*
 * Sets how much the log may keep in memory and on disk, in megabytes, and shows the dialog that
 * changes it. LogCapacity reads both budgets from the [日志] section, falling back to defaults,
 * removes stale spill files from the spill folder and passes the budgets in bytes to the LogView
 * through Apply. The 日志容量 action opens LogCapacityDialog with the log's current holding figures;
 * on accept only changed budgets are written and Apply runs again. The log's storage failures and
 * dropped parts are relayed to the status line.
 */
#include "app/log_capacity.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QVBoxLayout>
#include <algorithm>

#include "app/capture_actions.h"
#include "app/status_line.h"
#include "engine/gbk_text.h"
#include "log/log_view.h"
#include "log/spill_storage.h"
#include "platform/gbk_codec.h"

namespace quorvel {

namespace log_capacity {
// The section and keys are kept GBK-encoded, like the values passed to ReadSetting and
// write_setting_.
const std::string kSection = ToGbk(QStringLiteral("日志"));
const std::string kMemoryMb = ToGbk(QStringLiteral("内存上限MB"));
const std::string kDiskMb = ToGbk(QStringLiteral("磁盘上限MB"));
}  // namespace log_capacity

namespace {

constexpr int kMessageMs = 10000;
constexpr int kMaxMb = 1 << 24;  // 16 TB: no budget a spin box needs past this

// Bytes become megabytes with one decimal: 1572864 bytes gives "1.5 MB".
QString Megabytes(qint64 bytes) { return QStringLiteral("%1 MB").arg(static_cast<double>(bytes) / (1 << 20), 0, 'f', 1); }

// The default disk budget: a quarter of the free space where the spill
// file goes, at most kMaxDefaultDiskMb.
int DefaultDiskMb(const QString& folder) {
  QString existing = folder;
  while (!QDir(existing).exists() && existing.contains(QLatin1Char('/'))) existing = QFileInfo(existing).absolutePath();
  const QStorageInfo storage(existing);
  // An invalid volume counts as no free space, which the clamp below turns into 1 MB.
  const qint64 free_mb = storage.isValid() ? storage.bytesAvailable() / (1 << 20) : 0;
  // Example: 40000 MB free gives 10000 MB, unless kMaxDefaultDiskMb is smaller.
  return static_cast<int>(std::clamp<qint64>(free_mb / 4, 1, log_capacity::kMaxDefaultDiskMb));
}

}  // namespace

LogCapacityDialog::LogCapacityDialog(int memory_mb, int disk_mb, const Figures& figures, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("日志容量"));
  setWindowTitle(QStringLiteral("日志容量"));
  auto* form = new QFormLayout;
  memory_ = new QSpinBox(this);
  memory_->setObjectName(QStringLiteral("内存上限MB"));
  // Memory cannot go below kMinMemoryMb, the same floor the constructor puts on the stored value;
  // disk may go down to 1 MB.
  memory_->setRange(log_capacity::kMinMemoryMb, kMaxMb);
  memory_->setValue(memory_mb);
  memory_->setSuffix(QStringLiteral(" MB"));
  disk_ = new QSpinBox(this);
  disk_->setObjectName(QStringLiteral("磁盘上限MB"));
  disk_->setRange(1, kMaxMb);
  disk_->setValue(disk_mb);
  disk_->setSuffix(QStringLiteral(" MB"));
  form->addRow(QStringLiteral("内存上限："), memory_);
  form->addRow(QStringLiteral("磁盘上限："), disk_);
  auto figure = [&](const char* name, const QString& label, const QString& text) {
    auto* value = new QLabel(text, this);
    value->setObjectName(QString::fromUtf8(name));
    form->addRow(label, value);
  };
  // The figures are labels fixed when the dialog opens; they do not update while it is shown.
  figure("已接收", QStringLiteral("已接收："), QStringLiteral("%1 字节").arg(figures.received));
  figure("日志大小", QStringLiteral("日志大小："), Megabytes(figures.text));
  figure("内存中", QStringLiteral("内存中："), Megabytes(figures.in_memory));
  figure("已压缩", QStringLiteral("已压缩（内存）："), Megabytes(figures.compressed));
  figure("磁盘上", QStringLiteral("磁盘上："), Megabytes(figures.on_disk));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

int LogCapacityDialog::MemoryMb() const { return memory_->value(); }
int LogCapacityDialog::DiskMb() const { return disk_->value(); }

QString LogCapacity::SpillFolder() {
#ifdef Q_OS_WIN
  return QDir::tempPath();
#else
  QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
  // A relative XDG_CACHE_HOME is ignored in favour of ~/.cache.
  if (cache.isEmpty() || !QDir::isAbsolutePath(cache)) cache = QDir::homePath() + QStringLiteral("/.cache");
  return cache + QStringLiteral("/quorvel");
#endif
}

LogCapacity::LogCapacity(QWidget* window, LogView* log, StatusLine* status, const SettingsStore& settings,
                         SettingsWriter write_setting, CaptureActions* capture, std::function<qint64()> received)
    : QObject(window),
      window_(window),
      log_(log),
      status_(status),
      write_setting_(std::move(write_setting)),
      capture_(capture),
      received_(std::move(received)) {
  namespace lc = log_capacity;
  setObjectName(QStringLiteral("logCapacity"));
  const QString folder = SpillFolder();
  const std::string memory = settings.ReadSetting(lc::kSection, lc::kMemoryMb, "");
  const std::string disk = settings.ReadSetting(lc::kSection, lc::kDiskMb, "");
  // An empty value takes the default; a stored value below kMinMemoryMb is raised to it.
  memory_mb_ = memory.empty() ? lc::kDefaultMemoryMb : std::max(lc::kMinMemoryMb, TextToInteger(memory));
  // A missing, zero or negative disk value falls back to a quarter of the spill folder's free
  // space.
  disk_mb_ = disk.empty() || TextToInteger(disk) <= 0 ? DefaultDiskMb(folder) : TextToInteger(disk);
  // QFile::encodeName gives the folder in the file system's 8-bit encoding.
  RemoveStaleSpillFiles(QFile::encodeName(folder).toStdString());
  // The stored budgets reach the log from the constructor already.
  Apply();

  // Parented to the window rather than to this object.
  open_ = new QAction(QStringLiteral("日志容量..."), window);
  open_->setObjectName(QStringLiteral("动作_日志容量"));
  connect(open_, &QAction::triggered, this, &LogCapacity::Open);

  // Said once for each reason.
  connect(log_, &LogView::storageFailed, this, [this](const QString& why) { status_->Show(why, kMessageMs); });
  // A dropped part is reported only while a capture runs, since the dropped records are then in
  // the capture file; with no capture running it is silent here.
  connect(log_, &LogView::partDropped, this, [this](qint64 bytes) {
    if (!capture_ || !capture_->Session().Running()) return;
    // Rounds to the nearest MB: 1572864 bytes (1.5 MB) plus 524288 is 2097152, which shifts to 2.
    status_->Show(QStringLiteral("日志已丢弃最早的 %1 MB 记录，这部分记录在记录文件中").arg((bytes + (1 << 19)) >> 20),
                  kMessageMs);
  });
}

void LogCapacity::Apply() {
  // Shifting a qint64 keeps large budgets exact: the 16777216 MB maximum is 2^44 bytes, far past
  // int.
  log_->SetCapacity(qint64{memory_mb_} << 20, qint64{disk_mb_} << 20, SpillFolder());
}

void LogCapacity::Open() {
  namespace lc = log_capacity;
  const LogView::Holding holding = log_->Holds();
  LogCapacityDialog::Figures figures;
  // With no received callback the figure reads 0.
  figures.received = received_ ? received_() : 0;
  figures.text = holding.text;
  figures.in_memory = holding.in_memory;
  figures.compressed = holding.compressed;
  figures.on_disk = holding.on_disk;
  LogCapacityDialog dialog(memory_mb_, disk_mb_, figures, window_);
  if (dialog.exec() != QDialog::Accepted) return;
  // Only what the user changed is written.
  if (dialog.MemoryMb() != memory_mb_) {
    memory_mb_ = dialog.MemoryMb();
    write_setting_(lc::kSection, lc::kMemoryMb, std::to_string(memory_mb_));
  }
  if (dialog.DiskMb() != disk_mb_) {
    disk_mb_ = dialog.DiskMb();
    write_setting_(lc::kSection, lc::kDiskMb, std::to_string(disk_mb_));
  }
  // Apply runs after any accepted dialog, whether or not a budget changed.
  Apply();
}

}  // namespace quorvel
