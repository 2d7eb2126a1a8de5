/*
 * Runs the log's find bar, a child frame pinned to the top right corner of the log's viewport. It
 * hands the box's text to the LogView as GBK and shows what the view reports back. Typing, Enter,
 * the buttons and the F3 actions all go through TextEdited, Next, Previous, Open and Close, which
 * call into LogView. The view's findCounted and findDone signals return through ShowCount and
 * ShowOutcome. These set count_text_ and outcome_text_, which ShowState joins into the label, so
 * each change of that state ends with a ShowState call.
 */
#include "log/find_bar.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "log/log_view.h"
#include "platform/enter_key_service.h"
#include "platform/gbk_codec.h"

namespace quorvel {
namespace {

constexpr int kEdge = 2;                   // pixels between the bar and the viewport's edges
constexpr int kSelectionTakenMax = 256;    // a longer selection is not taken as the text to find

// With no focus policy, a click on a button leaves the focus in the text box, where eventFilter
// handles Enter and Esc.
QToolButton* BarButton(QWidget* parent, const QString& name, const QString& text, const QString& tip) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(text);
  button->setToolTip(tip);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

FindBar::FindBar(LogView* log) : QFrame(log), log_(log) {
  setObjectName(QStringLiteral("查找栏"));
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  // Setting the application font stops the bar from taking the log's own font, which it would
  // otherwise inherit as the log's child.
  setFont(QApplication::font());
  // The bar keeps Enter for itself even where Enter sends.
  EnterKeyService::KeepEnter(this);

  text_edit_ = new QLineEdit(this);
  text_edit_->setObjectName(QStringLiteral("查找框"));
  text_edit_->setPlaceholderText(QStringLiteral("查找"));
  text_edit_->setClearButtonEnabled(false);
  text_edit_->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 18);
  // The filter sees the box's key presses before the line edit does, so eventFilter can take Enter
  // and Esc.
  text_edit_->installEventFilter(this);
  state_label_ = new QLabel(this);
  state_label_->setObjectName(QStringLiteral("查找结果"));
  // The label is sized for a seven-digit complete count followed by the wrap note, the longest
  // text ShowCount and ShowOutcome combine.
  state_label_->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("共 0000000 处 已回到开头")));

  QToolButton* previous = BarButton(this, QStringLiteral("查找上一个"), QStringLiteral("↑"), QStringLiteral("上一个（Shift+Enter）"));
  QToolButton* next = BarButton(this, QStringLiteral("查找下一个"), QStringLiteral("↓"), QStringLiteral("下一个（Enter）"));
  QToolButton* close = BarButton(this, QStringLiteral("查找关闭"), QStringLiteral("×"), QStringLiteral("关闭（Esc）"));

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(3, 2, 2, 2);
  layout->setSpacing(2);
  layout->addWidget(text_edit_);
  layout->addWidget(state_label_);
  layout->addWidget(previous);
  layout->addWidget(next);
  layout->addWidget(close);

  // F3 and Shift+F3 anywhere in the log, the bar included.
  auto* find_next = new QAction(QStringLiteral("查找下一个"), this);
  find_next->setShortcut(QKeySequence::FindNext);
  // The actions belong to the log and fire while the focus is in the log or any of its children,
  // and the bar's text box is one of them.
  find_next->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  auto* find_previous = new QAction(QStringLiteral("查找上一个"), this);
  find_previous->setShortcut(QKeySequence::FindPrevious);
  find_previous->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  log_->addAction(find_next);
  log_->addAction(find_previous);

  connect(text_edit_, &QLineEdit::textEdited, this, &FindBar::TextEdited);
  connect(previous, &QToolButton::clicked, this, &FindBar::Previous);
  connect(next, &QToolButton::clicked, this, &FindBar::Next);
  connect(close, &QToolButton::clicked, this, &FindBar::Close);
  // While the bar is hidden, F3 opens it instead of searching; Open then starts a find itself when
  // the box is not empty.
  connect(find_next, &QAction::triggered, this, [this] { isVisible() ? Next() : Open(); });
  connect(find_previous, &QAction::triggered, this, [this] { isVisible() ? Previous() : Open(); });
  connect(log_, &LogView::findCounted, this, &FindBar::ShowCount);
  connect(log_, &LogView::findDone, this, [this](LogView::FindOutcome outcome) { ShowOutcome(outcome); });
  // Only the log's resize events are used, to keep the bar in its corner.
  log_->installEventFilter(this);
  hide();
}

