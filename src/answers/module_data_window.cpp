/*
 * Builds the module data window over a shared AnswerHistory: a table fed by ModuleDataModel, a
 * choice of register format, and buttons to plot, export and clear. Each new answer reaches
 * Answered, which tells the model and, once a plot exists, appends the picked registers to their
 * curves. PlotSelected turns the selected register cells of 甲型 modules into curves, and FillCurves
 * replays the kept history into them after aligning the history's span with the plot's. curves_
 * holds the picked cells in curve order and curves_of_ maps each module to its curve indices, so
 * the two are rebuilt together.
 */
#include "answers/module_data_window.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

#include "answers/module_data_model.h"
#include "answers/module_plot.h"
#include "platform/busy_progress.h"
#include "platform/file_writer.h"
#include "platform/kept_file_dialog.h"
#include "platform/message_box.h"
#include "plot/csv_text.h"

namespace quorvel {
namespace {

QString ChooseCsvPath(QWidget* parent) {
  return ChooseSavePath(parent, QStringLiteral("导出CSV对话框"), QStringLiteral("导出CSV"), QStringLiteral("模块数据.csv"),
                        {QStringLiteral("CSV文件 (*.csv)")});
}

// The CSV is assembled as UTF-8 bytes in std::string fields, so every Qt text passes through here.
std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

ModuleDataWindow::ModuleDataWindow(AnswerHistory& history, QWidget* parent)
    : QWidget(parent, Qt::Window), history_(history), choose_csv_path_(&ChooseCsvPath) {
  setObjectName(QStringLiteral("模块数据窗口"));
  setWindowTitle(QStringLiteral("模块数据"));
  // The model is made before BuildControls, which hands it to the table and asks it for the state
  // column's header.
  model_ = new ModuleDataModel(history_, this);
  BuildControls();
  resize(820, 520);
}

ModuleDataWindow::~ModuleDataWindow() = default;

void ModuleDataWindow::BuildControls() {
  auto* format_label = new QLabel(QStringLiteral("寄存器显示："), this);
  format_box_ = new QComboBox(this);
  format_box_->setObjectName(QStringLiteral("组合框_寄存器格式"));
  // In the order of RegisterFormat.
  format_box_->addItems({QStringLiteral("无符号十进制"), QStringLiteral("十六进制"), QStringLiteral("有符号十进制")});
  plot_button_ = new QPushButton(QStringLiteral("绘制曲线"), this);
  plot_button_->setObjectName(QStringLiteral("按钮_绘制曲线"));
  plot_button_->setToolTip(QStringLiteral("在表中选中寄存器，画出它们随时间的曲线"));
  export_button_ = new QPushButton(QStringLiteral("导出CSV"), this);
  export_button_->setObjectName(QStringLiteral("按钮_导出CSV"));
  clear_button_ = new QPushButton(QStringLiteral("清空数据"), this);
  clear_button_->setObjectName(QStringLiteral("按钮_清空数据"));

  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("模块数据表"));
  table_->setModel(model_);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  // Row height follows the font: its height plus 6 pixels of room.
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  table_->horizontalHeader()->setDefaultSectionSize(64);
  // The state column fits its longest text, so that no state is cut.
  int state_width = table_->horizontalHeader()->fontMetrics().horizontalAdvance(
      model_->headerData(ModuleDataModel::kStateColumn, Qt::Horizontal).toString());
  for (const AnswerState state : {AnswerState::kGood, AnswerState::kTimeout, AnswerState::kCrcError,
                                  AnswerState::kLengthError, AnswerState::kAddressError, AnswerState::kException,
                                  AnswerState::kFunctionError}) {
    // Each state's text is measured as AnswerStateText gives it with the code 255, and the widest
    // of these and the header wins.
    state_width = std::max(state_width, table_->fontMetrics().horizontalAdvance(AnswerStateText(state, 255)));
  }
  // The cell's margins and the header's sort room.
  table_->setColumnWidth(ModuleDataModel::kStateColumn, state_width + 16);

  splitter_ = new QSplitter(Qt::Vertical, this);
  splitter_->addWidget(table_);

