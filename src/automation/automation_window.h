#pragma once

// The window 自动化窗口: answer rules that need no code (tab 应答规则) and Lua
// scripts (tab 脚本), both fed with every received batch through Received()
// and sending through the host's send path.
//
// The window runs whether it is shown or not: enabled rules answer and a
// script runs on while it is closed. A script runs on the window's thread,
// driven by a timer and by Received(); see automation/script_runner.h for why
// the window never freezes. The rules are kept in [应答规则] and the last
// script file in [脚本] 文件, written only when the user changes them.
//
//   auto* window = new AutomationWindow(host, main_window);
//   seam.AddConsumer([window](std::string_view bytes) { window->Received(bytes); });
//   action->connect(..., [window] { window->show(); window->raise(); });

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "automation/answer_rules.h"
#include "automation/automation_host.h"
#include "automation/script_runner.h"
#include "settings/numbered_list.h"

QT_BEGIN_NAMESPACE
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTabWidget;
QT_END_NAMESPACE

namespace quorvel {

class AnswerRuleModel;
class FrameThrottle;
class ScriptEditor;

class AutomationWindow : public QWidget {
  Q_OBJECT

 public:
  // Asks the user for a script file to open or to save to; empty for a cancel.
  using PathChooser = std::function<QString(QWidget* parent)>;
  // Writes a file (off the window's thread, in the program).
  using FileWriter = std::function<void(QString path, std::string bytes)>;

  // A window of its own over `parent`, not shown. Reads its rules and the
  // last script file through `host`, which outlives it.
  AutomationWindow(AutomationHost& host, QWidget* parent);
  ~AutomationWindow() override;

  // Every received batch, in arrival order.
  void Received(std::string_view bytes);

  // Replace the file dialogs and the file writer (the program points them at
  // its kept dialog and background writer; tests answer them).
  void SetOpenChooser(PathChooser chooser) { choose_open_path_ = std::move(chooser); }
  void SetSaveChooser(PathChooser chooser) { choose_save_path_ = std::move(chooser); }
  void SetFileWriter(FileWriter writer) { write_file_ = std::move(writer); }

  // The buttons' actions.
  void AddRule();
  void RemoveSelectedRules();
  void ResetHits();
  void RunScript();
  void StopScript();
  void OpenScript();
  void SaveScript();
  void SaveScriptAs();

  bool ScriptRunning() const { return runner_.IsRunning(); }
  AnswerRuleModel& RuleModel() { return *rule_model_; }
  const AnswerRules& Rules() const { return rules_; }
  const QString& ScriptPath() const { return script_path_; }

 signals:
  // A script started or ended.
  void scriptRunningChanged(bool running);

 private:
  class ScriptSide;
  void BuildControls();
  QWidget* BuildRulesTab();
  QWidget* BuildScriptTab();
  std::int64_t Now() const { return clock_.elapsed(); }

  std::vector<NumberedEntry> StoredRules();
  void LoadRules();
  void SaveRules();
  void SendDueReplies();

  void DriveScript();
  void ScheduleScript();
  void ShowScriptState();
  void Output(const QString& line);
  void FlushOutput();
  bool LoadScriptFile(const QString& path);
  void WriteScriptFile(const QString& path);
  void RememberScriptPath(const QString& path);

  AutomationHost& host_;
  QElapsedTimer clock_;

  AnswerRules rules_;
  AnswerRuleModel* rule_model_ = nullptr;
  // The rules as [应答规则] held them when they were last read or written,
  // the base an edit is merged from; and a merge changing the table.
  std::vector<std::string> base_rules_;
  bool merging_ = false;
  QTimer reply_timer_;
  std::unique_ptr<FrameThrottle> show_hits_;

  std::unique_ptr<ScriptSide> script_side_;
  ScriptRunner runner_;
  QTimer script_timer_;
  bool shown_running_ = false;
  QStringList output_lines_;  // printed, not yet shown
  long long output_left_out_ = 0;
  std::unique_ptr<FrameThrottle> show_output_;
  QString script_path_;
  PathChooser choose_open_path_;
  PathChooser choose_save_path_;
  FileWriter write_file_;

  QTabWidget* tabs_ = nullptr;
  QTableView* rule_table_ = nullptr;
  QPushButton* add_rule_button_ = nullptr;
  QPushButton* remove_rule_button_ = nullptr;
  QPushButton* reset_hits_button_ = nullptr;
  ScriptEditor* editor_ = nullptr;
  QPlainTextEdit* output_ = nullptr;
  QPushButton* run_button_ = nullptr;
  QPushButton* stop_button_ = nullptr;
  QPushButton* open_button_ = nullptr;
  QPushButton* save_button_ = nullptr;
  QPushButton* save_as_button_ = nullptr;
};

}  // namespace quorvel
