/*
 * Builds the automation window and runs its two automations on the window's thread: answer rules
 * held in an AnswerRules and shown through AnswerRuleModel, and a Lua script driven by a
 * ScriptRunner. Each received batch goes through Received() to the rules, whose due replies go out
 * at once or when reply_timer_ fires, and then to a running script, which is rescheduled. The
 * script reaches the port, the log and the output pane through ScriptSide, and its printed lines
 * are queued and shown in bounded batches. A rule edit is merged with what the settings hold at
 * that moment before it is written, and a chosen script path is remembered in the settings.
 */
#include "automation/automation_window.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "automation/answer_rule_model.h"
#include "automation/automation_settings.h"
#include "automation/automation_texts.h"
#include "automation/script_editor.h"
#include "settings/numbered_list.h"
#include "platform/frame_throttle.h"
#include "platform/gbk_codec.h"

namespace quorvel {
namespace {

namespace keys = automation_settings;

// The output pane keeps this many lines; older ones go.
constexpr int kMaxOutputLines = 10000;
// Lines shown per frame at most: a script that prints without end must not
// keep the window busy laying out its output. Lines beyond kMaxOutputLines
// waiting to be shown are left out, and the pane says how many.
constexpr int kOutputLinesPerFrame = 200;

// The three bytes LoadScriptFile looks for at the start of a file before reading the rest as
// UTF-8.
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

QString ChooseOpenPath(QWidget* parent) {
  return QFileDialog::getOpenFileName(parent, QStringLiteral("打开脚本"), QString(),
                                      QStringLiteral("Lua脚本 (*.lua);;所有文件 (*)"));
}

QString ChooseSavePath(QWidget* parent) {
  return QFileDialog::getSaveFileName(parent, QStringLiteral("保存脚本"), QStringLiteral("脚本.lua"),
                                      QStringLiteral("Lua脚本 (*.lua);;所有文件 (*)"));
}

// QSaveFile writes to a temporary file and replaces the file at path only on commit, so a failed
// open or write leaves any existing file as it was.
void WriteFileNow(const QString& path, const std::string& bytes) {
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly)) {
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    file.commit();
  }
}

// A combo box in the cells of the form and CRC columns.
class ChoiceDelegate : public QStyledItemDelegate {
 public:
  ChoiceDelegate(QStringList choices, QObject* parent) : QStyledItemDelegate(parent), choices_(std::move(choices)) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* box = new QComboBox(parent);
    box->addItems(choices_);
    // A choice is taken at once, without leaving the cell first.
    connect(box, &QComboBox::activated, this, [this, box] {
      auto* self = const_cast<ChoiceDelegate*>(this);
      // The signals are non-const members while createEditor is const. commitData makes the view
      // call setModelData before closeEditor removes the box, so the picked text reaches the model
      // first.
      emit self->commitData(box);
      emit self->closeEditor(box);
    });
    return box;
  }
  // Selects the entry whose text equals the cell's text, so the box opens on the current form or
  // CRC when the model's text is one of the choices.
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    static_cast<QComboBox*>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
  }
  // Writes the text of the chosen entry back through Qt::EditRole.
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
  }

 private:
  QStringList choices_;
};

}  // namespace

// The script's side of the host: the port through the window's host, its
// output into the pane.
class AutomationWindow::ScriptSide : public ScriptHost {
 public:
  // The window owns this object through script_side_, so the reference stays valid for as long as
  // the object exists.
  explicit ScriptSide(AutomationWindow& window) : window_(window) {}
  bool Send(std::string_view bytes) override { return window_.host_.SendBytes(bytes); }
  void SetDtr(bool on) override { window_.host_.SetDtr(on); }
  void SetRts(bool on) override { window_.host_.SetRts(on); }
  bool PulseReset() override { return window_.host_.PulseReset(); }
  bool SendBreak(int ms) override { return window_.host_.SendBreak(ms); }
  void Log(std::string_view text) override { window_.host_.WriteLogLine(text); }
  // Printed text arrives as GBK bytes and is queued through Output, like the window's own
  // messages.
  void Print(std::string_view text) override { window_.Output(FromGbk(text)); }

