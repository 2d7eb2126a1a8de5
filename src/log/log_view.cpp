/*
 * Shows a growing log in a scroll area that keeps its vertical bar and has no horizontal one.
 * Appends, selection and scrolling calls on LogView pass through Impl::Write, and appends also go
 * to the write tap. Impl ties together the layout over the store, glyph measuring, the cursor, the
 * row mapping, the painter and the finder. Three timers drive it: one wraps stale rows a slice at
 * a time, one moves text out to cold storage through a worker, and one blinks the caret. While a
 * read-out holds the nodes, background wrapping, spilling and user copy, cut and paste all wait.
 */
#include "log/log_view.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleHints>
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <vector>

#include "log/line_stamp.h"
#include "log/log_clipboard.h"
#include "log/log_view_impl.h"
#include "platform/busy_progress.h"
#include "platform/frame_scroll_bar.h"
#include "platform/gbk_codec.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace quorvel {
namespace {

// The text is inset by this on both sides: AvailableWidth subtracts it twice from the viewport
// width.
constexpr int kMargin = LogView::kTextMargin;
constexpr int kBackgroundPeriodMs = 16;       // stale rows are wrapped a slice per frame...
constexpr int kBackgroundSliceMs = 3;         // ...taking at most this long
// 64 << 10 is 65536 bytes per ProcessPending call, so a 3 ms slice looks at the clock once per 64
// KiB wrapped.
constexpr LogPos kBackgroundStep = 64 << 10;  // bytes wrapped between two looks at the clock
// Freezing: the end of the log, where the data arrive, and the text around
// what is shown or selected stay in memory; the worker gets at most two runs
// at a time, looked at this often.
constexpr LogPos kHotTail = LogPos{8} << 20;
// 1 << 20 bytes, so 1 MiB. SpillSlice keeps 1 MiB before the top row and 2 MiB after it, and 1 MiB
// on each side of either selection end.
constexpr LogPos kKeepAround = LogPos{1} << 20;
// The period of spill_timer, which SetCapacity starts once cold storage exists.
constexpr int kSpillPeriodMs = 20;
// SpillSlice stops preparing freeze jobs once the worker holds this many.
constexpr std::size_t kRunsInFlight = 2;

// "N" of the marker lines: megabytes, rounded.
qint64 Megabytes(LogPos bytes) { return std::llround(static_cast<double>(bytes) / (1 << 20)); }

// Given to the layout as the cold storage marker callback. kDropped gets one wording and every
// other marker gets the other, each with the rounded megabyte count.
std::string MarkerLine(LogStore::Marker marker, LogPos bytes) {
  const QString line = marker == LogStore::Marker::kDropped
                           ? QStringLiteral("==== 更早的 %1 MB 记录已丢弃 ====").arg(Megabytes(bytes))
                           : QStringLiteral("==== 此处 %1 MB 记录无法读回 ====").arg(Megabytes(bytes));
  // The marker is stored in GBK and ends in a line break, so whatever follows starts on a new row.
  return ToGbk(line) + "\n";
}

// The user-facing message sent with storageFailed for each kind of cold storage loss.
QString LossText(ColdLoss loss) {
  switch (loss) {
    case ColdLoss::kDiskFull: return QStringLiteral("日志缓存写入失败：磁盘已满，部分较早的记录未能保存");
    case ColdLoss::kWriteFailed: return QStringLiteral("日志缓存文件无法写入，部分较早的记录未能保存");
    case ColdLoss::kCutShort: return QStringLiteral("日志缓存文件被截短或删除，部分较早的记录无法读回");
    case ColdLoss::kUnreadable: return QStringLiteral("日志缓存文件无法读取，部分较早的记录无法读回");
    // kNone has no message. Report skips it before this is ever called.
    case ColdLoss::kNone: break;
  }
  return {};
}

}  // namespace

