#include "app/guide_action.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QUrl>
#include <QWidget>

#include "platform/message_box.h"

namespace quorvel {
namespace {

const QString kGuidePage = QStringLiteral("使用说明.html");
// The folder beside the program that a build tree and a Windows install
// hold the page in.
const QString kBesideProgram = QStringLiteral("doc");

}  // namespace

QStringList GuidePaths(const QString& program_dir) {
  const QDir dir(program_dir);
  // QUORVEL_GUIDE_FROM_PROGRAM is the documentation folder as seen from the
  // installed program (CMake's DOCDIR from BINDIR, "../share/doc/quorvel"),
  // so that a package and `cmake --install --prefix` under any prefix find it.
  return {QDir::cleanPath(dir.filePath(kBesideProgram + QLatin1Char('/') + kGuidePage)),
          QDir::cleanPath(dir.filePath(QStringLiteral(QUORVEL_GUIDE_FROM_PROGRAM "/") + kGuidePage))};
}

GuideAction::GuideAction(QWidget* window)
    : QAction(QStringLiteral("使用说明"), window),
      window_(window),
      open_url_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
  setObjectName(QStringLiteral("动作_使用说明"));
  setShortcut(QKeySequence(Qt::Key_F1));
  setShortcutContext(Qt::WindowShortcut);
  window->addAction(this);
  connect(this, &QAction::triggered, this, &GuideAction::Open);
}

void GuideAction::Open() {
  const QStringList paths =
      GuidePaths(program_dir_.isEmpty() ? QCoreApplication::applicationDirPath() : program_dir_);
  for (const QString& path : paths) {
    if (!QFileInfo(path).isFile()) continue;
    if (!open_url_(QUrl::fromLocalFile(path))) {
      ShowMessage(window_, QStringLiteral("无法打开使用说明，请用浏览器打开：\n") + QDir::toNativeSeparators(path),
                  QStringLiteral("提示"));
    }
    return;
  }
  QStringList shown;
  for (const QString& path : paths) shown << QDir::toNativeSeparators(path);
  ShowMessage(window_, QStringLiteral("找不到使用说明，它应在：\n") + shown.join(QLatin1Char('\n')),
              QStringLiteral("提示"));
}

}  // namespace quorvel