 private:
  AutomationWindow& window_;
};

// runner_ is built from *script_side_, so script_side_ must stay declared before runner_. Both
// tell time through Now(), which reads clock_; clock_ is started first thing in the body.
AutomationWindow::AutomationWindow(AutomationHost& host, QWidget* parent)
    : QWidget(parent, Qt::Window),
      host_(host),
      script_side_(std::make_unique<ScriptSide>(*this)),
      runner_(*script_side_, [this] { return Now(); }),
      choose_open_path_(&ChooseOpenPath),
      choose_save_path_(&ChooseSavePath),
      write_file_([](QString path, std::string bytes) { WriteFileNow(path, bytes); }) {
  clock_.start();
  setObjectName(QStringLiteral("自动化窗口"));
  setWindowTitle(QStringLiteral("自动化"));
  // The stored rules first: the table shows what its model holds when the
  // two are joined.
  LoadRules();
  rule_model_ = new AnswerRuleModel(rules_, this);
  BuildControls();
  resize(860, 560);

  reply_timer_.setSingleShot(true);
  reply_timer_.setTimerType(Qt::PreciseTimer);
  connect(&reply_timer_, &QTimer::timeout, this, &AutomationWindow::SendDueReplies);
  // Hit changes reach the model through a FrameThrottle rather than on every matching batch.
  show_hits_ = std::make_unique<FrameThrottle>([this] { rule_model_->HitsChanged(); });
  connect(rule_model_, &AnswerRuleModel::rulesEdited, this, &AutomationWindow::SaveRules);

  script_timer_.setSingleShot(true);
  script_timer_.setTimerType(Qt::PreciseTimer);
  connect(&script_timer_, &QTimer::timeout, this, &AutomationWindow::DriveScript);
  show_output_ = std::make_unique<FrameThrottle>([this] { FlushOutput(); }, FrameThrottle::FirstRun::kAfterEvents);

  const std::string stored_path = host_.ReadSetting(keys::kScriptSection, keys::kScriptFile, "");
  // The path is kept only when the file could be read. If the file has moved, script_path_ stays
  // empty and the next save asks for a path.
  if (!stored_path.empty() && LoadScriptFile(FromGbk(stored_path))) script_path_ = FromGbk(stored_path);
  // Sets the run and stop buttons from the runner's state before any script has started.
  ShowScriptState();
}

AutomationWindow::~AutomationWindow() = default;