// The lambdas capture this and reach glyphs, view and Frame only when they are called, not while
// the members are being built.
LogView::Impl::Impl(LogView* owner)
    : view(owner),
      layout([this](StyleId style, std::string_view character) { return glyphs.Measure(style, character); }),
      glyphs(layout.Store(), owner->viewport()),
      cursor(layout),
      rows(
          layout, cursor, kMargin,
          [this](StyleId style) {
            // A row's vertical box comes from the top and bottom pixel extents of its style's
            // glyph look.
            const GlyphCache::Look& look = glyphs.LookOf(style);
            return RowBox{look.top_px, look.bottom_px};
          },
          [this] { return view->viewport()->height(); }),
      painter(rows, glyphs, layout.Widths(), cursor),
      frame([this] { Frame(); }, FrameThrottle::FirstRun::kAfterEvents),
      finder(*owner, layout, rows, cursor, frame, [this] {
        // After the finder moves, the caret shows steadily again and the scroll bar follows.
        RestartBlink();
        SyncScrollBar();
      }) {
  // Half the platform flash time, with a floor of 100 ms. A flash time of 1000 gives 500 ms, and 0
  // gives 100 ms.
  blink_timer.setInterval(std::max(100, QGuiApplication::styleHints()->cursorFlashTime() / 2));
}

int LogView::Impl::AvailableWidth() const {
  // The result is never below 1, even for a viewport narrower than both margins.
  return std::max(1, view->viewport()->width() - 2 * kMargin - 1);  // one pixel for the caret
}

// Clamps the top row to the last top that still fills the view, then sets the bar's range, page
// step and value only where they differ. Rows past int's maximum are clamped to it.
void LogView::Impl::SyncScrollBar() {
  QScrollBar* bar = view->verticalScrollBar();
  const LogPos end_top = rows.EndTopRow();
  LogPos row = rows.TopRow();
  if (row > end_top) {
    rows.SetTop(end_top);
    row = end_top;
    frame.Request();
  }
  const auto maximum = static_cast<int>(std::min<LogPos>(end_top, std::numeric_limits<int>::max()));
  // The scroll area would queue a call to show or hide the bar for every
  // range change, one per append at worst; the bar is always shown, and
  // the view itself is where the value came from, so nobody needs telling.
  const QSignalBlocker quiet(bar);
  // scrollContentsBy checks this flag, so the bar changes made here are not read back as user
  // scrolling.
  syncing_scroll_bar = true;
  if (bar->maximum() != maximum) bar->setRange(0, maximum);
  // A page is one row less than the rows shown at the end: 40 rows shown gives a step of 39, and
  // never less than 1.
  const int page = static_cast<int>(std::max<LogPos>(1, rows.RowsShownAtEnd() - 1));
  if (bar->pageStep() != page) bar->setPageStep(page);
  const int value = static_cast<int>(std::min<LogPos>(row, maximum));
  if (bar->value() != value) bar->setValue(value);
  syncing_scroll_bar = false;
}

// The frame throttle calls this. With layout work pending, it walks the shown rows with a visitor
// that only keeps going, then makes sure background slices run, before syncing the bar and
// repainting.
void LogView::Impl::Frame() {
  if (layout.HasPendingWork()) {
    rows.ForEachShownRow(true, [](LogPos, LogPos, LogPos, int, const RowBox&) { return true; });
    StartBackground();
  }
  SyncScrollBar();
  view->viewport()->update();
}

void LogView::Impl::StartBackground() {
  if (!background_timer.isActive()) background_timer.start(kBackgroundPeriodMs);
}

// Runs on background_timer. It wraps pending text in 64 KiB steps until nothing is left or 3 ms
// have passed. It stops the timer once done, and keeps the view at the end while following.
void LogView::Impl::BackgroundSlice() {
  // A read-out holds the nodes as they are.
  if (read_out.Holding()) return;
  QElapsedTimer clock;
  clock.start();
  bool more = true;
  while (more && clock.elapsed() < kBackgroundSliceMs) more = layout.ProcessPending(kBackgroundStep);
  rows.Touched();
  if (!more) background_timer.stop();
  if (Following()) rows.SetTop(rows.EndTopRow());
  frame.Request();
}

