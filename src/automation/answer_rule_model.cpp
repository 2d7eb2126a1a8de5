/*
 * Presents the shared AnswerRules as an editable Qt table, with one rule per row, one column per
 * record field and a read-only hit count. data() maps each column to a shown value, and it colours
 * and tooltips the match or reply cell that the rule's problem points at. setData() edits a copy
 * of the rule and hands it to AnswerRules::Replace only when the copy differs, then repaints the
 * row. Inserts and removals wrap the matching AnswerRules call in Qt's begin/end notifications.
 * rulesEdited() fires only for rule edits, while HitsChanged() repaints just the hit column.
 */
#include "automation/answer_rule_model.h"

#include <QColor>
#include <algorithm>

#include "automation/automation_texts.h"
#include "platform/gbk_codec.h"

namespace quorvel {
namespace {

// A cell whose text keeps its rule from answering.
const QColor kProblemBackground(255, 214, 214);

// Every problem except the reply one concerns the match, so all of them mark the match cell.
bool IsMatchProblem(RuleProblem problem) {
  return problem != RuleProblem::kNone && problem != RuleProblem::kReplyNotHex;
}

}  // namespace

// The lists follow enum order, so setData turns a chosen text back into its enum by the text's
// index in the list.
QStringList AnswerRuleModel::MatchFormChoices() {
  return {MatchFormText(MatchForm::kHex), MatchFormText(MatchForm::kText), MatchFormText(MatchForm::kRegex)};
}
QStringList AnswerRuleModel::ReplyFormChoices() {
  return {ReplyFormText(ReplyForm::kHex), ReplyFormText(ReplyForm::kText)};
}
QStringList AnswerRuleModel::CrcChoices() {
  return {ReplyCrcText(ReplyCrc::kNone), ReplyCrcText(ReplyCrc::kHighFirst), ReplyCrcText(ReplyCrc::kLowFirst)};
}

AnswerRuleModel::AnswerRuleModel(AnswerRules& rules, QObject* parent) : QAbstractTableModel(parent), rules_(rules) {}

int AnswerRuleModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rules_.Size());
}

int AnswerRuleModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant AnswerRuleModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // Row headers number the rules from 1.
  if (orientation == Qt::Vertical) return section + 1;
  static const char16_t* const kTitles[kColumnCount] = {u"启用", u"匹配形式", u"匹配", u"回复形式", u"回复",
                                                         u"延时毫秒", u"次数",     u"CRC",  u"命中"};
  if (section < 0 || section >= kColumnCount) return {};
  return QString::fromUtf16(kTitles[section]);
}

QVariant AnswerRuleModel::data(const QModelIndex& index, int role) const {
  // Rule and Problem index the vector directly, so the row has to be in range before they are
  // called.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto row = static_cast<std::size_t>(index.row());
  const AnswerRule& rule = rules_.Rule(row);
  const RuleProblem problem = rules_.Problem(row);
  const bool problem_here = (index.column() == kMatch && IsMatchProblem(problem)) ||
                            (index.column() == kReply && problem == RuleProblem::kReplyNotHex);
  // The check state is answered before the display switch, so the enabled column shows only a box;
  // its display role reaches the default case and is empty.
  if (role == Qt::CheckStateRole && index.column() == kEnabled) return rule.enabled ? Qt::Checked : Qt::Unchecked;
  if (role == Qt::BackgroundRole && problem_here) return kProblemBackground;
  if (role == Qt::ToolTipRole && problem_here) return RuleProblemText(problem);
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  switch (index.column()) {
    case kMatchForm: return MatchFormText(rule.match_form);
    case kMatch: return FromGbk(rule.match);
    case kReplyForm: return ReplyFormText(rule.reply_form);
    case kReply: return FromGbk(rule.reply);
    case kDelay: return rule.delay_ms;
    case kTimes: return rule.times;
    case kCrc: return ReplyCrcText(rule.crc);
    // The hit count is passed as qulonglong so the full 64-bit value reaches the view.
    case kHits: return QVariant::fromValue<qulonglong>(rules_.Hits(row));
    default: return {};
  }
}