void AutomationWindow::BuildControls() {
  tabs_ = new QTabWidget(this);
  tabs_->addTab(BuildRulesTab(), QStringLiteral("应答规则"));
  tabs_->addTab(BuildScriptTab(), QStringLiteral("脚本"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
}

QWidget* AutomationWindow::BuildRulesTab() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("应答规则"));
  add_rule_button_ = new QPushButton(QStringLiteral("添加规则"), page);
  add_rule_button_->setObjectName(QStringLiteral("按钮_添加规则"));
  remove_rule_button_ = new QPushButton(QStringLiteral("删除规则"), page);
  remove_rule_button_->setObjectName(QStringLiteral("按钮_删除规则"));
  reset_hits_button_ = new QPushButton(QStringLiteral("命中清零"), page);
  reset_hits_button_->setObjectName(QStringLiteral("按钮_命中清零"));
  reset_hits_button_->setToolTip(QStringLiteral("命中次数归零；达到次数上限的规则重新应答"));
  auto* hint = new QLabel(QStringLiteral("HEX 匹配中 ?? 代表任意一个字节；文本中可写 \\r \\n \\t \\xHH"), page);

  rule_table_ = new QTableView(page);
  rule_table_->setObjectName(QStringLiteral("应答规则表"));
  rule_table_->setModel(rule_model_);
  rule_table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  rule_table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
  rule_table_->setItemDelegateForColumn(AnswerRuleModel::kMatchForm,
                                        new ChoiceDelegate(AnswerRuleModel::MatchFormChoices(), rule_table_));
  rule_table_->setItemDelegateForColumn(AnswerRuleModel::kReplyForm,
                                        new ChoiceDelegate(AnswerRuleModel::ReplyFormChoices(), rule_table_));
  rule_table_->setItemDelegateForColumn(AnswerRuleModel::kCrc,
                                        new ChoiceDelegate(AnswerRuleModel::CrcChoices(), rule_table_));
  QHeaderView* header = rule_table_->horizontalHeader();
  header->setSectionResizeMode(QHeaderView::ResizeToContents);
  header->setSectionResizeMode(AnswerRuleModel::kMatch, QHeaderView::Stretch);
  header->setSectionResizeMode(AnswerRuleModel::kReply, QHeaderView::Stretch);
  rule_table_->verticalHeader()->setDefaultSectionSize(rule_table_->fontMetrics().height() + 8);

  auto* bar = new QHBoxLayout;
  bar->addWidget(add_rule_button_);
  bar->addWidget(remove_rule_button_);
  bar->addWidget(reset_hits_button_);
  bar->addSpacing(12);
  bar->addWidget(hint, 1);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(bar);
  layout->addWidget(rule_table_, 1);

  connect(add_rule_button_, &QPushButton::clicked, this, &AutomationWindow::AddRule);
  connect(remove_rule_button_, &QPushButton::clicked, this, &AutomationWindow::RemoveSelectedRules);
  connect(reset_hits_button_, &QPushButton::clicked, this, &AutomationWindow::ResetHits);
  return page;
}

QWidget* AutomationWindow::BuildScriptTab() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("脚本"));
  run_button_ = new QPushButton(QStringLiteral("运行"), page);
  run_button_->setObjectName(QStringLiteral("按钮_运行脚本"));
  stop_button_ = new QPushButton(QStringLiteral("停止"), page);
  stop_button_->setObjectName(QStringLiteral("按钮_停止脚本"));
  open_button_ = new QPushButton(QStringLiteral("打开..."), page);
  open_button_->setObjectName(QStringLiteral("按钮_打开脚本"));
  save_button_ = new QPushButton(QStringLiteral("保存"), page);
  save_button_->setObjectName(QStringLiteral("按钮_保存脚本"));
  save_as_button_ = new QPushButton(QStringLiteral("另存为..."), page);
  save_as_button_->setObjectName(QStringLiteral("按钮_另存脚本"));

  editor_ = new ScriptEditor(page);
  editor_->setObjectName(QStringLiteral("脚本编辑框"));
  output_ = new QPlainTextEdit(page);
  output_->setObjectName(QStringLiteral("脚本输出"));
  output_->setReadOnly(true);
  output_->setMaximumBlockCount(kMaxOutputLines);
  output_->setFont(editor_->font());

  auto* splitter = new QSplitter(Qt::Vertical, page);
  splitter->addWidget(editor_);
  splitter->addWidget(output_);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 1);

  auto* bar = new QHBoxLayout;
  bar->addWidget(run_button_);
  bar->addWidget(stop_button_);
  bar->addSpacing(12);
  bar->addWidget(open_button_);
  bar->addWidget(save_button_);
  bar->addWidget(save_as_button_);
  bar->addStretch(1);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(bar);
  layout->addWidget(splitter, 1);

  connect(run_button_, &QPushButton::clicked, this, &AutomationWindow::RunScript);
  connect(stop_button_, &QPushButton::clicked, this, &AutomationWindow::StopScript);
  connect(open_button_, &QPushButton::clicked, this, &AutomationWindow::OpenScript);
  connect(save_button_, &QPushButton::clicked, this, &AutomationWindow::SaveScript);
  connect(save_as_button_, &QPushButton::clicked, this, &AutomationWindow::SaveScriptAs);
  return page;
}

