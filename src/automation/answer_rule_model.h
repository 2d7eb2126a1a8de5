#pragma once

// The table 应答规则表 over the answer rules: one rule a row, the columns of
// the record and a last column with the rule's hits. Every cell but the
// hits is editable; an edit that changes the rule replaces it in the rules
// (its hits start again) and says so with rulesEdited().

#include <QAbstractTableModel>
#include <QStringList>

#include "automation/answer_rules.h"

namespace quorvel {

class AnswerRuleModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kEnabled, kMatchForm, kMatch, kReplyForm, kReply, kDelay, kTimes, kCrc, kHits, kColumnCount };

  // The choices of the form and CRC columns, in the order of their enums.
  static QStringList MatchFormChoices();
  static QStringList ReplyFormChoices();
  static QStringList CrcChoices();

  // Shows `rules`, which outlive the model.
  explicit AnswerRuleModel(AnswerRules& rules, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // A new rule at `row`, as the user added it.
  void InsertRule(int row, const AnswerRule& rule);
  // Removes the rows, as the user removed them.
  void RemoveRules(QList<int> rows);
  // The user reset all hit counters.
  void ResetHits();
  // The hits changed through received bytes: the hit column is shown again.
  void HitsChanged();

 signals:
  // The user changed the rules (not their hits).
  void rulesEdited();

 private:
  AnswerRules& rules_;
};

}  // namespace quorvel
