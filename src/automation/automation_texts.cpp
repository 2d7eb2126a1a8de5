/*
 * Turns the kinds that the answer rules and the script runner report into the Chinese texts the
 * automation window shows. Each function is one switch, and returns an empty string for kNone or
 * for a value outside its cases.
 */
#include "automation/automation_texts.h"

#include "platform/gbk_codec.h"

namespace quorvel {

QString RuleProblemText(RuleProblem problem) {
  switch (problem) {
    case RuleProblem::kNone: return {};
    case RuleProblem::kEmptyMatch: return QStringLiteral("匹配为空，此规则不会应答");
    case RuleProblem::kMatchNotHex:
      return QStringLiteral("匹配不是十六进制：每个字节两位十六进制数字，?? 代表任意一个字节");
    // The byte limit in the message comes from kMaxMatchBytes, so the text follows that constant
    // if it changes.
    case RuleProblem::kMatchTooLong: return QStringLiteral("匹配超过%1字节").arg(kMaxMatchBytes);
    case RuleProblem::kRegexSyntax:
      return QStringLiteral("正则表达式有误（不支持 ^ $ 与反向引用）");
    case RuleProblem::kRegexTooLarge: return QStringLiteral("正则表达式过大（重复次数或嵌套过多）");
    case RuleProblem::kRegexMatchesEmpty: return QStringLiteral("正则表达式能匹配空文本，此规则不会应答");
    case RuleProblem::kReplyNotHex: return QStringLiteral("回复不是十六进制：每个字节两位十六进制数字");
  }
  // Reached only for a value outside the enumerators, which then shows nothing.
  return {};
}

QString ScriptErrorText(const ScriptError& error) {
  QString message;
  switch (error.kind) {
    case ScriptFailure::kNone: return {};
    // A Lua error carries its message as GBK bytes, which are converted here; the other kinds get
    // fixed texts.
    case ScriptFailure::kError: message = FromGbk(error.message); break;
    case ScriptFailure::kPortClosed: message = QStringLiteral("串口未打开，无法发送"); break;
    case ScriptFailure::kUnsliceable:
      message = QStringLiteral("此处的代码（如 table.sort 的比较函数、string.gsub 的替换函数）"
                               "无法分段运行，运行超过%1毫秒，脚本已停止")
                    .arg(ScriptRunner::kMaxUnsliceableMs);
      break;
  }
  if (error.line <= 0) return message;
  return QStringLiteral("第%1行：").arg(error.line) + message;
}

QString MatchFormText(MatchForm form) {
  switch (form) {
    case MatchForm::kHex: return QStringLiteral("HEX");
    case MatchForm::kText: return QStringLiteral("文本");
    case MatchForm::kRegex: return QStringLiteral("正则");
  }
  return {};
}

QString ReplyFormText(ReplyForm form) {
  // Every value but kHex names the text form, so this needs no fallback return.
  return form == ReplyForm::kHex ? QStringLiteral("HEX") : QStringLiteral("文本");
}

QString ReplyCrcText(ReplyCrc crc) {
  switch (crc) {
    case ReplyCrc::kNone: return QStringLiteral("无");
    case ReplyCrc::kHighFirst: return QStringLiteral("高字节在前");
    case ReplyCrc::kLowFirst: return QStringLiteral("低字节在前");
  }
  return {};
}

}  // namespace quorvel
