#pragma once

// The plotter as the main window offers it: the action 动作_曲线 (in the
// log's context menu) opens the window 曲线窗口, made at its first opening;
// while it is shown it reads every received batch from the traffic, and
// closed it reads nothing and costs nothing.

#include <QObject>
#include <string_view>

#include "receive/traffic.h"

QT_BEGIN_NAMESPACE
class QAction;
class QWidget;
QT_END_NAMESPACE

namespace quorvel {

class PlotterWindow;

class PlotterActions : public QObject, public TrafficConsumer {
  Q_OBJECT

 public:
  // `window` (the main window) parents the plotter's window.
  PlotterActions(QWidget* window, Traffic& traffic);

  // 动作_曲线: shows the window, the same one each time.
  QAction* OpenAction() const { return open_; }
  void Show();
  // The window, once opened; null before.
  PlotterWindow* Window() const { return plotter_; }

  void Received(std::string_view bytes) override;

 private:
  QWidget* window_;
  QAction* open_;
  PlotterWindow* plotter_ = nullptr;
};

}  // namespace quorvel