void AutomationWindow::Received(std::string_view bytes) {
  // Rules see the batch first, so a reply due at once goes out before the script sees the same
  // bytes. Replies are sent and hits shown only when Received reports more than zero.
  if (rules_.Received(bytes, Now()) > 0) {
    SendDueReplies();
    show_hits_->Request();
  }
  if (runner_.IsRunning()) {
    runner_.Received(bytes);
    // The script is rescheduled after each batch, because the batch may change when it next wants
    // to run.
    ScheduleScript();
  }
}

// --- answer rules ---

std::vector<NumberedEntry> AutomationWindow::StoredRules() {
  // Reads the kMaxRules numbered keys of the rules section in one call.
  return NumberedEntriesOf(host_.ReadSettings(keys::kRulesSection, NumberedKeys(keys::kMaxRules)));
}

void AutomationWindow::LoadRules() {
  // Empty keys are skipped: another instance may have left gaps.
  base_rules_ = NumberedListValues(StoredRules(), keys::kMaxRules);
  for (const std::string& stored : base_rules_) {
    // A value that is no rule is left out of the table; the next change the
    // user makes writes the table over it.
    if (const std::optional<AnswerRule> rule = ParseAnswerRule(stored)) rules_.Insert(rules_.Size(), *rule);
  }
}

void AutomationWindow::SaveRules() {
  // A merge below changes the model, which emits rulesEdited again; merging_ turns that nested
  // call into a no-op.
  if (merging_) return;
  // The rules as keys 1..n in the table's order, each key written only when
  // it changes and every key after them that held something emptied, so
  // that no old rule comes back. Another instance sharing the settings may
  // have changed them since they were read: the edit is merged with what the
  // file holds now, and the table takes what the other instance added or
  // removed.
  std::vector<std::string> edited;
  // edited is the table as it stands: one formatted rule per row, in row order.
  for (std::size_t k = 0; k < rules_.Size(); ++k) edited.push_back(FormatAnswerRule(rules_.Rule(k)));
  const std::vector<NumberedEntry> stored = StoredRules();
  // A three-way merge. base_rules_ is what this window last read or wrote, edited is what the user
  // made of it, and the third list is what the settings hold now.
  std::vector<std::string> merged =
      MergeListEdit(base_rules_, edited, NumberedListValues(stored, keys::kMaxRules), keys::kMaxRules);
  // NumberedListWrites gives the number and value of each key to write.
  for (const auto& [number, value] : NumberedListWrites(stored, merged)) {
    host_.WriteSetting(keys::kRulesSection, std::to_string(number), value);
  }
  // When the merge differs from the table, the table is brought in line with it: rows whose text
  // no longer appears are removed, then texts new to the table are appended at its end.
  if (merged != edited) {
    merging_ = true;
    QList<int> gone;
    // Matching is by formatted text, so identical rules count as one: if one copy stays in merged,
    // no row holding that text is removed.
    for (std::size_t k = 0; k < edited.size(); ++k) {
      if (std::find(merged.begin(), merged.end(), edited[k]) == merged.end()) gone << static_cast<int>(k);
    }
    if (!gone.isEmpty()) rule_model_->RemoveRules(gone);
    for (const std::string& text : merged) {
      if (std::find(edited.begin(), edited.end(), text) != edited.end()) continue;
      // A merged text that does not parse has already been written to the settings but gets no
      // row.
      if (const std::optional<AnswerRule> rule = ParseAnswerRule(text)) {
        rule_model_->InsertRule(static_cast<int>(rules_.Size()), *rule);
      }
    }
    merging_ = false;
  }
  // The merged list becomes the base of the next edit, so the other instance's change is not
  // merged in twice.
  base_rules_ = std::move(merged);
}

