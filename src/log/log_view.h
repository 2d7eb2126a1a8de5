#pragma once

// The log: a rich-text view that holds everything sent and received as GBK
// bytes with runs of TextStyle, and stays fast at any size.
//
// Text lives in a LogStore and is wrapped into rows by a LogLayout; the view
// paints only the rows on screen, at most once per frame, and scrolls by
// rows. It is editable like a plain text box: click, drag (extending by whole
// words), double-click, the usual keys, typing, input methods, clipboard and
// a context menu.
//
// The view handles events and wires its parts: RowGeometry places the rows
// on screen, RowPainter paints them, LogFinder runs its finds and counts,
// TextReadOut hands the text out while events run, and log_clipboard carries
// its bytes.

#include <QAbstractScrollArea>
#include <QList>
#include <QRect>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "log/text_style.h"

QT_BEGIN_NAMESPACE
class QAction;
QT_END_NAMESPACE

namespace quorvel {

class BusyProgress;

class LogView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // Pixels between the viewport's left edge and the first character of a row.
  static constexpr int kTextMargin = 3;

  explicit LogView(QWidget* parent = nullptr);
  ~LogView() override;

  // The program's writes (received bytes, sent frames, the list copy,
  // markers, stamps) all go at the end of the log, whatever the caret and
  // the selection are: the log is a record in arrival order, and what the
  // user selected stays selected and unchanged. Caret and selection stay
  // where the user put them; a caret at the end with nothing selected stays
  // at the end. What the user types, pastes or cuts is the user's own edit
  // at the caret.

  // The style the program's next write takes; the text in the log, the
  // user's selection included, keeps its own.
  void SetStyle(const TextStyle& style);

  // Writes `gbk` at the end. CR LF, a lone CR and a lone LF each become one
  // line break. An empty text writes nothing.
  void Append(std::string_view gbk);
  void Append(std::string_view gbk, const TextStyle& style);
  // Append of HexGroups(bytes), the "%02X " text of received bytes; the log
  // keeps the bytes themselves, one byte for three of text.
  void AppendHex(std::string_view bytes);
  // A line break at the end, unless the log's last line is empty (the log is
  // empty or ends in a line break). Decided when the write is applied.
  void EndOpenLine();
  // `gbk` as a line of its own at the end in `style` (a note of the
  // program's, such as a transfer's start): EndOpenLine, the text, a line
  // break.
  void AppendLine(std::string_view gbk, const TextStyle& style);

  // Append and AppendHex in `style`, every line of data they start beginning
  // with `stamp` in `stamp_style` (LineStarts): also the first one, when the
  // log's last line is so far empty (the log's start, or after a line
  // break). That is decided when the write is applied, so a write held back
  // by a read-out still lands right.
  void AppendStamped(std::string_view gbk, const TextStyle& style, std::string_view stamp,
                     const TextStyle& stamp_style);
  void AppendHexStamped(std::string_view bytes, const TextStyle& style, std::string_view stamp,
                        const TextStyle& stamp_style);

  // Every write of Append, AppendHex and their stamped forms as it is made,
  // in order, for a copy of the log written as it happens: text (GBK) or
  // received bytes for hex display, and the stamp each line of data it
  // starts begins with (empty: none). SetWriteTap({}) stops the tap.
  struct LogWrite {
    bool hex = false;
    std::string_view data;
    std::string_view stamp;
    bool end_open_line = false;  // EndOpenLine: no data
    bool line = false;           // AppendLine: `data` as a line of its own
  };
  using WriteTap = std::function<void(const LogWrite& write)>;
  void SetWriteTap(WriteTap tap);

  // Actions shown at the end of the context menu, after a separator; the
  // caller owns them.
  void AddMenuActions(const QList<QAction*>& actions);

  // Brings the end of the log into view, its last row at the bottom; the
  // caret and selection stay.
  void ScrollToEnd();

  // The selection / the whole log as GBK bytes, every line break as CR LF.
  std::string SelectedText() const;
  std::string WholeText() const;
  // At most the first `max_bytes` bytes of SelectedText(), cut at a character
  // boundary and never inside a CR LF, and the size SelectedText() has; both
  // cost no more than what they return, however large the selection.
  std::string SelectedTextPrefix(std::size_t max_bytes) const;
  qint64 SelectedTextSize() const;

