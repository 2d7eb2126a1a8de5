#pragma once

// The automation window's sections and keys of peizhi.ini (GBK).

#include <string>

#include "platform/gbk_codec.h"

namespace quorvel::automation_settings {

// The answer rules, one a key: "1", "2", ... in the table's order, each in
// the stored form of automation/answer_rule.h. Keys are read up to
// kMaxRules, past empty and unreadable ones.
inline const std::string kRulesSection = ToGbk(QStringLiteral("应答规则"));
inline constexpr int kMaxRules = 999;

// The script file opened or saved last.
inline const std::string kScriptSection = ToGbk(QStringLiteral("脚本"));
inline const std::string kScriptFile = ToGbk(QStringLiteral("文件"));

}  // namespace quorvel::automation_settings
