#pragma once

// The user guide as the main window offers it: the action 动作_使用说明 (the
// last entry of the log's menu, and F1 anywhere in the window) opens the
// guide's HTML page, made from docs/使用说明.md at build time, with the
// desktop's browser; where no guide is found, a box names the places where
// it should be.

#include <QAction>
#include <QString>
#include <QStringList>
#include <functional>

QT_BEGIN_NAMESPACE
class QUrl;
class QWidget;
QT_END_NAMESPACE

namespace quorvel {

// The guide's page for a program in `program_dir`, in the order they are
// looked at: beside the program (a build tree, where the build writes
// doc/使用说明.html next to the program, or a Windows install), then the
// documentation folder of the prefix the program is installed under.
// "/usr/bin" -> {"/usr/bin/doc/使用说明.html", "/usr/share/doc/quorvel/使用说明.html"}
QStringList GuidePaths(const QString& program_dir);

class GuideAction : public QAction {
  Q_OBJECT

 public:
  // Opens a URL; false when nothing could.
  using UrlOpener = std::function<bool(const QUrl& url)>;

  // 动作_使用说明, a child of `window` and added to it, so that F1 reaches
  // it wherever the focus is in the window.
  explicit GuideAction(QWidget* window);

  // Where the program is, QCoreApplication::applicationDirPath() unless set.
  void SetProgramDir(const QString& dir) { program_dir_ = dir; }
  // What opens the page, QDesktopServices::openUrl unless set.
  void SetUrlOpener(UrlOpener opener) { open_url_ = std::move(opener); }

  // Opens the first of GuidePaths that is a file. None: the box
  // "找不到使用说明，它应在：" with the paths; an opener that fails: a box
  // with the page's path, to be opened by hand.
  void Open();

 private:
  QWidget* window_;
  QString program_dir_;
  UrlOpener open_url_;
};

}  // namespace quorvel
