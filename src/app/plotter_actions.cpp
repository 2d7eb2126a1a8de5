/*
 * Makes the plotter window at its first showing and feeds it received bytes while it is visible.
 * The constructor registers with the traffic and builds the action. Show creates the window once,
 * with a CSV path chooser and writer, and then shows and raises it on every call.
 */
#include "app/plotter_actions.h"

#include <QAction>
#include <QDateTime>
#include <QWidget>

#include "platform/busy_progress.h"
#include "platform/file_writer.h"
#include "platform/kept_file_dialog.h"
#include "platform/message_box.h"
#include "plotter/plotter_window.h"

namespace quorvel {

PlotterActions::PlotterActions(QWidget* window, Traffic& traffic) : QObject(window), window_(window) {
  setObjectName(QStringLiteral("plotterActions"));
  traffic.AddConsumer(this, this);
  // The action lives as long as the window, so that tests and shortcuts
  // reach it whether the menu is open or not.
  open_ = new QAction(QStringLiteral("曲线..."), this);
  open_->setObjectName(QStringLiteral("动作_曲线"));
  connect(open_, &QAction::triggered, this, &PlotterActions::Show);
}

void PlotterActions::Show() {
  if (plotter_ == nullptr) {
    // Kept in plotter_, so each later Show reuses this window. The main window is its parent.
    plotter_ = new PlotterWindow(window_);
    plotter_->SetCsvChooser([](QWidget* parent) {
      return ChooseSavePath(parent, QStringLiteral("导出曲线CSV对话框"), QStringLiteral("导出CSV"),
                            QStringLiteral("曲线.csv"), {QStringLiteral("CSV文件 (*.csv)")});
    });
    plotter_->SetCsvWriter([this](const QString& path, std::string bytes) {
      int error_number = 0;
      bool written = false;
      {
        BusyProgress progress(plotter_, QStringLiteral("正在导出……"));
        // On failure, error_number holds the code that FileErrorText turns into words.
        written = WriteFile(path, bytes, &progress, &error_number);
      }
      if (!written) ShowMessage(plotter_, QStringLiteral("导出失败！") + FileErrorText(error_number), QStringLiteral("错误"));
    });
  }
  plotter_->show();
  plotter_->raise();
  plotter_->activateWindow();
}

void PlotterActions::Received(std::string_view bytes) {
  // Closed, the plotter reads nothing.
  if (plotter_ == nullptr || !plotter_->isVisible()) return;
  // Each batch is stamped with its arrival time in milliseconds since the epoch.
  plotter_->Received(bytes, QDateTime::currentMSecsSinceEpoch());
}

}  // namespace quorvel
