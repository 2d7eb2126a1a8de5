#pragma once

// The window 曲线窗口: the numbers in the received text lines drawn live,
// a curve per series (see PlotLineParser for the line format), over the
// last 10 seconds to 1 hour, with pause, zoom, a legend that hides curves,
// clear and a CSV export of what is kept.
//
// The window that owns it hands it the received bytes, in order, while it
// is open; closed, it is handed nothing and costs nothing, and keeps what it
// holds. The line being read when it was closed is dropped, since its rest
// passed unseen. It redraws at most once a frame whatever the stream.
//
//   auto* plotter = new PlotterWindow(main_window);
//   plotter->show();
//   plotter->Received("temp:23.5,hum:41\r\n", QDateTime::currentMSecsSinceEpoch());

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/frame_throttle.h"
#include "plot/live_chart.h"
#include "plotter/plot_line_parser.h"
#include "plotter/plot_store.h"

QT_BEGIN_NAMESPACE
class QComboBox;
class QLabel;
class QPushButton;
QT_END_NAMESPACE

namespace quorvel {

class PlotterWindow : public QWidget, private ChartSource {
  Q_OBJECT

 public:
  // Asks the user for the file to write; empty for a cancel.
  using PathChooser = std::function<QString(QWidget* parent)>;
  // Writes `bytes` to the file at `path`, off the window's thread where it
  // can, and tells the user of a failure.
  using FileWriter = std::function<void(const QString& path, std::string bytes)>;

  static constexpr int kDefaultSpanSeconds = 60;

  // A window of its own over `parent`, not modal.
  explicit PlotterWindow(QWidget* parent = nullptr);
  ~PlotterWindow() override;

  // Bytes received at `msecs_since_epoch`, the next in the stream.
  void Received(std::string_view bytes, qint64 msecs_since_epoch);

  // 清空: drops the curves, their points and the counts; the next line is
  // line 1.
  void Clear();

  // 导出CSV: asks for a path and hands CsvBytes() to the writer.
  void ExportCsv();
  // The kept values as CSV (see PlotCsv), the time in local time
  // "yyyy-MM-dd HH:mm:ss.zzz", the head "时间" and the series' names.
  std::string CsvBytes() const;
  // Replace the file dialog and the writer; by default a file dialog and a
  // write on the window's thread.
  void SetCsvChooser(PathChooser chooser) { choose_csv_path_ = std::move(chooser); }
  void SetCsvWriter(FileWriter writer) { write_file_ = std::move(writer); }

  const PlotLineParser& Parser() const { return parser_; }
  const PlotStore& Store() const { return store_; }
  LiveChart* Chart() const { return chart_; }

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  std::vector<PlotPoint> Shown(int curve, std::int64_t from, std::int64_t to, int columns) const override;
  std::optional<KeyRange> Kept() const override;
  void SetKey(PlotKey key);
  void ShowStatus();

  PlotLineParser parser_;
  PlotStore store_;
  PathChooser choose_csv_path_;
  FileWriter write_file_;

  LiveChart* chart_;
  QComboBox* key_box_;
  QPushButton* clear_button_;
  QPushButton* export_button_;
  QLabel* status_label_;
  FrameThrottle status_frame_{[this] { ShowStatus(); }};
};

}  // namespace quorvel
