/*
 * Builds the 曲线 window around a LiveChart, fed by a PlotLineParser and a PlotStore. Received bytes
 * go through the parser, and each complete line goes into the store at its arrival time; the chart
 * is told of new curves and the newest key, and reads its points back through Shown and Kept.
 * Clear empties parser, store and chart together, so series numbers, names and curves stay
 * aligned. The status line is refreshed through a frame throttle.
 */
#include "plotter/plotter_window.h"

#include <QChart>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLegend>
#include <QPushButton>
#include <QSaveFile>
#include <QStringList>
#include <QVBoxLayout>

#include "platform/gbk_codec.h"
#include "platform/message_box.h"
#include "plotter/plot_csv.h"

namespace quorvel {
namespace {

QString ChooseCsvPath(QWidget* parent) {
  return QFileDialog::getSaveFileName(parent, QStringLiteral("导出CSV"), QStringLiteral("曲线.csv"),
                                      QStringLiteral("CSV文件 (*.csv)"));
}

// QSaveFile writes to a temporary file and replaces `path` only on commit, so a failed open, a
// short write or a failed commit leaves any existing file as it was; the && stops at the first
// failure.
bool WriteWhole(const QString& path, const std::string& bytes) {
  QSaveFile file(path);
  return file.open(QIODevice::WriteOnly) &&
         file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()) &&
         file.commit();
}

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

// The store starts with the chart's default span, so 60 s becomes 60,000 ms; by default a failed
// export is reported in a message box over this window.
PlotterWindow::PlotterWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      store_(kDefaultSpanSeconds * std::int64_t{1000}),
      choose_csv_path_(&ChooseCsvPath),
      write_file_([this](const QString& path, const std::string& bytes) {
        if (!WriteWhole(path, bytes)) ShowMessage(this, QStringLiteral("导出失败！"), QStringLiteral("错误"));
      }) {
  setObjectName(QStringLiteral("曲线窗口"));
  setWindowTitle(QStringLiteral("曲线"));
  resize(960, 600);

  chart_ = new LiveChart(*this, {QStringLiteral("按钮_暂停曲线"), QStringLiteral("跨度框")},
                         {{QStringLiteral("10秒"), 10},
                          {QStringLiteral("1分钟"), 60},
                          {QStringLiteral("10分钟"), 600},
                          {QStringLiteral("1小时"), 3600}},
                         kDefaultSpanSeconds, this);
  // Many series: their names stack at the side, where the legend scrolls.
  chart_->Chart()->legend()->setAlignment(Qt::AlignRight);

  auto* key_label = new QLabel(QStringLiteral("横轴"), this);
  key_box_ = new QComboBox(this);
  key_box_->setObjectName(QStringLiteral("横轴"));
  key_box_->addItem(QStringLiteral("时间"), static_cast<int>(PlotKey::kTime));
  key_box_->addItem(QStringLiteral("行号"), static_cast<int>(PlotKey::kLineNumber));
  key_label->setBuddy(key_box_);
  clear_button_ = new QPushButton(QStringLiteral("清空"), this);
  clear_button_->setObjectName(QStringLiteral("按钮_清空曲线"));
  export_button_ = new QPushButton(QStringLiteral("导出CSV"), this);
  export_button_->setObjectName(QStringLiteral("按钮_导出曲线CSV"));
  status_label_ = new QLabel(this);
  status_label_->setObjectName(QStringLiteral("标签_曲线状态"));

  QHBoxLayout* controls = chart_->Controls();
  controls->addSpacing(8);
  controls->addWidget(key_label);
  controls->addWidget(key_box_);
  controls->addSpacing(8);
  controls->addWidget(clear_button_);
  controls->addWidget(export_button_);
  controls->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 4);
  layout->addWidget(chart_, 1);
  auto* status = new QHBoxLayout;
  status->setContentsMargins(8, 0, 8, 0);
  status->addWidget(status_label_, 1);
  layout->addLayout(status);

  // The span box speaks seconds and the store milliseconds: 600 becomes 600,000, and a shorter
  // span drops what falls out of it at once.
  connect(chart_, &LiveChart::spanChanged, this,
          [this](int seconds) { store_.SetSpanMs(seconds * std::int64_t{1000}); });
  // Each item's data holds a PlotKey as an int, cast back here.
  connect(key_box_, &QComboBox::currentIndexChanged, this,
          [this] { SetKey(static_cast<PlotKey>(key_box_->currentData().toInt())); });
  connect(clear_button_, &QPushButton::clicked, this, &PlotterWindow::Clear);
  connect(export_button_, &QPushButton::clicked, this, &PlotterWindow::ExportCsv);
  ShowStatus();
}

