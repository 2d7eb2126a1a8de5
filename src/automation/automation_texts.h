#pragma once

// The Chinese words for what the automation cores report as kinds.

#include <QString>

#include "automation/answer_rule.h"
#include "automation/script_runner.h"

namespace quorvel {

// Why a rule cannot answer, for its cell's tip; empty for kNone.
QString RuleProblemText(RuleProblem problem);

// The line the script output shows for a failure: "第12行：" and the
// message; without the line when none is known.
QString ScriptErrorText(const ScriptError& error);

// The names the table shows and the settings keep for the forms and CRC.
QString MatchFormText(MatchForm form);
QString ReplyFormText(ReplyForm form);
QString ReplyCrcText(ReplyCrc crc);

}  // namespace quorvel
