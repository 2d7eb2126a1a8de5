#pragma once

// File dialogs kept for the program's life. Qt's own file dialog writes its
// state (the folder last visited, its sidebar, its view) into QtProject.conf
// through QSettings when it is destroyed: a lock file, a new file and its
// sync to disk, on the thread that destroys it. A dialog made for each use
// would stop the window for as long as the disk takes to sync, every time
// one closes. A kept dialog lives as long as the top-level widget it was
// first shown over, the main window, so its state is written once, when
// the program ends.

#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace quorvel {

// Shows the dialog kept under `name` modally over `parent` and returns the
// files chosen, empty when cancelled. `make` builds the dialog the first
// time (its parent is the top-level widget that keeps it), `prepare` sets
// it up for each use (folder, name, filters). Without a parent the dialog
// is made for this one use.
//   ExecKeptFileDialog(window, "导出CSV", [](QWidget* owner) { return new QFileDialog(owner); },
//                      [](QFileDialog& d) { d.setAcceptMode(QFileDialog::AcceptSave); })
QStringList ExecKeptFileDialog(QWidget* parent, const QString& name,
                               const std::function<QFileDialog*(QWidget* owner)>& make,
                               const std::function<void(QFileDialog& dialog)>& prepare);

// A save dialog kept under `name`: Qt's own dialog (so that the same rules
// apply everywhere), in save mode, opening `suggested` (a path, or a name in
// the last folder), with `filters` ("CSV文件 (*.csv)"). The path chosen, or
// empty.
QString ChooseSavePath(QWidget* parent, const QString& name, const QString& caption, const QString& suggested,
                       const QStringList& filters);

}  // namespace quorvel