  auto* bar = new QHBoxLayout;
  bar->addWidget(format_label);
  bar->addWidget(format_box_);
  bar->addSpacing(12);
  bar->addWidget(plot_button_);
  bar->addWidget(export_button_);
  bar->addWidget(clear_button_);
  bar->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(splitter_, 1);

  connect(format_box_, &QComboBox::activated, this,
          [this](int row) { model_->SetRegisterFormat(static_cast<RegisterFormat>(row)); });
  connect(plot_button_, &QPushButton::clicked, this, &ModuleDataWindow::PlotSelected);
  connect(export_button_, &QPushButton::clicked, this, &ModuleDataWindow::ExportCsv);
  connect(clear_button_, &QPushButton::clicked, this, &ModuleDataWindow::ClearData);
}

void ModuleDataWindow::Answered(const ModuleAnswer& answer) {
  model_->Changed(answer.module);
  // Without a plot there are no curves, so only the table needs telling.
  if (plot_ == nullptr) return;
  // The span chosen in the plot is what the history keeps.
  if (plot_->SpanSeconds() != history_.SpanSeconds()) history_.SetSpanSeconds(plot_->SpanSeconds());
  const auto picked = curves_of_.find(answer.module);
  // A module with no picked register stops here after one map lookup.
  if (picked == curves_of_.end()) return;
  const std::vector<std::uint16_t>& registers = answer.check.registers;
  for (const int curve : picked->second) {
    const std::size_t reg = curves_[static_cast<std::size_t>(curve)].reg;
    // A register the answer does not carry is skipped; each point is stamped with the answer's
    // sent_ms.
    if (reg < registers.size()) plot_->Append(curve, answer.sent_ms, PlotValue(registers[reg]));
  }
}

double ModuleDataWindow::PlotValue(std::uint16_t value) const {
  // The 16 bits are read as two's complement for the signed format, e.g. 0xFFFE plots as -2 rather
  // than 65534; hex and unsigned both plot the raw value.
  if (model_->Format() == RegisterFormat::kSigned) return static_cast<std::int16_t>(value);
  return value;
}

void ModuleDataWindow::PlotSelected() {
  std::vector<Curve> picked;
  // The selection may span any columns and rows; cells outside the register columns and rows of 乙型
  // modules are dropped.
  for (const QModelIndex& index : table_->selectionModel()->selectedIndexes()) {
    const int reg = model_->RegisterAt(index.column());
    const ModuleId module = model_->ModuleAt(index.row());
    if (reg >= 0 && module.kind == ModuleKind::kA) picked.push_back({module, static_cast<std::size_t>(reg)});
  }
  // Sorting by module, then register, makes the curve order independent of the order the cells
  // were clicked.
  std::sort(picked.begin(), picked.end(),
            [](const Curve& a, const Curve& b) { return std::tie(a.module, a.reg) < std::tie(b.module, b.reg); });
  if (picked.empty()) {
    ShowMessage(this, QStringLiteral("请先在表中选中要绘制的寄存器！"), QStringLiteral("提示"));
    return;
  }
  // Both checks come before any change, so a refused pick leaves the plot and its curves as they
  // were.
  if (picked.size() > static_cast<std::size_t>(ModulePlot::kMaxCurves)) {
    ShowMessage(this, QStringLiteral("最多绘制%1条曲线！").arg(ModulePlot::kMaxCurves), QStringLiteral("提示"));
    return;
  }
  if (plot_ == nullptr) {
    // The plot is made only on the first accepted pick and then kept; the splitter holds it, and
    // the two panes start at half the window's height each.
    plot_ = new ModulePlot(splitter_);
    splitter_->addWidget(plot_);
    splitter_->setSizes({height() / 2, height() / 2});
  }
  QStringList names;
  for (const Curve& curve : picked) {
    // Registers are numbered from 1 in the names, e.g. reg 2 becomes 寄存器3.
    names << QStringLiteral("%1号 寄存器%2").arg(curve.module.number).arg(curve.reg + 1);
  }
  // SetCurves empties every curve, so FillCurves must rebuild the points; curve_names_ is kept so
  // ClearData can reset to the same legend.
  plot_->SetCurves(names);
  curve_names_ = names;
  curves_ = std::move(picked);
  FillCurves();
}

void ModuleDataWindow::FillCurves() {
  // Rebuilt from curves_ so Answered finds each module's curve indices; a module with two picked
  // registers maps to two indices.
  curves_of_.clear();
  for (std::size_t curve = 0; curve < curves_.size(); ++curve) {
    curves_of_[curves_[curve].module].push_back(static_cast<int>(curve));
  }
  // The span goes to the history before the replay, so the history keeps what the plot shows.
  history_.SetSpanSeconds(plot_->SpanSeconds());
  for (std::size_t curve = 0; curve < curves_.size(); ++curve) {
    const ModuleRecord* record = history_.Find(curves_[curve].module);
    if (record == nullptr) continue;
    // ModulePlot::Append drops a point older than the curve's newest, so only entries in rising
    // time order all land.
    for (const HistoryEntry& entry : record->history) {
      if (curves_[curve].reg < entry.registers.size()) {
        plot_->Append(static_cast<int>(curve), entry.time_ms, PlotValue(entry.registers[curves_[curve].reg]));
      }
    }
  }
}

void ModuleDataWindow::ClearData() {
  // The history is emptied first so that Reload reads the empty state.
  history_.Clear();
  model_->Reload();
  // The curves stay, emptied.
  if (plot_ != nullptr) plot_->SetCurves(curve_names_);
}

void ModuleDataWindow::ExportCsv() {
  // An unset chooser counts as a cancel: an empty path returns before anything is written.
  const QString path = choose_csv_path_ ? choose_csv_path_(this) : QString();
  if (path.isEmpty()) return;
  int error_number = 0;
  // FileErrorText turns the number the write left into text appended to the message.
  if (!WriteCsv(path, &error_number)) {
    ShowMessage(this, QStringLiteral("导出失败！") + FileErrorText(error_number), QStringLiteral("错误"));
  }
}

bool ModuleDataWindow::WriteCsv(const QString& path, int* error_number) {
  const RegisterFormat format = model_->Format();
  // At least one register column, so a 乙型 answer's bytes have a heading even when no answer
  // carried registers; a history whose largest answer has 4 registers gets 寄存器1 to 寄存器4.
  const std::size_t registers = std::max<std::size_t>(history_.MaxRegisters(), 1);
  std::vector<std::string> head{Utf8(QStringLiteral("时间")), Utf8(QStringLiteral("模块")),
                                Utf8(QStringLiteral("状态")), Utf8(QStringLiteral("响应时间(ms)"))};
  for (std::size_t reg = 0; reg < registers; ++reg) head.push_back(Utf8(QStringLiteral("寄存器%1").arg(reg + 1)));
  // The byte order mark goes only before the head line.
  std::string text = kUtf8Bom + CsvLine(head);
  history_.ForEachInTimeOrder([&](ModuleId module, const HistoryEntry& entry) {
    std::vector<std::string> fields{
        Utf8(QDateTime::fromMSecsSinceEpoch(entry.time_ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))),
        std::to_string(module.number), Utf8(AnswerStateText(entry.state, entry.exception_code)),
        entry.response_ms < 0 ? std::string() : std::to_string(entry.response_ms)};
    // A 乙型 row puts its raw bytes, as hex, in the first register column, followed by any registers
    // the entry holds.
    if (module.kind == ModuleKind::kB) fields.push_back(Utf8(HexBytesText(entry.raw)));
    // A row has fewer fields than the head when its answer has fewer registers than MaxRegisters.
    for (const std::uint16_t value : entry.registers) fields.push_back(Utf8(RegisterText(value, format)));
    text += CsvLine(fields);
  });
  // The file is committed off the window's thread, which waits with a
  // progress window while the disk takes it.
  BusyProgress progress(this, QStringLiteral("正在导出……"));
  return WriteFile(path, text, &progress, error_number);
}

}  // namespace quorvel
