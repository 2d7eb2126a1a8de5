#pragma once

// How much the log keeps, as the main window offers it: the budgets
// [日志] 内存上限MB (default 512, at least 64) and [日志] 磁盘上限MB (default
// the smaller of 20480 and a quarter of the free space where the spill file
// goes), given to the log at start; the action 动作_日志容量 (in the log's
// context menu) opening the dialog 日志容量, which shows what the log holds
// now and writes a budget only when the user changes it; and the status
// bar's word when spilled history is lost or dropped.
//
// The spill file goes to $XDG_CACHE_HOME/quorvel (~/.cache/quorvel) or, on
// Windows, %TEMP%; files left there by a program that was killed are removed
// at start.

#include <QDialog>
#include <QObject>
#include <QString>
#include <functional>
#include <string>

#include "settings/settings_store.h"

QT_BEGIN_NAMESPACE
class QAction;
class QLabel;
class QSpinBox;
QT_END_NAMESPACE

namespace quorvel {

class CaptureActions;
class LogView;
class StatusLine;

namespace log_capacity {
// The section and keys of peizhi.ini (GBK), in megabytes.
extern const std::string kSection;
extern const std::string kMemoryMb;
extern const std::string kDiskMb;
inline constexpr int kDefaultMemoryMb = 512;
inline constexpr int kMinMemoryMb = 64;
inline constexpr int kMaxDefaultDiskMb = 20480;
}  // namespace log_capacity

// The dialog 日志容量: the two budgets in MB, and what the log holds.
class LogCapacityDialog : public QDialog {
  Q_OBJECT

 public:
  struct Figures {
    qint64 received = 0;  // bytes received since the counter was last cleared
    qint64 text = 0;      // bytes of the log's text
    qint64 in_memory = 0;
    qint64 compressed = 0;
    qint64 on_disk = 0;
  };
  LogCapacityDialog(int memory_mb, int disk_mb, const Figures& figures, QWidget* parent = nullptr);

  int MemoryMb() const;
  int DiskMb() const;

 private:
  QSpinBox* memory_;
  QSpinBox* disk_;
};

class LogCapacity : public QObject {
  Q_OBJECT

 public:
  // `window` parents the action and the dialog; `received` gives the bytes
  // received so far.
  LogCapacity(QWidget* window, LogView* log, StatusLine* status, const SettingsStore& settings,
              SettingsWriter write_setting, CaptureActions* capture, std::function<qint64()> received);

  QAction* OpenAction() const { return open_; }
  // The budgets in force, in MB.
  int MemoryMb() const { return memory_mb_; }
  int DiskMb() const { return disk_mb_; }
  // The folder of the spill file.
  static QString SpillFolder();

  // Shows the dialog, modal; applies and writes what the user changed.
  void Open();

 private:
  void Apply();

  QWidget* window_;
  LogView* log_;
  StatusLine* status_;
  SettingsWriter write_setting_;
  CaptureActions* capture_;
  std::function<qint64()> received_;
  QAction* open_;
  int memory_mb_;
  int disk_mb_;
};

}  // namespace quorvel