void AutomationWindow::SendDueReplies() {
  const std::int64_t now = Now();
  // TakeDue hands over every reply due by now; an empty reply sends nothing.
  for (const std::string& reply : rules_.TakeDue(now)) {
    if (!reply.empty()) host_.SendBytes(reply);
  }
  const std::optional<std::int64_t> next = rules_.NextDue();
  if (next) {
    // Sets the timer for the next due reply. At now 1000, a reply due at 1250 starts a 250 ms
    // timer, and a due time already past gives 0. The clamp keeps the delay within QTimer's int.
    reply_timer_.start(static_cast<int>(std::clamp<std::int64_t>(*next - now, 0, INT_MAX)));
  } else {
    reply_timer_.stop();
  }
}

void AutomationWindow::AddRule() {
  // At kMaxRules the add is ignored, because only that many numbered keys are stored.
  if (rules_.Size() >= static_cast<std::size_t>(keys::kMaxRules)) return;
  const QModelIndex current = rule_table_->currentIndex();
  // The new row goes below the current cell's row, or at the end when no cell is current: current
  // row 2 puts it at row 3.
  const int row = current.isValid() ? current.row() + 1 : rule_model_->rowCount();
  // Empty until the user fills it in: shown as a rule that cannot answer.
  rule_model_->InsertRule(row, AnswerRule{});
  rule_table_->setCurrentIndex(rule_model_->index(row, AnswerRuleModel::kMatch));
  // Opens the new row's match cell for typing at once.
  rule_table_->edit(rule_table_->currentIndex());
}

void AutomationWindow::RemoveSelectedRules() {
  QList<int> rows;
  // Whole selected rows come first. With none, the current cell's row is used; with neither, an
  // empty list goes to the model.
  for (const QModelIndex& index : rule_table_->selectionModel()->selectedRows()) rows << index.row();
  if (rows.isEmpty() && rule_table_->currentIndex().isValid()) rows << rule_table_->currentIndex().row();
  rule_model_->RemoveRules(rows);
}

void AutomationWindow::ResetHits() { rule_model_->ResetHits(); }

// --- scripts ---

void AutomationWindow::RunScript() {
  // Clearing the queue and the dropped count first keeps lines from the last run from being
  // flushed into this one.
  output_lines_.clear();
  output_left_out_ = 0;
  output_->clear();
  editor_->MarkLine(0);
  // The editor's text goes to the runner as GBK bytes.
  const bool started = runner_.Start(ToGbk(editor_->toPlainText()));
  // Shown as running even when it ends in its first slice (or does not
  // compile), so that its end is shown.
  shown_running_ = true;
  // scriptRunningChanged(true) is emitted only when the runner took the script. When it ends,
  // ShowScriptState emits false, even for a script that failed to start, because shown_running_ is
  // already true.
  if (started) emit scriptRunningChanged(true);
  // Runs the first slice at once instead of waiting for a timer.
  DriveScript();
}

void AutomationWindow::StopScript() {
  // Does nothing for a script that is not running. Otherwise the reschedule below lets
  // ShowScriptState see the stop and print it.
  if (!runner_.IsRunning()) return;
  runner_.Stop();
  ScheduleScript();
}

void AutomationWindow::DriveScript() {
  // Each timer shot runs one slice, then sets the timer for the next.
  runner_.Run();
  ScheduleScript();
}

void AutomationWindow::ScheduleScript() {
  // No wake time stops the timer. For a time, the delay is measured from now: a wake at 5200 with
  // now at 5000 waits 200 ms, and a time already past waits 0.
  const std::optional<std::int64_t> wake = runner_.WakeAt();
  if (!wake) {
    script_timer_.stop();
  } else if (*wake == ScriptRunner::kAtOnce) {
    // A zero timer: the event loop handles input, paints and other timers
    // before the next slice.
    script_timer_.start(0);
  } else {
    script_timer_.start(static_cast<int>(std::clamp<std::int64_t>(*wake - Now(), 0, INT_MAX)));
  }
  ShowScriptState();
}

void AutomationWindow::ShowScriptState() {
  const bool running = runner_.IsRunning();
  run_button_->setEnabled(!running);
  stop_button_->setEnabled(running);
  // The end of a run is reported only on a change from running to not running, so repeated calls
  // after it print it once.
  if (running == shown_running_) return;
  shown_running_ = running;
  if (!running) {
    switch (runner_.State()) {
      case ScriptState::kFinished: Output(QStringLiteral("脚本结束")); break;
      case ScriptState::kStopped: Output(QStringLiteral("脚本已停止")); break;
      case ScriptState::kFailed:
        Output(ScriptErrorText(runner_.Error()));
        // Marks in the editor the line the error names.
        editor_->MarkLine(runner_.Error().line);
        break;
      default: break;
    }
  }
  emit scriptRunningChanged(running);
}

void AutomationWindow::Output(const QString& line) {
  // Lines are queued rather than appended to the pane, so a script printing in a loop costs one
  // list append per line. Once the queue passes kMaxOutputLines, the oldest line is dropped and
  // counted: a 10001st line drops the first and the count becomes 1.
  output_lines_ << line;
  if (output_lines_.size() > kMaxOutputLines) {
    output_lines_.removeFirst();
    ++output_left_out_;
  }
  show_output_->Request();
}

void AutomationWindow::FlushOutput() {
  if (output_lines_.isEmpty()) return;
  // The dropped count is shown once, before the lines that remain.
  if (output_left_out_ > 0) {
    output_->appendPlainText(QStringLiteral("……（输出过快，省略%1行）").arg(output_left_out_));
    output_left_out_ = 0;
  }
  // At most kOutputLinesPerFrame lines go out per flush. 450 waiting lines take three flushes of
  // 200, 200 and 50, each later one requested at the end of this function.
  const qsizetype count = std::min<qsizetype>(output_lines_.size(), kOutputLinesPerFrame);
  output_->appendPlainText(output_lines_.mid(0, count).join(QLatin1Char('\n')));
  output_lines_.remove(0, count);
  if (!output_lines_.isEmpty()) show_output_->Request();
}

void AutomationWindow::OpenScript() {
  const QString path = choose_open_path_(this);
  // A cancel leaves the editor and the remembered path as they were.
  if (path.isEmpty()) return;
  if (!LoadScriptFile(path)) {
    // A read failure is reported in the output pane, and the remembered path stays as it was.
    Output(QStringLiteral("无法读取文件 %1").arg(path));
    return;
  }
  RememberScriptPath(path);
}

void AutomationWindow::SaveScript() {
  // With no file yet, saving asks for a path, as 另存为 does.
  if (script_path_.isEmpty()) {
    SaveScriptAs();
    return;
  }
  WriteScriptFile(script_path_);
}

void AutomationWindow::SaveScriptAs() {
  const QString path = choose_save_path_(this);
  if (path.isEmpty()) return;
  // The write goes through write_file_, which SetFileWriter can replace. The path is remembered
  // whatever the write's outcome.
  WriteScriptFile(path);
  RememberScriptPath(path);
}

bool AutomationWindow::LoadScriptFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  // Scripts are GBK, as the program's texts are; one saved as UTF-8 by
  // another editor is read as such when it says so with a byte order mark.
  if (bytes.startsWith(kUtf8Bom)) {
    // mid(3) drops the mark so that it does not reach the editor.
    editor_->setPlainText(QString::fromUtf8(bytes.mid(3)));
  } else {
    editor_->setPlainText(FromGbk(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
  }
  return true;
}

// Saved as GBK whatever the file was read as, so a UTF-8 file with a mark is written back as GBK
// without it.
void AutomationWindow::WriteScriptFile(const QString& path) { write_file_(path, ToGbk(editor_->toPlainText())); }

void AutomationWindow::RememberScriptPath(const QString& path) {
  // The setting is written only when the path changes.
  if (path == script_path_) return;
  script_path_ = path;
  // Stored as GBK, because the constructor reads it back through FromGbk.
  host_.WriteSetting(keys::kScriptSection, keys::kScriptFile, ToGbk(path));
}

}  // namespace quorvel
