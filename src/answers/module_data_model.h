#pragma once

// The table of the polled modules: one row per module, sorted by kind and
// number, over the answers the program keeps (AnswerHistory).
//
// Columns: 0 the module number, 1 the state of its last answer, 2 its
// response time in ms, then one column per register of the last answer
// (a 乙型模块 has none: its answer's bytes stand in the first), then the
// counts: polls and each state, and last the byte order of the CRC the
// module answers with. A row whose last answer failed has a
// coloured background.
//
// The model hears of each answer (Changed) but tells its views at most once
// a frame: the rows of new modules, new register columns and one range of
// changed rows. An answer costs a lookup, whatever the number of modules.

#include <QAbstractTableModel>
#include <set>

#include "answers/answer_history.h"
#include "answers/answer_texts.h"
#include "platform/frame_throttle.h"

namespace quorvel {

class ModuleDataModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kModuleColumn = 0;
  static constexpr int kStateColumn = 1;
  static constexpr int kResponseColumn = 2;
  static constexpr int kFirstRegisterColumn = 3;
  // After the registers: polls, then one count per AnswerState.
  static constexpr int kCountColumns = 1 + kAnswerStateCount;
  // And the CRC's byte order after them.
  static constexpr int kTailColumns = kCountColumns + 1;

  // `history` outlives the model; the model shows what it holds now.
  explicit ModuleDataModel(const AnswerHistory& history, QObject* parent = nullptr);

  // `module`'s record in the history changed.
  void Changed(ModuleId module);
  // The history was emptied or replaced.
  void Reload();
  // Tells the views now what is pending, without waiting for the frame.
  void Flush();

  void SetRegisterFormat(RegisterFormat format);
  RegisterFormat Format() const { return format_; }

  // The module of a row, and the row of a module (-1 when not shown).
  ModuleId ModuleAt(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  int RowOf(ModuleId module) const;
  // The register a column shows, -1 for the other columns.
  int RegisterAt(int column) const;
  int RegisterColumns() const { return register_columns_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  QString CellText(const ModuleRecord& record, int column) const;
  QString ToolTip(ModuleId module, const ModuleRecord& record) const;

  const AnswerHistory& history_;
  RegisterFormat format_ = RegisterFormat::kUnsigned;
  std::vector<ModuleId> rows_;  // sorted
  int register_columns_ = 0;
  std::set<ModuleId> added_;    // answered, not yet a row
  int changed_first_ = -1;      // rows changed since the views were told
  int changed_last_ = -1;
  FrameThrottle throttle_;
};

}  // namespace quorvel
