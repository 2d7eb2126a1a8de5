/*
 * Presents an AnswerHistory as a table with one row per module, rows in ModuleId order, then fixed
 * columns, one column per register and the count columns. Changed only records what must be
 * updated; Flush, run by the throttle, inserts new rows in order, widens the register columns and
 * emits one dataChanged over the rows touched. Reload resets the whole view from the history and
 * drops any pending changes. Every cell is read from the module's record: its last answer and its
 * tallies.
 */
#include "answers/module_data_model.h"

#include <QBrush>
#include <QColor>
#include <algorithm>

namespace quorvel {
namespace {

// The background of a row whose last answer failed.
const QColor kFailedRow(255, 214, 214);

}  // namespace

ModuleDataModel::ModuleDataModel(const AnswerHistory& history, QObject* parent)
    : QAbstractTableModel(parent),
      history_(history),
      throttle_([this] { Flush(); }, FrameThrottle::FirstRun::kAfterEvents) {
  Reload();
}

void ModuleDataModel::Changed(ModuleId module) {
  const int row = RowOf(module);
  // A module with no row is queued for insertion; a known one widens the dirty range, so changes
  // to rows 5 then 2 mark rows 2 to 5.
  if (row < 0) {
    added_.insert(module);
  } else {
    changed_first_ = changed_first_ < 0 ? row : std::min(changed_first_, row);
    changed_last_ = std::max(changed_last_, row);
  }
  throttle_.Request();
}

void ModuleDataModel::Reload() {
  beginResetModel();
  rows_.clear();
  for (const auto& [module, record] : history_.Modules()) rows_.push_back(module);
  register_columns_ = static_cast<int>(history_.MaxRegisters());
  added_.clear();
  changed_first_ = changed_last_ = -1;
  endResetModel();
}

void ModuleDataModel::Flush() {
  for (const ModuleId module : added_) {
    // Inserting at lower_bound keeps rows_ sorted, which RowOf's binary search relies on.
    const auto at = std::lower_bound(rows_.begin(), rows_.end(), module);
    const int row = static_cast<int>(at - rows_.begin());
    beginInsertRows({}, row, row);
    rows_.insert(at, module);
    endInsertRows();
    // Rows below it moved down by one.
    if (changed_first_ >= row) ++changed_first_;
    if (changed_last_ >= row) ++changed_last_;
  }
  added_.clear();
  const int registers = static_cast<int>(history_.MaxRegisters());
  // Register columns only grow, inserted after the existing ones and before the count columns:
  // going from 2 to 4 registers inserts columns kFirstRegisterColumn + 2 and + 3.
  if (registers > register_columns_) {
    beginInsertColumns({}, kFirstRegisterColumn + register_columns_, kFirstRegisterColumn + registers - 1);
    register_columns_ = registers;
    endInsertColumns();
  }
  if (changed_first_ >= 0) {
    // One signal covers every row from the first changed to the last, unchanged rows between them
    // included, across all columns.
    emit dataChanged(index(changed_first_, 0), index(changed_last_, columnCount() - 1));
    changed_first_ = changed_last_ = -1;
  }
}

void ModuleDataModel::SetRegisterFormat(RegisterFormat format) {
  // Only register cells depend on the format, so only their block is signalled.
  if (format == format_) return;
  format_ = format;
  if (!rows_.empty() && register_columns_ > 0) {
    emit dataChanged(index(0, kFirstRegisterColumn),
                     index(rowCount() - 1, kFirstRegisterColumn + register_columns_ - 1));
  }
}

int ModuleDataModel::RowOf(ModuleId module) const {
  const auto at = std::lower_bound(rows_.begin(), rows_.end(), module);
  return at != rows_.end() && *at == module ? static_cast<int>(at - rows_.begin()) : -1;
}

int ModuleDataModel::RegisterAt(int column) const {
  const int reg = column - kFirstRegisterColumn;
  // -1 for columns before or after the register columns.
  return reg >= 0 && reg < register_columns_ ? reg : -1;
}

int ModuleDataModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ModuleDataModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kFirstRegisterColumn + register_columns_ + kTailColumns;
}