void FindBar::Open() {
  // Asking for one byte past the limit tells a selection that is too long from one that just fits.
  // A 300-byte selection comes back as 257 bytes and is refused, and the box keeps its earlier
  // text.
  const std::string selected = log_->SelectedTextPrefix(kSelectionTakenMax + 1);
  // The box holds a line break as it is (and shows it as a space).
  if (!selected.empty() && selected.size() <= kSelectionTakenMax) {
    text_edit_->setText(FromGbk(selected));
  }
  Place();
  show();
  raise();
  // Selecting the whole text makes the next keystroke replace the old text.
  text_edit_->setFocus(Qt::ShortcutFocusReason);
  text_edit_->selectAll();
  // A box that is not empty, filled from the selection or left from an earlier find, is searched
  // at once as if it had just been typed.
  if (!text_edit_->text().isEmpty()) {
    log_->SetFindText(ToGbk(text_edit_->text()));
    log_->FindAsTyped();
  }
}

void FindBar::Close() {
  // Returning early means a second Close neither ends the find again nor moves the focus back to
  // the log.
  if (!isVisible()) return;
  log_->EndFind();
  // Clearing the state here lets a later Open start with an empty label.
  count_text_.clear();
  outcome_text_.clear();
  not_found_ = false;
  ShowState();
  hide();
  log_->setFocus(Qt::OtherFocusReason);
}

void FindBar::Next() {
  if (text_edit_->text().isEmpty()) return;
  // backward_ decides which wrap note ShowOutcome shows for this find.
  backward_ = false;
  log_->FindNext();
}

void FindBar::Previous() {
  if (text_edit_->text().isEmpty()) return;
  backward_ = true;
  log_->FindPrevious();
}

// The old count and outcome belong to the old text, so they are dropped. SetFindText is called
// even for an empty box, so the log's find text follows the box; only the search is skipped.
void FindBar::TextEdited() {
  count_text_.clear();
  outcome_text_.clear();
  not_found_ = false;
  log_->SetFindText(ToGbk(text_edit_->text()));
  // A find run by typing searches forward, so a wrap reported for it reads as a return to the
  // start.
  backward_ = false;
  if (!text_edit_->text().isEmpty()) log_->FindAsTyped();
  ShowState();
}

void FindBar::ShowCount(qint64 matches, bool complete) {
  // A count still in progress ends in an ellipsis, and a complete one is framed as a total. For
  // example, 12 gives "12 处…" while counting and "共 12 处" when done.
  count_text_ = complete ? QStringLiteral("共 %1 处").arg(matches) : QStringLiteral("%1 处…").arg(matches);
  // Text that arrived after a find came back empty may hold matches: the
  // bar then says how many, not that there are none.
  if (matches > 0 && not_found_) {
    not_found_ = false;
    outcome_text_.clear();
  }
  ShowState();
}

void FindBar::ShowOutcome(int outcome) {
  // Every outcome other than found or wrapped, kFindNotFound included, shows the not-found note.
  // not_found_ is set only for kFindNotFound itself.
  switch (outcome) {
    case LogView::kFindFound:
      outcome_text_.clear();
      break;
    case LogView::kFindWrapped:
      outcome_text_ = backward_ ? QStringLiteral("已回到末尾") : QStringLiteral("已回到开头");
      break;
    default:
      outcome_text_ = QStringLiteral("未找到");
      break;
  }
  not_found_ = outcome == LogView::kFindNotFound;
  ShowState();
}

void FindBar::ShowState() {
  QString text = count_text_;
  // The space goes in only when both parts are present.
  if (!outcome_text_.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + outcome_text_;
  state_label_->setText(text);
}

void FindBar::Place() {
  // adjustSize comes first so that width() is current when the position is worked out.
  adjustSize();
  const QRect area = log_->viewport()->geometry();
  // right() + 1 is the first pixel past the viewport. With the viewport at x 0 and 800 wide, and
  // the bar 300 wide, x = 800 − 300 − 2 = 498. The viewport's geometry is in the log's
  // coordinates, which are the ones the bar, as the log's child, is moved in.
  move(area.right() + 1 - width() - kEdge, area.top() + kEdge);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == log_) {
    if (event->type() == QEvent::Resize && isVisible()) Place();
    // Returning false leaves every one of the log's events for the log to handle.
    return false;
  }
  if (watched == text_edit_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        (key->modifiers() & Qt::ShiftModifier) ? Previous() : Next();
        return true;
      case Qt::Key_Escape:
        Close();
        return true;
      default:
        break;
    }
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace quorvel