  // WholeText() / SelectedText() handed to `sink` in pieces of about 64 KiB,
  // in order, without the whole of it in memory at once; stops when `sink`
  // returns false. True when every piece was taken. A log of hundreds of
  // megabytes takes seconds: the window keeps painting and taking received
  // data meanwhile (user input waits until the end), a progress window with
  // `label` shows after a moment, and whatever is written into the log in
  // the meantime is applied, in order, once the text has been handed over.
  using TextSink = std::function<bool(std::string_view)>;
  bool WriteWholeText(const TextSink& sink, const QString& label);
  bool WriteSelectedText(const TextSink& sink, const QString& label);
  // The same, stepping `progress` (whose window then shows the task's label),
  // for a task that goes on after the text is handed over.
  bool WriteWholeText(const TextSink& sink, BusyProgress& progress);

  // Replaces the whole log with `gbk` (line breaks as in Append). The
  // caret goes to the end, the view to the top.
  void SetWholeText(std::string_view gbk);

  // Caret and selection as byte offsets into WholeText(); a selection runs
  // from its anchor to the caret, and is empty when they are equal.
  qint64 CaretPosition() const;
  qint64 AnchorPosition() const;
  // Selects from `anchor` to `caret` (offsets into WholeText(), moved back to
  // a character boundary where they fall inside one).
  void Select(qint64 anchor, qint64 caret);
  void SelectAll();

  // The style of the character at `offset` (into WholeText()); for the end
  // of the log, the style the next typed text would take.
  TextStyle StyleAt(qint64 offset) const;

  // Where the character at `offset` (into WholeText()) is drawn, in viewport
  // coordinates; an empty rectangle when its row is not on screen.
  QRect CharacterRect(qint64 offset) const;

  // How much the log keeps and where. The oldest parts not on screen are
  // compressed off the window's thread; once the compressed parts pass
  // `memory_bytes` the oldest go to a spill file in `folder`, read back when
  // shown, searched or saved; once those pass `disk_bytes` the oldest part
  // is dropped and the log begins with one line that says how much. Until
  // this is called everything stays in memory.
  void SetCapacity(qint64 memory_bytes, qint64 disk_bytes, const QString& folder);
  // What the log holds now, in bytes: its text, what of it is in memory as
  // it is, and its compressed parts in memory and on disk.
  struct Holding {
    qint64 text = 0;
    qint64 in_memory = 0;
    qint64 compressed = 0;
    qint64 on_disk = 0;
    qint64 dropped = 0;  // text dropped at the disk budget since the last clear
  };
  Holding Holds() const;

  // Clipboard commands, as Ctrl+C, Ctrl+X and Ctrl+V do them.
  void Copy();
  void Cut();
  void Paste();

  // Finding a text. SetFindText sets what is looked for (GBK, as the log
  // shows it; empty: nothing), marks its matches where they are on screen
  // and counts them (findCounted reports as the count goes on, and again as
  // text arrives). FindNext and FindPrevious look for the match after or
  // before the current one (the caret when there is none), going round the
  // end of the log once; FindAsTyped looks from where the last match found
  // starts (the first row on screen when there is none), taking a match
  // there as well.
  // A find runs in slices of a few milliseconds, so that the window paints
  // and takes received data meanwhile; the match found is marked as the
  // current one and brought into view, and the view stays there while data
  // arrives, until EndFind. findDone says how the find went. Caret,
  // selection and text stay as they are.
  enum FindOutcome { kFindFound, kFindWrapped, kFindNotFound };
  Q_ENUM(FindOutcome)
  void SetFindText(std::string_view gbk);
  void FindNext();
  void FindPrevious();
  void FindAsTyped();
  void EndFind();
  // The current match as offsets into WholeText(): [from, to); empty
  // (-1, -1) when there is none.
  std::pair<qint64, qint64> CurrentMatch() const;

 signals:
  // The left mouse button was released over the view (after the selection
  // it ends has been made).
  void leftButtonReleased();
  void findDone(quorvel::LogView::FindOutcome outcome);
  void findCounted(qint64 matches, bool complete);
  // Part of the log's spilled history was lost or could not be kept; said
  // once for each reason.
  void storageFailed(const QString& why);
  // The oldest `bytes` of the log were dropped at the disk budget.
  void partDropped(qint64 bytes);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvel
