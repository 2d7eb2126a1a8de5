#pragma once

class QString;
class QWidget;

namespace quorvel {

// The program's one kind of message: modal, one OK button, no icon, a fixed
// text and a title ("错误", "警告" or "提示"). Returns when the user closes it;
// events go on being handled meanwhile. While a box with the same text and
// title is up (from a nested event loop: a device lost again, Enter pressed
// again on an empty send box), no second one comes and this returns at once.
void ShowMessage(QWidget* parent, const QString& text, const QString& title);

// Closes the box with `text` and `title` when one is up, as if its OK had
// been pressed: for a message that things have overtaken.
void CloseMessage(const QString& text, const QString& title);

}  // namespace quorvel
