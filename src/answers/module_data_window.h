#pragma once

// The window "模块数据": the table of the polled modules with their last
// answers and counts, the choice of how registers read, the curves of picked
// registers, and the export of the kept answers to a CSV file.

#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

#include "answers/answer_history.h"

QT_BEGIN_NAMESPACE
class QComboBox;
class QPushButton;
class QSplitter;
class QTableView;
QT_END_NAMESPACE

namespace quorvel {

class ModuleDataModel;
class ModulePlot;

class ModuleDataWindow : public QWidget {
  Q_OBJECT

 public:
  // Asks the user for the CSV file to write; empty for a cancel.
  using CsvPathChooser = std::function<QString(QWidget* parent)>;

  // A window of its own over `parent`, not modal, showing `history` (which
  // outlives it); 清空数据 empties it.
  ModuleDataWindow(AnswerHistory& history, QWidget* parent);
  ~ModuleDataWindow() override;

  // `answer` has just been added to the history.
  void Answered(const ModuleAnswer& answer);

  ModuleDataModel& Model() { return *model_; }

  // 绘制曲线: one curve for each register cell selected in the table (of a
  // 甲型模块; at most ModulePlot::kMaxCurves, else a message and nothing
  // changes), named "17号 寄存器3", in the plot below the table, shown from
  // the first pick on. The curves start with the answers kept and go on with
  // each good answer; the history keeps what the plot's span shows.
  void PlotSelected();
  // The plot, once something was picked; null before.
  ModulePlot* Plot() const { return plot_; }

  // 导出CSV: asks for a path, writes the file, tells a failure.
  void ExportCsv();
  // Writes every kept answer, oldest first: UTF-8 with a byte order mark
  // (so that spreadsheets read the Chinese), comma-separated, CR LF, a head
  // line, then per answer the date and time ("yyyy-MM-dd HH:mm:ss.zzz",
  // local), the module, the state, the response time in ms (empty for
  // none) and the registers in the table's format (a 乙型模块's answer
  // bytes in the first). False when the file could not be written, with
  // the system's error number in `error_number`.
  bool WriteCsv(const QString& path, int* error_number = nullptr);
  // Replaces the file dialog, e.g. by a test that answers it.
  void SetCsvPathChooser(CsvPathChooser chooser) { choose_csv_path_ = std::move(chooser); }

 private:
  void BuildControls();
  void ClearData();
  // The value a curve plots: the register as the table reads it, signed or
  // unsigned.
  double PlotValue(std::uint16_t value) const;
  void FillCurves();

  AnswerHistory& history_;
  ModuleDataModel* model_ = nullptr;
  CsvPathChooser choose_csv_path_;

  QComboBox* format_box_ = nullptr;
  QPushButton* plot_button_ = nullptr;
  QPushButton* export_button_ = nullptr;
  QPushButton* clear_button_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QTableView* table_ = nullptr;
  ModulePlot* plot_ = nullptr;

  // The picked cells, in the order of the plot's curves, and the curves of
  // each module.
  struct Curve {
    ModuleId module;
    std::size_t reg = 0;
  };
  std::vector<Curve> curves_;
  QStringList curve_names_;
  std::map<ModuleId, std::vector<int>> curves_of_;
};

}  // namespace quorvel