Qt::ItemFlags AnswerRuleModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  const Qt::ItemFlags base = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Hits are counted, not typed, so that column is never editable.
  if (index.column() == kHits) return base;
  if (index.column() == kEnabled) return base | Qt::ItemIsUserCheckable;
  return base | Qt::ItemIsEditable;
}

bool AnswerRuleModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.row() >= rowCount()) return false;
  const auto row = static_cast<std::size_t>(index.row());
  // The edit works on a copy, so a rejected value leaves the stored rule untouched.
  AnswerRule rule = rules_.Rule(row);
  const QString text = value.toString();
  if (index.column() == kEnabled) {
    if (role != Qt::CheckStateRole) return false;
    rule.enabled = static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked;
  } else if (role != Qt::EditRole) {
    return false;
  } else {
    switch (index.column()) {
      case kMatchForm: {
        const int choice = static_cast<int>(MatchFormChoices().indexOf(text));
        if (choice < 0) return false;
        rule.match_form = static_cast<MatchForm>(choice);
        break;
      }
      case kMatch: rule.match = ToGbk(text); break;
      case kReplyForm: {
        const int choice = static_cast<int>(ReplyFormChoices().indexOf(text));
        if (choice < 0) return false;
        rule.reply_form = static_cast<ReplyForm>(choice);
        break;
      }
      case kReply: rule.reply = ToGbk(text); break;
      // Numbers are clamped rather than rejected: -5 stores 0, and a value above an hour stores
      // kMaxRuleDelayMs. Text that is not a number reads as 0.
      case kDelay: rule.delay_ms = std::clamp(value.toInt(), 0, kMaxRuleDelayMs); break;
      case kTimes: rule.times = std::clamp(value.toInt(), 0, kMaxRuleTimes); break;
      case kCrc: {
        const int choice = static_cast<int>(CrcChoices().indexOf(text));
        if (choice < 0) return false;
        rule.crc = static_cast<ReplyCrc>(choice);
        break;
      }
      default: return false;
    }
  }
  // An edit that changes nothing returns false. This matters because Replace would otherwise reset
  // the rule's hits and every rule's partial matches.
  if (rule == rules_.Rule(row)) return false;
  rules_.Replace(row, std::move(rule));
  // The whole row is repainted because the new rule can move the problem mark between the match
  // and reply cells, and its hits restart.
  emit dataChanged(this->index(index.row(), 0), this->index(index.row(), kColumnCount - 1));
  emit rulesEdited();
  return true;
}

void AnswerRuleModel::InsertRule(int row, const AnswerRule& rule) {
  // An out-of-range row inserts at an end: -1 becomes 0, and any row past the end appends.
  row = std::clamp(row, 0, rowCount());
  beginInsertRows({}, row, row);
  rules_.Insert(static_cast<std::size_t>(row), rule);
  endInsertRows();
  emit rulesEdited();
}

void AnswerRuleModel::RemoveRules(QList<int> rows) {
  // Duplicates are dropped and the rows are removed from the highest down, so each removal leaves
  // the lower row numbers valid. For example, {1, 3, 1} removes row 3 and then row 1. Rows out of
  // range are skipped.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  bool removed = false;
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    if (*row < 0 || *row >= rowCount()) continue;
    beginRemoveRows({}, *row, *row);
    rules_.Remove(static_cast<std::size_t>(*row));
    endRemoveRows();
    removed = true;
  }
  if (removed) emit rulesEdited();
}

void AnswerRuleModel::ResetHits() {
  rules_.ResetHits();
  // Resetting hits is not a rule edit, so only the hit column is refreshed and rulesEdited is not
  // emitted.
  HitsChanged();
}

void AnswerRuleModel::HitsChanged() {
  // With no rows, index(rowCount() - 1) would be invalid, so no signal is sent.
  if (rowCount() > 0) emit dataChanged(index(0, kHits), index(rowCount() - 1, kHits), {Qt::DisplayRole});
}

}  // namespace quorvel