// Every edit, whether appended or typed, goes to the rows and the finder, and new layout work
// restarts the background slices.
void LogView::Impl::Follow(const LogCursor::Edit& edit) {
  rows.Follow(edit);
  finder.Follow(edit);
  if (layout.HasPendingWork()) StartBackground();
  frame.Request();
}

// Unlike an append, a user edit also restarts the match count, brings the caret into view and
// restarts its blink.
void LogView::Impl::UserEdited(const LogCursor::Edit& edit) {
  Follow(edit);
  finder.RestartCount();
  EnsureCaretVisible();
  RestartBlink();
}

void LogView::Impl::CaretChanged() {
  EnsureCaretVisible();
  RestartBlink();
  frame.Request();
}

// TopToShow gives no value when the caret row needs no scrolling, and then the view stays put.
void LogView::Impl::EnsureCaretVisible() {
  const std::optional<LogPos> top = rows.TopToShow(cursor.CaretRow());
  if (!top) return;
  rows.SetTop(*top);
  UserScrolled();
  SyncScrollBar();
  frame.Request();
}

// The caret is drawn solid again. Blinking resumes only with focus, and the repaint covers the
// caret rect widened by a pixel each side.
void LogView::Impl::RestartBlink() {
  caret_shown = true;
  if (view->hasFocus()) blink_timer.start();
  view->viewport()->update(CaretRect().adjusted(-1, 0, 1, 0));
}

void LogView::Impl::SetStyle(const TextStyle& style) { end_style = layout.Intern(style); }

// Text already in stored form is appended as it is. Anything else goes through ToStored first.
void LogView::Impl::Append(std::string_view gbk) {
  if (LogStore::IsStoredForm(gbk)) {
    Follow(cursor.AppendAtEnd(gbk, end_style));
  } else {
    Follow(cursor.AppendAtEnd(LogStore::ToStored(gbk), end_style));
  }
}

void LogView::Impl::AppendHex(std::string_view bytes) { Follow(cursor.AppendHexAtEnd(bytes, end_style)); }

// Adds a line break only when the log does not already end in CR or LF. An empty log counts as
// being at a line start.
void LogView::Impl::EndOpenLine() {
  if (!AtLineStart()) Follow(cursor.AppendAtEnd("\n", end_style));
}

bool LogView::Impl::AtLineStart() const {
  const LogPos at = Store().Size();
  if (at == 0) return true;
  const unsigned char before = Store().ByteAt(at - 1);
  return before == '\r' || before == '\n';
}

// Puts a stamp before each line start that LineStarts finds and appends it all as one styled edit.
// If LineStarts gives 0 and 2 for "a\nb\n", the pieces are stamp, "a\n", stamp, "b\n". The first
// add(0) adds nothing because from equals to.
void LogView::Impl::AppendStamped(std::string_view gbk, const TextStyle& style, std::string_view stamp,
                                  const TextStyle& stamp_style) {
  const StyleId style_id = layout.Intern(style);
  const StyleId stamp_id = layout.Intern(stamp_style);
  // Each piece in its stored form; the pieces end after a line break or at
  // the end, so no CR LF is split between two of them.
  std::deque<std::string> stored;  // keeps its strings in place as it grows
  std::vector<LogLayout::StyledText> pieces;
  const std::vector<std::size_t> starts = LineStarts(gbk, AtLineStart());
  // Each line start adds at most one text piece and one stamp, and the tail adds one more piece.
  pieces.reserve(2 * starts.size() + 1);
  const std::string stamp_stored = LogStore::ToStored(stamp);
  std::size_t from = 0;
  auto add = [&](std::size_t to) {
    if (to == from) return;
    const std::string_view piece = gbk.substr(from, to - from);
    if (LogStore::IsStoredForm(piece)) {
      pieces.push_back({piece, style_id});
    } else {
      stored.push_back(LogStore::ToStored(piece));
      pieces.push_back({stored.back(), style_id});
    }
  };
  for (const std::size_t start : starts) {
    add(start);
    pieces.push_back({stamp_stored, stamp_id});
    from = start;
  }
  add(gbk.size());
  // Later plain appends carry on in the text style, not the stamp style.
  end_style = style_id;
  // Empty text with no line starts gives no pieces and no edit.
  if (!pieces.empty()) Follow(cursor.AppendStyledAtEnd(pieces));
}

