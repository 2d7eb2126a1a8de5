#pragma once

// What the source files of LongTextLineEdit (sendbox/long_text_line_edit.h)
// share: the one way an edit reaches a long text. Only they include it.
// InLong([](LineEditModel& model) { model.SelectAll(); });

#include <QKeySequence>
#include <cstdint>

#include "engine/line_edit_model.h"
#include "sendbox/long_text_line_edit.h"

namespace quorvel {

// QLineEdit moves by character from the cursor even when text is selected
// under the Windows keyboard scheme, and to the selection's end under the
// others. Which scheme the platform has is not public; its key bindings
// tell: only Windows undoes with Alt+Backspace.
inline bool IsWindowsKeyboardScheme() {
  return QKeySequence::keyBindings(QKeySequence::Undo).contains(QKeySequence(Qt::ALT | Qt::Key_Backspace));
}

template <typename Edit>
void LongTextLineEdit::InLong(Edit&& edit) {
  model_->SetMaxLength(maxLength());
  model_->SetCollapseOnMove(!IsWindowsKeyboardScheme());
  const std::uint64_t revision = model_->Revision();
  edit(*model_);
  Settle(model_->Revision() != revision);
}

}  // namespace quorvel
