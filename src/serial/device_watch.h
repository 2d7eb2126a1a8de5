#pragma once

// Tells at once when a serial device may have come back: watches the folders
// where device nodes and the names leading to them appear (/dev, the stable
// names under /dev/serial/by-id, the pinned names of the settings folder)
// and reports every change in them. A folder that does not exist yet (by-id
// before the first USB adapter comes) is taken up as soon as it appears.
// Windows has no such folders; there nothing is reported and the caller's
// own periodic look is all there is.

#include <QObject>
#include <QStringList>

QT_BEGIN_NAMESPACE
class QFileSystemWatcher;
QT_END_NAMESPACE

namespace quorvel {

class DeviceWatch : public QObject {
  Q_OBJECT

 public:
  explicit DeviceWatch(QObject* parent = nullptr);

  // Watches `folders` (replacing what was watched) until Stop. An entry that
  // appears, goes, or changes its owner or permissions in one of them (udev
  // gives a new node its group a moment after the kernel makes it) raises
  // changed().
  void Start(const QStringList& folders);
  void Stop();

 signals:
  void changed();

 private:
  // Adds the folders of `folders_` that exist and are not watched yet.
  void WatchPresentFolders();

  QFileSystemWatcher* watcher_ = nullptr;
  QStringList folders_;
};

}  // namespace quorvel