void LogView::Impl::AppendHexStamped(std::string_view bytes, const TextStyle& style, std::string_view stamp,
                                     const TextStyle& stamp_style) {
  // Only non-empty bytes that begin a line get a stamp. The style is left as `style` either way.
  if (!bytes.empty() && AtLineStart()) {
    SetStyle(stamp_style);
    Append(stamp);
  }
  SetStyle(style);
  AppendHex(bytes);
}

void LogView::Impl::ScrollToEnd() {
  // The user is looking at a match, or has scrolled away from the end:
  // the view stays where it is.
  if (!Following()) return;
  const LogPos row = rows.EndTopRow();
  // Nothing to do when the top is already the end row and the bar already reaches it.
  if (row == rows.TopRow() && view->verticalScrollBar()->maximum() == row) return;
  rows.SetTop(row);
  SyncScrollBar();
  frame.Request();
}

// Drops the worker's runs first, so no freeze from the old text completes into the new one. Then
// it resets the layout, cursor, finder and top row.
void LogView::Impl::SetWholeText(std::string_view gbk) {
  worker.Drop();
  layout.Reset(LogStore::ToStored(gbk), cursor.InsertStyle());
#ifdef __GLIBC__
  // The chunks and segments freed go back to the system, not only to the heap.
  if (gbk.empty()) malloc_trim(0);
#endif
  rows.Touched();
  cursor.Reset();
  finder.TextReplaced();
  rows.SetTop(0);
  UserScrolled();
  if (layout.HasPendingWork()) StartBackground();
  SyncScrollBar();
  frame.Request();
}

// The order matters. Completed freezes go in first and write failures are read. Reconciled
// replacements become edits that the cursor and the view follow, losses are reported, and only
// then are new freeze jobs prepared. Nothing runs without storage or during a read-out.
void LogView::Impl::SpillSlice() {
  if (!storage || read_out.Holding()) return;
  for (auto& [id, compressed] : worker.TakeDone()) layout.CompleteFreeze(id, std::move(compressed));
  const std::vector<ColdLoss> failed = storage->TakeWriteFailures();
  if (!failed.empty()) layout.CheckForLosses();
  // Read before Reconcile, so partDropped reports only the bytes dropped during this slice.
  const LogPos dropped_before = layout.Store().Hold().dropped_bytes;
  for (const LogStore::Replacement& r : layout.Reconcile()) {
    LogCursor::Edit edit;
    edit.erased_from = r.from;
    edit.erased_to = r.to;
    edit.inserted_at = r.from;
    edit.inserted = r.inserted;
    cursor.Follow(edit);
    Follow(edit);
    finder.RestartCount();
  }
  std::vector<ColdLoss> losses = layout.TakeLosses();
  losses.insert(losses.end(), failed.begin(), failed.end());
  Report(losses);
  if (const LogPos dropped = layout.Store().Hold().dropped_bytes; dropped > dropped_before) {
    emit view->partDropped(dropped - dropped_before);
  }
  if (Following()) rows.SetTop(rows.EndTopRow());

  // What is shown, selected or typed at stays in memory.
  const LogStore& store = Store();
  const LogPos top = store.RowStart(rows.TopRow());
  // The ranges can start below zero. A top row starting at 512 KiB keeps from -512 KiB up to 2.5
  // MiB.
  const std::vector<std::pair<LogPos, LogPos>> keep{
      {top - kKeepAround, top + 2 * kKeepAround},
      {cursor.SelectionFrom() - kKeepAround, cursor.SelectionFrom() + kKeepAround},
      {cursor.SelectionTo() - kKeepAround, cursor.SelectionTo() + kKeepAround},
  };
  while (worker.InFlight() < kRunsInFlight) {
    std::optional<LogStore::FreezeJob> job = layout.PrepareFreeze(keep, kHotTail);
    if (!job) break;
    worker.Submit(job->id, std::move(job->raw));
  }
}

