#include "sendbox/line_edit_menu.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <utility>

namespace quorvel {
namespace {

// The shortcut QLineEdit's context menu shows after an entry's text.
QString ShortcutText(QKeySequence::StandardKey key) {
  if (QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus)) return {};
  return QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
}

}  // namespace

// Built anew rather than taken from createStandardContextMenu(), which
// would read the whole clipboard as text to enable its Paste.
QMenu* NewLineEditMenu(QWidget* parent, const LineEditMenuState& state, const LineEditMenuActions& actions) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("qt_edit_menu"));
  const auto add = [&](const QString& text, const char* icon, bool enabled, const std::function<void()>& triggered) {
    QAction* action = menu->addAction(text);
    action->setEnabled(enabled);
    const QIcon themed = QIcon::fromTheme(QLatin1String(icon));
    if (!themed.isNull()) action->setIcon(themed);
    QObject::connect(action, &QAction::triggered, parent, triggered);
  };
  const bool copyable = state.selected && state.normal_echo;
  if (state.writable) {
    add(QLineEdit::tr("&Undo") + ShortcutText(QKeySequence::Undo), "edit-undo", state.can_undo, actions.undo);
    add(QLineEdit::tr("&Redo") + ShortcutText(QKeySequence::Redo), "edit-redo", state.can_redo, actions.redo);
    menu->addSeparator();
    add(QLineEdit::tr("Cu&t") + ShortcutText(QKeySequence::Cut), "edit-cut", copyable, actions.cut);
  }
  add(QLineEdit::tr("&Copy") + ShortcutText(QKeySequence::Copy), "edit-copy", copyable, actions.copy);
  if (state.writable) {
    add(QLineEdit::tr("&Paste") + ShortcutText(QKeySequence::Paste), "edit-paste", state.can_paste, actions.paste);
    add(QLineEdit::tr("Delete"), "edit-delete", state.selected, actions.remove);
  }
  if (!menu->isEmpty()) menu->addSeparator();
  add(QLineEdit::tr("Select All") + ShortcutText(QKeySequence::SelectAll), "edit-select-all", state.can_select_all,
      actions.select_all);
  return menu;
}

void RedirectPaste(QMenu* menu, QLineEdit* edit, std::function<void()> paste) {
  for (QAction* action : menu->actions()) {
    // Qt 6.4 connects the entry by the slot's name; a later Qt may connect
    // it by the member function.
    const bool pastes = QObject::disconnect(action, SIGNAL(triggered()), edit, SLOT(paste())) ||
                        QObject::disconnect(action, &QAction::triggered, edit, &QLineEdit::paste);
    if (!pastes) continue;
    QObject::connect(action, &QAction::triggered, edit, std::move(paste));
    return;
  }
}

}  // namespace quorvel
