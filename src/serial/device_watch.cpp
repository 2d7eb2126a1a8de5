#include "serial/device_watch.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>

namespace quorvel {

DeviceWatch::DeviceWatch(QObject* parent) : QObject(parent), watcher_(new QFileSystemWatcher(this)) {
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
    if (folders_.isEmpty()) return;  // stopped, a report was on its way
    // A folder watched for may just have been made in one that is watched.
    WatchPresentFolders();
    emit changed();
  });
}

void DeviceWatch::Start(const QStringList& folders) {
  Stop();
  folders_ = folders;
  WatchPresentFolders();
}

void DeviceWatch::Stop() {
  // The watcher stays: Stop may come from a slot of its own report.
  const QStringList watched = watcher_->directories();
  if (!watched.isEmpty()) watcher_->removePaths(watched);
  folders_.clear();
}

void DeviceWatch::WatchPresentFolders() {
  const QStringList watched = watcher_->directories();
  QStringList missing;
  for (const QString& folder : folders_) {
    // A folder that went is dropped by the watcher; it is watched again when
    // it is back.
    if (!watched.contains(folder) && QFileInfo(folder).isDir()) missing << folder;
  }
  if (!missing.isEmpty()) watcher_->addPaths(missing);
}

}  // namespace quorvel