// told remembers each loss kind already reported, so each kind is signalled at most once for the
// life of the view.
void LogView::Impl::Report(const std::vector<ColdLoss>& losses) {
  for (const ColdLoss loss : losses) {
    if (loss == ColdLoss::kNone || !told.insert(loss).second) continue;
    emit view->storageFailed(LossText(loss));
  }
}

// Anchor and caret arrive as text offsets, where a line break counts two bytes, and are turned
// into store positions.
void LogView::Impl::Select(qint64 anchor, qint64 caret) {
  cursor.Select(Store().PosOfTextOffset(anchor), Store().PosOfTextOffset(caret));
  frame.Request();
}

void LogView::Impl::SelectAll() {
  cursor.SelectAll();
  frame.Request();
}

// The viewport starts with its wrap width and the timer connections. spill_timer is started only
// later, by SetCapacity.
LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent), impl_(std::make_unique<Impl>(this)) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBar(new FrameScrollBar);
  // Always there, so that its coming and going never changes the width the
  // rows wrap at.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  verticalScrollBar()->setSingleStep(1);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  impl_->layout.SetWidth(impl_->AvailableWidth() * kUnitsPerPixel);
  connect(&impl_->background_timer, &QTimer::timeout, this, [this] { impl_->BackgroundSlice(); });
  connect(&impl_->spill_timer, &QTimer::timeout, this, [this] { impl_->SpillSlice(); });
  // Each tick flips the caret and repaints only its rect, widened by one pixel each side.
  connect(&impl_->blink_timer, &QTimer::timeout, this, [this] {
    impl_->caret_shown = !impl_->caret_shown;
    viewport()->update(impl_->CaretRect().adjusted(-1, 0, 1, 0));
  });
}

LogView::~LogView() = default;

void LogView::SetStyle(const TextStyle& style) { impl_->Write(&Impl::SetStyle, style); }
// The tap sees the raw bytes, flagged as not hex, before the write is made.
void LogView::Append(std::string_view gbk) {
  impl_->Tap(false, gbk);
  impl_->Write(&Impl::Append, gbk);
}

void LogView::Append(std::string_view gbk, const TextStyle& style) {
  SetStyle(style);
  Append(gbk);
}

void LogView::AppendHex(std::string_view bytes) {
  impl_->Tap(true, bytes);
  impl_->Write(&Impl::AppendHex, bytes);
}

void LogView::EndOpenLine() {
  impl_->TapEndOpenLine();
  impl_->Write(&Impl::EndOpenLine);
}

// Ends any open line, switches style, then appends the text with CR LF. The added CR LF needs a
// std::string copy.
void LogView::AppendLine(std::string_view gbk, const TextStyle& style) {
  impl_->TapLine(gbk);
  impl_->Write(&Impl::EndOpenLine);
  impl_->Write(&Impl::SetStyle, style);
  impl_->Write(&Impl::Append, std::string(gbk) + "\r\n");
}

void LogView::AppendStamped(std::string_view gbk, const TextStyle& style, std::string_view stamp,
                            const TextStyle& stamp_style) {
  impl_->Tap(false, gbk, stamp);
  impl_->Write(&Impl::AppendStamped, gbk, style, stamp, stamp_style);
}

void LogView::AppendHexStamped(std::string_view bytes, const TextStyle& style, std::string_view stamp,
                               const TextStyle& stamp_style) {
  impl_->Tap(true, bytes, stamp);
  impl_->Write(&Impl::AppendHexStamped, bytes, style, stamp, stamp_style);
}

void LogView::SetWriteTap(WriteTap tap) { impl_->write_tap = std::move(tap); }

void LogView::AddMenuActions(const QList<QAction*>& actions) { impl_->menu_actions += actions; }
void LogView::ScrollToEnd() { impl_->Write(&Impl::ScrollToEnd); }
void LogView::SetWholeText(std::string_view gbk) { impl_->Write(&Impl::SetWholeText, gbk); }
void LogView::Select(qint64 anchor, qint64 caret) { impl_->Write(&Impl::Select, anchor, caret); }
void LogView::SelectAll() { impl_->Write(&Impl::SelectAll); }