QVariant ModuleDataModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const ModuleId module = ModuleAt(index.row());
  const ModuleRecord* record = history_.Find(module);
  if (record == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
      return CellText(*record, index.column());
    case Qt::BackgroundRole:
      // A row is shaded by its last answer alone; earlier failures leave it uncoloured.
      if (record->last.check.state != AnswerState::kGood) return QBrush(kFailedRow);
      return {};
    case Qt::TextAlignmentRole:
      if (index.column() == kStateColumn) return int(Qt::AlignLeft | Qt::AlignVCenter);
      return int(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ToolTipRole:
      return ToolTip(module, *record);
    default:
      return {};
  }
}

QString ModuleDataModel::CellText(const ModuleRecord& record, int column) const {
  const ModuleAnswer& last = record.last;
  if (column == kModuleColumn) return QString::number(last.module.number);
  if (column == kStateColumn) return AnswerStateText(last.check.state, last.check.exception_code);
  if (column == kResponseColumn) return last.response_ms < 0 ? QString() : QString::number(last.response_ms);
  if (const int reg = RegisterAt(column); reg >= 0) {
    // A 乙型模块 has no registers: its raw bytes fill the first register column and the rest stay
    // empty.
    if (last.module.kind == ModuleKind::kB) return reg == 0 ? HexBytesText(last.raw) : QString();
    const std::vector<std::uint16_t>& registers = last.check.registers;
    // A 甲型模块 answer with fewer registers than the widest leaves the remaining register columns
    // empty.
    return static_cast<std::size_t>(reg) < registers.size() ? RegisterText(registers[reg], format_) : QString();
  }
  // Past the registers, offset 0 is the poll count, offset kCountColumns the CRC order, and offset
  // n in between shows by_state[n - 1], so offset 2 counts kTimeout.
  const int count = column - kFirstRegisterColumn - register_columns_;
  if (count == 0) return QString::number(record.polls);
  if (count == kCountColumns) return CrcOrderText(record.crc_order);
  return QString::number(record.by_state[static_cast<std::size_t>(count - 1)]);
}

QString ModuleDataModel::ToolTip(ModuleId module, const ModuleRecord& record) const {
  QString tip = module.kind == ModuleKind::kA ? QStringLiteral("甲型模块 %1").arg(module.number)
                                               : QStringLiteral("乙型模块 %1").arg(module.number);
  // The CRC line appears only once a good CRC told the order, the answer line only when the last
  // answer had bytes.
  if (record.crc_order != CrcOrder::kUnknown) tip += QStringLiteral("\nCRC") + CrcOrderText(record.crc_order);
  if (!record.last.raw.empty()) tip += QStringLiteral("\n应答：") + HexBytesText(record.last.raw);
  return tip;
}

QVariant ModuleDataModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // Rows are numbered from 1.
  if (orientation == Qt::Vertical) return section + 1;
  if (section == kModuleColumn) return QStringLiteral("模块");
  if (section == kStateColumn) return QStringLiteral("状态");
  if (section == kResponseColumn) return QStringLiteral("响应(ms)");
  // The first register column is headed "寄存器1".
  if (const int reg = RegisterAt(section); reg >= 0) return QStringLiteral("寄存器%1").arg(reg + 1);
  const int count = section - kFirstRegisterColumn - register_columns_;
  if (count == 0) return QStringLiteral("轮询");
  // Offset n heads the count of AnswerState n - 1, the same mapping as CellText.
  if (count > 0 && count <= kAnswerStateCount) return AnswerStateName(static_cast<AnswerState>(count - 1));
  if (count == kCountColumns) return QStringLiteral("CRC顺序");
  return {};
}

}  // namespace quorvel
