#pragma once

// The window "模块数据": the table of the polled modules with their last
// answers and counts, the choice of how registers read, the curves of picked
// registers, and the export of the kept answers to a CSV file.

#include <QWidget>
#include <functional>

#include "answers/answer_history.h"

QT_BEGIN_NAMESPACE
class QComboBox;
class QPushButton;
class QSplitter;
class QTableView;
QT_END_NAMESPACE

namespace quorvel {

class ModuleDataModel;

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

  // 导出CSV: asks for a path, writes the file, tells a failure.
  void ExportCsv();
  // Writes every kept answer, oldest first: UTF-8 with a byte order mark
  // (so that spreadsheets read the Chinese), comma-separated, CR LF, a head
  // line, then per answer the date and time ("yyyy-MM-dd HH:mm:ss.zzz",
  // local), the module, the state, the response time in ms (empty for
  // none) and the registers in the table's format (a 乙型模块's answer
  // bytes in the first). False when the file could not be written.
  bool WriteCsv(const QString& path) const;
  // Replaces the file dialog, e.g. by a test that answers it.
  void SetCsvPathChooser(CsvPathChooser chooser) { choose_csv_path_ = std::move(chooser); }

 private:
  void BuildControls();
  void ClearData();

  AnswerHistory& history_;
  ModuleDataModel* model_ = nullptr;
  CsvPathChooser choose_csv_path_;

  QComboBox* format_box_ = nullptr;
  QPushButton* plot_button_ = nullptr;
  QPushButton* export_button_ = nullptr;
  QPushButton* clear_button_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QTableView* table_ = nullptr;
};

}  // namespace quorvel