std::string LogView::SelectedText() const {
  return impl_->Store().Text(impl_->cursor.SelectionFrom(), impl_->cursor.SelectionTo());
}

// Returns the start of the selection, at most max_bytes of text long. With the selection at text
// offsets 100 to 200 and max_bytes 50, the end is the position of text offset 150. It moves back
// one byte if that splits a two-byte character, and never goes before the selection start.
std::string LogView::SelectedTextPrefix(std::size_t max_bytes) const {
  const LogStore& store = impl_->Store();
  const LogPos from = impl_->cursor.SelectionFrom();
  const LogPos to = impl_->cursor.SelectionTo();
  // Text offsets count a line break as two bytes: the last position whose
  // text fits is found from the offset, then moved back to a boundary.
  const LogPos limit = std::min<std::uint64_t>(max_bytes, static_cast<std::uint64_t>(store.TextSize()));
  LogPos end = std::min(to, store.PosOfTextOffset(store.TextOffset(from) + limit));
  end = std::max(from, store.BoundaryAtOrBefore(end));
  return store.Text(from, end);
}

// Counted in text offsets, so each line break adds two.
qint64 LogView::SelectedTextSize() const {
  const LogStore& store = impl_->Store();
  return store.TextOffset(impl_->cursor.SelectionTo()) - store.TextOffset(impl_->cursor.SelectionFrom());
}

std::string LogView::WholeText() const { return impl_->Store().Text(0, impl_->Store().Size()); }

// The read-out walks the whole store into the sink while progress shows. Its result comes from
// Pump.
bool LogView::WriteWholeText(const TextSink& sink, BusyProgress& progress) {
  return impl_->read_out.Pump(impl_->Store(), 0, impl_->Store().Size(), sink, progress);
}

bool LogView::WriteWholeText(const TextSink& sink, const QString& label) {
  BusyProgress progress(this, label);
  return WriteWholeText(sink, progress);
}

bool LogView::WriteSelectedText(const TextSink& sink, const QString& label) {
  BusyProgress progress(this, label);
  return impl_->read_out.Pump(impl_->Store(), impl_->cursor.SelectionFrom(), impl_->cursor.SelectionTo(), sink,
                              progress);
}

qint64 LogView::CaretPosition() const { return impl_->Store().TextOffset(impl_->cursor.Caret()); }
qint64 LogView::AnchorPosition() const { return impl_->Store().TextOffset(impl_->cursor.Anchor()); }

// At or past the end of the log, the style given is the one new text would get.
TextStyle LogView::StyleAt(qint64 offset) const {
  const LogStore& store = impl_->Store();
  const LogPos pos = store.PosOfTextOffset(offset);
  return store.Style(pos < store.Size() ? store.StyleAt(pos) : impl_->cursor.InsertStyle());
}

QRect LogView::CharacterRect(qint64 offset) const {
  return Impl::ToQRect(impl_->rows.CharacterRect(impl_->Store().PosOfTextOffset(offset)));
}

void LogView::SetFindText(std::string_view gbk) { impl_->finder.SetText(gbk); }
void LogView::FindNext() { impl_->finder.FindNext(); }
void LogView::FindPrevious() { impl_->finder.FindPrevious(); }
void LogView::FindAsTyped() { impl_->finder.FindAsTyped(); }
void LogView::EndFind() { impl_->finder.End(); }
std::pair<qint64, qint64> LogView::CurrentMatch() const { return impl_->finder.CurrentMatch(); }

// Copy, cut and paste come from the user, whose input waits while the text
// is read out; a call made then anyway does nothing.
void LogView::SetCapacity(qint64 memory_bytes, qint64 disk_bytes, const QString& folder) {
  Impl& d = *impl_;
  // Negative budgets are taken as zero.
  const auto memory = static_cast<std::uint64_t>(std::max<qint64>(0, memory_bytes));
  const auto disk = static_cast<std::uint64_t>(std::max<qint64>(0, disk_bytes));
  // Later calls only change the budgets. The first creates the storage, hands it to the layout
  // with MarkerLine and starts the spill timer.
  if (d.storage) {
    d.storage->SetBudgets(memory, disk);
    return;
  }
  d.storage = std::make_unique<SpillStorage>(QFile::encodeName(folder).toStdString(), memory, disk);
  d.layout.SetColdStorage(d.storage.get(), &MarkerLine);
  d.spill_timer.start(kSpillPeriodMs);
}