PlotterWindow::~PlotterWindow() = default;

void PlotterWindow::Received(std::string_view bytes, qint64 msecs_since_epoch) {
  bool took = false;
  parser_.Feed(bytes, [&](const PlotLine& line) {
    store_.Add(line, msecs_since_epoch);
    took = true;
  });
  if (!took) {
    // A dropped line or skipped values still change the status.
    status_frame_.Request();
    return;
  }
  // The parser may have named new series in this batch; the chart gets one curve per series in
  // series order, so curve i stays series i.
  for (int series = chart_->CurveCount(); series < parser_.SeriesCount(); ++series) {
    chart_->AddCurve(FromGbk(parser_.SeriesName(series)));
  }
  chart_->PointsAdded(store_.Kept()->to);
  status_frame_.Request();
}

void PlotterWindow::Clear() {
  parser_.Clear();
  store_.Clear();
  chart_->SetCurves({});
  chart_->SetPaused(false);
  ShowStatus();
}

void PlotterWindow::ExportCsv() {
  // Either hook may have been replaced by an empty function: no chooser, a cancel or no writer
  // exports nothing.
  const QString path = choose_csv_path_ ? choose_csv_path_(this) : QString();
  if (path.isEmpty() || !write_file_) return;
  write_file_(path, CsvBytes());
}

std::string PlotterWindow::CsvBytes() const {
  std::vector<std::string> head{Utf8(QStringLiteral("时间"))};
  // The head has one name per series the parser knows, turned from GBK into UTF-8 like the times.
  for (int series = 0; series < parser_.SeriesCount(); ++series) head.push_back(Utf8(FromGbk(parser_.SeriesName(series))));
  return PlotCsv(store_, head, [](std::int64_t msecs) {
    return Utf8(QDateTime::fromMSecsSinceEpoch(msecs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
  });
}

void PlotterWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Closed or hidden by the program (not minimised), the window is handed
  // no bytes until it is shown again.
  if (!event->spontaneous()) parser_.Interrupt();
}

// The chart may hold a curve whose series never had a value, so the store has no curve for it yet
// and it shows no points.
std::vector<PlotPoint> PlotterWindow::Shown(int curve, std::int64_t from, std::int64_t to, int columns) const {
  if (curve >= store_.SeriesCount()) return {};
  return store_.Curve(curve).Shown(from, to, columns);
}

std::optional<KeyRange> PlotterWindow::Kept() const { return store_.Kept(); }

// The store re-keys its kept points before the chart switches its axis between time and count.
void PlotterWindow::SetKey(PlotKey key) {
  store_.SetKey(key);
  chart_->SetAxis(key == PlotKey::kTime ? LiveChart::KeyAxis::kTime : LiveChart::KeyAxis::kCount);
}

void PlotterWindow::ShowStatus() {
  QStringList parts{QStringLiteral("曲线%1条").arg(parser_.SeriesCount())};
  if (parser_.SkippedValues() > 0) {
    parts << QStringLiteral("曲线已满%1条，新名称的%2个数值未绘制")
                 .arg(PlotLineParser::kMaxSeries)
                 .arg(parser_.SkippedValues());
  }
  if (parser_.DroppedLines() > 0) {
    parts << QStringLiteral("%1行超过%2KB，已丢弃")
                 .arg(parser_.DroppedLines())
                 .arg(PlotLineParser::kMaxLineBytes / 1024);
  }
  // With 8,000,000 points the status reads 800万; the seconds kept are added only for the time key,
  // since line numbers are not milliseconds.
  if (store_.CutShort()) {
    const std::optional<KeyRange> kept = store_.Kept();
    parts << QStringLiteral("数据点已达%1万个上限，只保留最近的部分").arg(PlotStore::kMaxPoints / 10000) +
                 (kept && store_.Key() == PlotKey::kTime
                      ? QStringLiteral("（%1 秒）").arg((kept->to - kept->from) / 1000)
                      : QString());
  }
  const QString text = parts.join(QStringLiteral("；"));
  // An unchanged status leaves the label untouched.
  if (text != status_label_->text()) status_label_->setText(text);
}

}  // namespace quorvel