LogView::Holding LogView::Holds() const {
  const Impl& d = *impl_;
  Holding holding;
  holding.text = d.Store().TextSize();
  holding.in_memory = static_cast<qint64>(d.Store().MemoryUsage());
  const LogStore::Holding held = d.Store().Hold();
  holding.dropped = held.dropped_bytes;
  // Without cold storage, compressed and on_disk keep whatever Holding starts them with.
  if (d.storage) {
    holding.compressed = static_cast<qint64>(d.storage->MemoryBytes());
    holding.on_disk = static_cast<qint64>(d.storage->DiskBytesTotal());
  }
  return holding;
}

void LogView::Copy() {
  // Nothing happens with no selection, or while a read-out already holds the nodes.
  if (!impl_->cursor.HasSelection() || impl_->read_out.Holding()) return;
  // The exact bytes go along, so that pasting into the log keeps bytes that
  // are no GBK character.
  std::string gbk;
  // Reserves the selection's size in text offsets, which is the length the read-out writes out.
  gbk.reserve(static_cast<std::size_t>(SelectedTextSize()));
  WriteSelectedText(
      [&](std::string_view piece) {
        gbk.append(piece);
        return true;
      },
      QStringLiteral("正在复制……"));
  SetClipboardGbk(std::move(gbk));
}

void LogView::Cut() {
  // The selection is copied first, then replaced with nothing as a user edit.
  if (!impl_->cursor.HasSelection() || impl_->read_out.Holding()) return;
  Copy();
  impl_->UserEdited(impl_->cursor.ReplaceSelection({}));
}

void LogView::Paste() {
  if (impl_->read_out.Holding()) return;
  // Nothing happens when the clipboard holds no GBK text. Otherwise the text is put in stored form
  // and replaces the selection.
  if (const std::optional<std::string> gbk = ClipboardGbk()) {
    impl_->UserEdited(impl_->cursor.ReplaceSelection(LogStore::ToStored(*gbk)));
  }
}

void LogView::paintEvent(QPaintEvent* event) {
  Impl& d = *impl_;
  QPainter painter(viewport());
  // The selection is drawn as selected only while the view has focus.
  const QRect caret = d.painter.PaintRows(painter, event->rect(), palette(), hasFocus() && d.cursor.HasSelection(),
                                          d.finder.ShownMarks());
  // The caret, with any preedit text, is drawn only with focus and when the rows painted contain
  // it.
  if (hasFocus() && !caret.isNull()) d.painter.PaintCaret(painter, caret, palette(), d.preedit, d.caret_shown);
}

void LogView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  Impl& d = *impl_;
  const LogUnits width = d.AvailableWidth() * kUnitsPerPixel;
  // Rows are re-marked only when the wrap width really changed. A height-only resize keeps them.
  if (width != d.layout.Width()) {
    d.layout.SetWidth(width);
    d.rows.Touched();
  }
  if (d.Following()) d.rows.SetTop(d.rows.EndTopRow());
  d.SyncScrollBar();
  d.frame.Request();
}

void LogView::scrollContentsBy(int, int) {
  Impl& d = *impl_;
  // Bar changes made by SyncScrollBar itself are ignored here.
  if (d.syncing_scroll_bar) return;
  QScrollBar* bar = verticalScrollBar();
  d.rows.SetTop(bar->value());
  // Reaching the bar's maximum by hand records that the view is at the end again.
  d.at_end = bar->value() == bar->maximum();
  d.frame.Request();
}

void LogView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  // A new palette repaints the whole viewport.
  if (event->type() == QEvent::PaletteChange) viewport()->update();
}

}  // namespace quorvel
