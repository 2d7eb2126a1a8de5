#include "log/log_view.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleHints>
#include <QTimer>
#include <cmath>
#include <limits>

#include "log/glyph_cache.h"
#include "log/log_cursor.h"
#include "log/log_layout.h"
#include "platform/busy_progress.h"
#include "platform/frame_period.h"
#include "platform/gbk_codec.h"
#include "platform/qt_colour.h"

namespace quorvel {
namespace {

constexpr int kMargin = LogView::kTextMargin;
constexpr int kBackgroundPeriodMs = 16;       // stale rows are wrapped a slice per frame...
constexpr int kBackgroundSliceMs = 3;         // ...taking at most this long
constexpr LogPos kBackgroundStep = 64 << 10;  // bytes wrapped between two looks at the clock
constexpr LogPos kImeSelectionLimit = 4096;   // bytes of a selection an input method is shown
constexpr char kGbkMimeType[] = "application/x-quorvel-gbk";

qreal ToPixels(std::int64_t units) { return static_cast<qreal>(units) / kUnitsPerPixel; }
std::int64_t ToUnits(qreal pixels) { return std::llround(pixels * kUnitsPerPixel); }

struct RowBox {
  int top = 0;     // pixels above the baseline
  int bottom = 0;  // pixels below it
  int Height() const { return top + bottom; }
};

// A scroll bar whose range and value follow every change at once but which
// repaints at most once per frame: the log moves its range with every
// received batch, thousands of times a second.
class FrameScrollBar : public QScrollBar {
 public:
  FrameScrollBar() : QScrollBar(Qt::Vertical) {
    repaint_.setSingleShot(true);
    connect(&repaint_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
  }

 protected:
  void sliderChange(SliderChange change) override {
    if (isSliderDown()) {
      QScrollBar::sliderChange(change);  // the user's own drag shows at once
    } else if (!repaint_.isActive()) {
      repaint_.start(kFrameMs);
    }
  }

 private:
  QTimer repaint_;
};

// The clipboard's copy of a selection: its GBK bytes, kept once; the text
// other programs read is made from them only when one asks for it.
class GbkMimeData : public QMimeData {
 public:
  explicit GbkMimeData(std::string gbk) : gbk_(std::move(gbk)) {}

  QStringList formats() const override { return {QStringLiteral("text/plain"), QLatin1String(kGbkMimeType)}; }

 protected:
  QVariant retrieveData(const QString& type, QMetaType preferred) const override {
    if (type == QLatin1String(kGbkMimeType)) {
      return QByteArray(gbk_.data(), static_cast<qsizetype>(gbk_.size()));
    }
    if (type == QLatin1String("text/plain")) {
      QString text = FromGbk(gbk_);
      text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      if (preferred.id() == QMetaType::QByteArray) return text.toUtf8();
      return text;
    }
    return {};
  }

 private:
  std::string gbk_;
};

}  // namespace

struct LogView::Impl {
  explicit Impl(LogView* owner);

  const LogStore& Store() const { return layout.Store(); }

  RowBox BoxOf(LogPos start, LogPos end);
  int RowHeight(LogPos start, LogPos end) { return BoxOf(start, end).Height(); }
  int ViewportHeight() const { return view->viewport()->height(); }
  int AvailableWidth() const;

  // Rows changed in a way that can move row indexes or heights.
  void Touched() { ++generation; }
  LogPos TopRow();
  LogPos EndTopRow();
  void SetTop(LogPos row);
  void AdjustTopForErase(LogPos from, LogPos to);
  void SyncScrollBar();

  // Calls fn(row, start, end, y, box) for each row on screen, from the top
  // one down, while fn returns true. With `ensure`, stale rows are wrapped
  // first; without it (painting) they are taken as they stand.
  template <class Fn>
  void ForEachShownRow(bool ensure, Fn&& fn);

  // A repaint, with the rows on screen made right and the scroll bar synced
  // first, at most once per frame.
  void ScheduleFrame();
  void Frame();
  void StartBackground();
  void BackgroundSlice();

  // After an edit at the caret, and after the user moved the caret.
  void Follow(const LogCursor::Edit& edit);
  void UserEdited(const LogCursor::Edit& edit);
  void CaretChanged();
  std::pair<LogPos, bool> PosAt(QPoint point);
  qreal XOf(LogPos row_start, LogPos pos) { return kMargin + ToPixels(cursor.XOf(row_start, pos)); }
  void EnsureCaretVisible();
  QRect CaretRect();
  void RestartBlink();

  // Writes into the log while its text is being read out in pieces wait,
  // and are applied in order when the read ends.
  bool Holding() const { return read_depth > 0; }
  void Hold(std::function<void()> write) { held.push_back(std::move(write)); }
  bool PumpText(LogPos from, LogPos to, const TextSink& sink, BusyProgress& progress);

  LogView* view;
  LogLayout layout;
  GlyphCache glyphs;
  LogCursor cursor;

  LogPos top = 0;  // start of the first row shown
  LogPos top_row = 0;
  std::uint64_t top_row_generation = ~std::uint64_t{0};
  bool at_end = false;
  bool syncing_scroll_bar = false;

  // In-place appends in the look of the rows at the end do not count as a
  // change of the rows.
  std::uint64_t generation = 0;
  struct EndFit {
    std::uint64_t generation = ~std::uint64_t{0};
    int viewport_height = -1;
    LogPos rows = 1;  // rows shown when the last row is at the bottom
    int top = -1;     // the box every row there has, or -1 when they differ
    int bottom = -1;
  } end_fit;

  QElapsedTimer since_frame;
  QTimer frame_timer;
  QTimer background_timer;
  QTimer blink_timer;
  bool caret_shown = true;
  QString preedit;

  int read_depth = 0;
  std::vector<std::function<void()>> held;
};

LogView::Impl::Impl(LogView* owner)
    : view(owner),
      layout([this](StyleId style, std::string_view character) { return glyphs.Measure(style, character); }),
      glyphs(layout.Store(), owner->viewport()),
      cursor(layout) {
  since_frame.start();
  frame_timer.setSingleShot(true);
  blink_timer.setInterval(std::max(100, QGuiApplication::styleHints()->cursorFlashTime() / 2));
}

RowBox LogView::Impl::BoxOf(LogPos start, LogPos end) {
  RowBox box;
  auto add = [&](StyleId style) {
    const GlyphCache::Look& look = glyphs.LookOf(style);
    box.top = std::max(box.top, look.top_px);
    box.bottom = std::max(box.bottom, look.bottom_px);
  };
  if (end > start) {
    Store().ForEachSpan(start, end, [&](LogPos, const char*, int, StyleId style) {
      add(style);
      return true;
    });
  } else {
    // An empty row is as high as the line break before it.
    add(start > 0 ? Store().StyleAt(start - 1) : cursor.InsertStyle());
  }
  return box;
}

int LogView::Impl::AvailableWidth() const {
  return std::max(1, view->viewport()->width() - 2 * kMargin - 1);  // one pixel for the caret
}

LogPos LogView::Impl::TopRow() {
  if (top_row_generation != generation) {
    top = Store().RowStartAtOrBefore(top);
    top_row = Store().RowOf(top);
    top_row_generation = generation;
  }
  return top_row;
}

// The index of the first row shown when the last row stands at the bottom.
LogPos LogView::Impl::EndTopRow() {
  const LogStore& store = Store();
  const int height = ViewportHeight();
  if (end_fit.generation == generation && end_fit.viewport_height == height) {
    return std::max<LogPos>(0, store.RowCount() - end_fit.rows);
  }
  // Make the rows at the end right first: a row is at least a few pixels
  // high, so this many rows back fill any viewport.
  const bool had_work = layout.HasPendingWork();
  const LogPos rows_back = height / 4 + 2;
  layout.EnsureRows(store.RowStart(std::max<LogPos>(0, store.RowCount() - rows_back)), store.Size());
  if (had_work) Touched();

  LogPos row = store.RowCount() - 1;
  LogPos start = store.RowStart(row);
  const RowBox first = BoxOf(start, store.Size());
  int used = first.Height();
  // The count stays right for rows appended later only if the viewport is
  // full and every row in it has the same box.
  bool same = true;
  bool full = false;
  while (row > 0) {
    const LogPos before = store.RowStart(row - 1);
    const RowBox box = BoxOf(before, start);
    if (used + box.Height() > height) {
      full = true;
      break;
    }
    used += box.Height();
    same = same && box.top == first.top && box.bottom == first.bottom;
    --row;
    start = before;
  }
  const bool uniform = full && same;
  end_fit.generation = generation;
  end_fit.viewport_height = height;
  end_fit.rows = store.RowCount() - row;
  end_fit.top = uniform ? first.top : -1;
  end_fit.bottom = uniform ? first.bottom : -1;
  return row;
}

void LogView::Impl::SetTop(LogPos row) {
  row = std::clamp<LogPos>(row, 0, Store().RowCount() - 1);
  top = Store().RowStart(row);
  top_row = row;
  top_row_generation = generation;
}

void LogView::Impl::AdjustTopForErase(LogPos from, LogPos to) {
  if (top > from) top = top >= to ? top - (to - from) : from;
}

void LogView::Impl::SyncScrollBar() {
  QScrollBar* bar = view->verticalScrollBar();
  const LogPos end_top = EndTopRow();
  LogPos row = TopRow();
  if (row > end_top) {
    SetTop(end_top);
    row = end_top;
    ScheduleFrame();
  }
  const auto maximum = static_cast<int>(std::min<LogPos>(end_top, std::numeric_limits<int>::max()));
  // The scroll area would queue a call to show or hide the bar for every
  // range change, one per append at worst; the bar is always shown, and
  // the view itself is where the value came from, so nobody needs telling.
  const QSignalBlocker quiet(bar);
  syncing_scroll_bar = true;
  if (bar->maximum() != maximum) bar->setRange(0, maximum);
  const int page = static_cast<int>(std::max<LogPos>(1, end_fit.rows - 1));
  if (bar->pageStep() != page) bar->setPageStep(page);
  const int value = static_cast<int>(std::min<LogPos>(row, maximum));
  if (bar->value() != value) bar->setValue(value);
  syncing_scroll_bar = false;
}

template <class Fn>
void LogView::Impl::ForEachShownRow(bool ensure, Fn&& fn) {
  const LogStore& store = Store();
  if (ensure && layout.HasPendingWork()) {
    layout.EnsureRows(top, top);
    Touched();
  }
  // Painting takes the first row as it stands, without moving `top`.
  LogPos start = top;
  LogPos row = top_row;
  if (ensure || top_row_generation == generation) {
    row = TopRow();
    start = top;
  } else {
    start = store.RowStartAtOrBefore(top);
    row = store.RowOf(start);
  }
  const LogPos last = store.RowCount() - 1;
  const int height = ViewportHeight();
  for (int y = 0; y < height; ++row) {
    if (ensure && layout.HasPendingWork()) layout.EnsureRows(start, start);
    const LogPos end = row < last ? store.RowEnd(start) : store.Size();
    const RowBox box = BoxOf(start, end);
    if (!fn(row, start, end, y, box) || row >= last) return;
    y += box.Height();
    start = end;
  }
}

void LogView::Impl::ScheduleFrame() {
  if (frame_timer.isActive()) return;
  frame_timer.start(static_cast<int>(std::max<qint64>(0, kFrameMs - since_frame.elapsed())));
}

void LogView::Impl::Frame() {
  since_frame.restart();
  if (layout.HasPendingWork()) {
    ForEachShownRow(true, [](LogPos, LogPos, LogPos, int, const RowBox&) { return true; });
    StartBackground();
  }
  SyncScrollBar();
  view->viewport()->update();
}

void LogView::Impl::StartBackground() {
  if (!background_timer.isActive()) background_timer.start(kBackgroundPeriodMs);
}

void LogView::Impl::BackgroundSlice() {
  QElapsedTimer clock;
  clock.start();
  bool more = true;
  while (more && clock.elapsed() < kBackgroundSliceMs) more = layout.ProcessPending(kBackgroundStep);
  Touched();
  if (!more) background_timer.stop();
  if (at_end) SetTop(EndTopRow());
  ScheduleFrame();
}

void LogView::Impl::Follow(const LogCursor::Edit& edit) {
  if (edit.erased_to > edit.erased_from) {
    AdjustTopForErase(edit.erased_from, edit.erased_to);
    Touched();
  }
  if (edit.inserted > 0) {
    if (!layout.LastEditAppendedInPlace() || end_fit.top < 0) {
      Touched();
    } else {
      // Rows at the end keep their height when the new text has the same.
      const GlyphCache::Look& look = glyphs.LookOf(cursor.InsertStyle());
      if (look.top_px != end_fit.top || look.bottom_px != end_fit.bottom) Touched();
    }
    if (edit.inserted_at < top) top += edit.inserted;
  }
  if (layout.HasPendingWork()) StartBackground();
  ScheduleFrame();
}

void LogView::Impl::UserEdited(const LogCursor::Edit& edit) {
  Follow(edit);
  EnsureCaretVisible();
  RestartBlink();
}

void LogView::Impl::CaretChanged() {
  EnsureCaretVisible();
  RestartBlink();
  ScheduleFrame();
}

std::pair<LogPos, bool> LogView::Impl::PosAt(QPoint point) {
  LogPos row_start = top;
  const LogPos last = Store().RowCount() - 1;
  ForEachShownRow(true, [&](LogPos row, LogPos start, LogPos, int y, const RowBox& box) {
    row_start = start;
    return point.y() >= y + box.Height() && row < last;
  });
  return cursor.PosInRow(row_start, ToUnits(point.x() - kMargin));
}

void LogView::Impl::EnsureCaretVisible() {
  const LogStore& store = Store();
  const LogPos row = cursor.CaretRow();
  if (row < TopRow()) {
    SetTop(row);
    at_end = false;
    SyncScrollBar();
    ScheduleFrame();
    return;
  }
  // Is the caret row wholly inside the viewport?
  const int height = ViewportHeight();
  bool shown = false;
  ForEachShownRow(true, [&](LogPos r, LogPos, LogPos, int y, const RowBox& box) {
    if (y + box.Height() > height) return false;
    shown = r == row;
    return r < row;
  });
  if (shown) return;
  // Not shown: bring it to the bottom.
  LogPos new_top = row;
  LogPos row_start = store.RowStart(row);
  int used = RowHeight(row_start, store.RowEnd(row_start));
  while (new_top > 0) {
    const LogPos before = store.RowStart(new_top - 1);
    const int h = RowHeight(before, row_start);
    if (used + h > height) break;
    used += h;
    --new_top;
    row_start = before;
  }
  SetTop(new_top);
  at_end = false;
  SyncScrollBar();
  ScheduleFrame();
}

QRect LogView::Impl::CaretRect() {
  const LogPos row = cursor.CaretRow();
  if (row < TopRow()) return {};
  QRect rect;
  ForEachShownRow(true, [&](LogPos r, LogPos start, LogPos end, int y, const RowBox& box) {
    if (r < row) return true;
    const int x = static_cast<int>(std::floor(XOf(start, std::min(cursor.Caret(), end))));
    rect = QRect(x, y, 1, box.Height());
    return false;
  });
  return rect;
}

void LogView::Impl::RestartBlink() {
  caret_shown = true;
  if (view->hasFocus()) blink_timer.start();
  view->viewport()->update(CaretRect().adjusted(-1, 0, 1, 0));
}

bool LogView::Impl::PumpText(LogPos from, LogPos to, const TextSink& sink, BusyProgress& progress) {
  const double total = static_cast<double>(std::max<LogPos>(1, Store().TextOffset(to) - Store().TextOffset(from)));
  double done = 0;
  // The chunks being read stay as they are: every write waits, and the
  // layout's background work only moves soft breaks.
  ++read_depth;
  const bool ok = Store().WriteText(from, to, [&](std::string_view piece) {
    if (!sink(piece)) return false;
    done += static_cast<double>(piece.size());
    progress.Step(done / total);
    return true;
  });
  if (--read_depth == 0) {
    std::vector<std::function<void()>> writes;
    writes.swap(held);
    for (const auto& write : writes) write();
  }
  return ok;
}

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
  connect(&impl_->frame_timer, &QTimer::timeout, this, [this] { impl_->Frame(); });
  connect(&impl_->background_timer, &QTimer::timeout, this, [this] { impl_->BackgroundSlice(); });
  connect(&impl_->blink_timer, &QTimer::timeout, this, [this] {
    impl_->caret_shown = !impl_->caret_shown;
    viewport()->update(impl_->CaretRect().adjusted(-1, 0, 1, 0));
  });
}

LogView::~LogView() = default;

void LogView::LogSetStyle(const TextStyle& style) {
  Impl& d = *impl_;
  if (d.Holding()) return d.Hold([this, style] { LogSetStyle(style); });
  const StyleId id = d.layout.Intern(style);
  if (d.cursor.HasSelection()) {
    d.layout.SetStyle(d.cursor.SelectionFrom(), d.cursor.SelectionTo(), id);
    d.Touched();
    if (d.layout.HasPendingWork()) d.StartBackground();
    d.ScheduleFrame();
  }
  d.cursor.SetInsertStyle(id);
}

void LogView::LogAppend(std::string_view gbk) {
  Impl& d = *impl_;
  if (d.Holding()) return d.Hold([this, text = std::string(gbk)] { LogAppend(text); });
  if (LogStore::IsStoredForm(gbk)) {
    d.Follow(d.cursor.ReplaceSelection(gbk));
  } else {
    d.Follow(d.cursor.ReplaceSelection(LogStore::ToStored(gbk)));
  }
}

void LogView::LogAppend(std::string_view gbk, const TextStyle& style) {
  LogSetStyle(style);
  LogAppend(gbk);
}

void LogView::LogAppendHex(std::string_view bytes) {
  Impl& d = *impl_;
  if (d.Holding()) return d.Hold([this, held = std::string(bytes)] { LogAppendHex(held); });
  d.Follow(d.cursor.ReplaceSelectionWithHex(bytes));
}

void LogView::LogScrollToEnd() {
  Impl& d = *impl_;
  if (d.Holding()) return d.Hold([this] { LogScrollToEnd(); });
  const LogPos row = d.EndTopRow();
  d.at_end = true;
  if (row == d.TopRow() && verticalScrollBar()->maximum() == row) return;
  d.SetTop(row);
  d.SyncScrollBar();
  d.ScheduleFrame();
}

std::string LogView::SelectedText() const {
  return impl_->Store().Text(impl_->cursor.SelectionFrom(), impl_->cursor.SelectionTo());
}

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

qint64 LogView::SelectedTextSize() const {
  const LogStore& store = impl_->Store();
  return store.TextOffset(impl_->cursor.SelectionTo()) - store.TextOffset(impl_->cursor.SelectionFrom());
}

std::string LogView::WholeText() const { return impl_->Store().Text(0, impl_->Store().Size()); }

bool LogView::WriteWholeText(const TextSink& sink, BusyProgress& progress) {
  return impl_->PumpText(0, impl_->Store().Size(), sink, progress);
}

bool LogView::WriteWholeText(const TextSink& sink, const QString& label) {
  BusyProgress progress(this, label);
  return WriteWholeText(sink, progress);
}

bool LogView::WriteSelectedText(const TextSink& sink, const QString& label) {
  BusyProgress progress(this, label);
  return impl_->PumpText(impl_->cursor.SelectionFrom(), impl_->cursor.SelectionTo(), sink, progress);
}

void LogView::SetWholeText(std::string_view gbk) {
  Impl& d = *impl_;
  if (d.Holding()) return d.Hold([this, text = std::string(gbk)] { SetWholeText(text); });
  d.layout.Reset(LogStore::ToStored(gbk), d.cursor.InsertStyle());
  d.Touched();
  d.cursor.Reset();
  d.top = 0;
  d.at_end = false;
  if (d.layout.HasPendingWork()) d.StartBackground();
  d.SyncScrollBar();
  d.ScheduleFrame();
}

qint64 LogView::CaretPosition() const { return impl_->Store().TextOffset(impl_->cursor.Caret()); }
qint64 LogView::AnchorPosition() const { return impl_->Store().TextOffset(impl_->cursor.Anchor()); }

void LogView::Select(qint64 anchor, qint64 caret) {
  Impl& d = *impl_;
  if (d.Holding()) return d.Hold([this, anchor, caret] { Select(anchor, caret); });
  d.cursor.Select(d.Store().PosOfTextOffset(anchor), d.Store().PosOfTextOffset(caret));
  d.ScheduleFrame();
}

void LogView::SelectAll() {
  if (impl_->Holding()) return impl_->Hold([this] { SelectAll(); });
  impl_->cursor.SelectAll();
  impl_->ScheduleFrame();
}

TextStyle LogView::StyleAt(qint64 offset) const {
  const LogStore& store = impl_->Store();
  const LogPos pos = store.PosOfTextOffset(offset);
  return store.Style(pos < store.Size() ? store.StyleAt(pos) : impl_->cursor.InsertStyle());
}

QRect LogView::CharacterRect(qint64 offset) const {
  Impl& d = *impl_;
  const LogStore& store = d.Store();
  const LogPos pos = store.PosOfTextOffset(offset);
  if (pos >= store.Size()) return {};
  const LogPos row = store.RowOf(pos);
  if (row < d.TopRow()) return {};
  QRect rect;
  d.ForEachShownRow(true, [&](LogPos r, LogPos start, LogPos, int y, const RowBox& box) {
    if (r < row) return true;
    const qreal x = d.XOf(start, pos);
    const qreal right = d.XOf(start, store.NextBoundary(pos));
    rect = QRect(QPoint(static_cast<int>(std::floor(x)), y),
                 QPoint(static_cast<int>(std::ceil(right)) - 1, y + box.Height() - 1));
    return false;
  });
  return rect;
}

void LogView::Copy() {
  if (!impl_->cursor.HasSelection() || impl_->Holding()) return;
  // The exact bytes go along, so that pasting into the log keeps bytes that
  // are no GBK character.
  std::string gbk;
  gbk.reserve(static_cast<std::size_t>(SelectedTextSize()));
  WriteSelectedText(
      [&](std::string_view piece) {
        gbk.append(piece);
        return true;
      },
      QStringLiteral("正在复制……"));
  QGuiApplication::clipboard()->setMimeData(new GbkMimeData(std::move(gbk)));
}

void LogView::Cut() {
  if (!impl_->cursor.HasSelection() || impl_->Holding()) return;
  Copy();
  impl_->UserEdited(impl_->cursor.ReplaceSelection({}));
}

void LogView::Paste() {
  if (impl_->Holding()) return;
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  if (!mime) return;
  std::string gbk;
  if (mime->hasFormat(QLatin1String(kGbkMimeType))) {
    const QByteArray bytes = mime->data(QLatin1String(kGbkMimeType));
    gbk.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  } else if (mime->hasText()) {
    gbk = ToGbk(mime->text());
  } else {
    return;
  }
  impl_->UserEdited(impl_->cursor.ReplaceSelection(LogStore::ToStored(gbk)));
}

void LogView::paintEvent(QPaintEvent* event) {
  Impl& d = *impl_;
  const LogStore& store = d.Store();
  LogWidths& widths = d.layout.Widths();
  QPainter painter(viewport());
  const QPalette& pal = palette();
  painter.fillRect(event->rect(), pal.color(QPalette::Base));

  const bool show_selection = hasFocus() && d.cursor.HasSelection();
  const LogPos sel_from = show_selection ? d.cursor.SelectionFrom() : -1;
  const LogPos sel_to = show_selection ? d.cursor.SelectionTo() : -1;
  const QColor text_colour = pal.color(QPalette::Text);
  const QColor highlight = pal.color(QPalette::Highlight);
  const QColor highlighted_text = pal.color(QPalette::HighlightedText);
  const LogPos caret = d.cursor.Caret();
  const LogPos caret_row = d.cursor.CaretRow();
  QRect caret_rect;

  std::vector<quint32> glyphs;
  std::vector<QPointF> positions;
  std::vector<std::pair<QString, QPointF>> fallbacks;
  d.ForEachShownRow(false, [&](LogPos row, LogPos start, LogPos end, int y, const RowBox& box) {
    const bool caret_here = row == caret_row;
    if (caret_here) caret_rect = QRect(kMargin, y, 1, box.Height());
    if (y + box.Height() <= event->rect().top() || y > event->rect().bottom()) {
      if (caret_here) caret_rect.moveLeft(static_cast<int>(std::floor(d.XOf(start, std::min(caret, end)))));
      return true;
    }
    const int baseline = y + box.top;
    // Segments of one style and one selection state are drawn together.
    GlyphCache::Look* seg_look = nullptr;
    bool seg_selected = false;
    std::int64_t seg_x = 0;
    std::int64_t x = 0;
    auto flush = [&]() {
      if (!seg_look) return;
      if (seg_selected && x > seg_x) {
        painter.fillRect(QRectF(kMargin + ToPixels(seg_x), y, ToPixels(x - seg_x), box.Height()), highlight);
      }
      painter.setPen(seg_selected ? highlighted_text : seg_look->colour == kNoFill ? text_colour : ToQColor(seg_look->colour));
      if (!glyphs.empty()) {
        QGlyphRun run;
        run.setRawFont(seg_look->raw);
        run.setGlyphIndexes(QList<quint32>(glyphs.begin(), glyphs.end()));
        run.setPositions(QList<QPointF>(positions.begin(), positions.end()));
        run.setUnderline(seg_look->font.underline());
        run.setStrikeOut(seg_look->font.strikeOut());
        // Underline and strike-out are drawn from the run's origin, so the
        // glyphs are placed relative to the segment's start.
        painter.drawGlyphRun(QPointF(kMargin + ToPixels(seg_x), baseline - seg_look->raise), run);
      }
      if (!fallbacks.empty()) {
        painter.setFont(seg_look->font);
        for (const auto& [text, at] : fallbacks) painter.drawText(at, text);
      }
      glyphs.clear();
      positions.clear();
      fallbacks.clear();
      seg_look = nullptr;
    };
    store.ForEachChar(start, end, [&](LogPos pos, int length, unsigned char lead, unsigned char trail, StyleId style) {
      if (pos == caret && caret_here) caret_rect.moveLeft(static_cast<int>(kMargin + ToPixels(x)));
      const bool selected = pos >= sel_from && pos < sel_to;
      GlyphCache::Look& look = d.glyphs.LookOf(style);
      if (&look != seg_look || selected != seg_selected) {
        flush();
        seg_look = &look;
        seg_selected = selected;
        seg_x = x;
      }
      if (lead == '\n') {
        // A selected line break shows as a blank cell.
        if (selected) painter.fillRect(QRectF(kMargin + ToPixels(x), y, look.cell, box.Height()), highlight);
        return true;
      }
      if (!GlyphCache::IsControl(lead)) {
        const quint32 glyph = d.glyphs.GlyphOf(look, lead, trail, length);
        if (glyph != 0) {
          glyphs.push_back(glyph);
          positions.push_back(QPointF(ToPixels(x - seg_x), 0));
        } else {
          const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
          fallbacks.emplace_back(FromGbk(std::string_view(bytes, static_cast<std::size_t>(length))),
                                 QPointF(kMargin + ToPixels(x), baseline - look.raise));
        }
      }
      x += widths.Of(style, length, lead, trail);
      return true;
    });
    flush();
    // At the end of the text, or at the end of a wrapped row.
    if (caret_here && caret >= end && (end == store.Size() || caret == end)) {
      caret_rect.moveLeft(static_cast<int>(kMargin + ToPixels(x)));
    }
    return true;
  });

  if (hasFocus() && !caret_rect.isNull()) {
    if (!d.preedit.isEmpty()) {
      const GlyphCache::Look& look = d.glyphs.LookOf(d.cursor.InsertStyle());
      painter.setFont(look.font);
      const QRectF box(caret_rect.left(), caret_rect.top(), look.metrics.horizontalAdvance(d.preedit),
                       caret_rect.height());
      painter.fillRect(box, pal.color(QPalette::Base));
      QFont underlined = look.font;
      underlined.setUnderline(true);
      painter.setFont(underlined);
      painter.setPen(text_colour);
      painter.drawText(box, Qt::AlignLeft | Qt::AlignBottom, d.preedit);
    } else if (d.caret_shown && !d.cursor.HasSelection()) {
      painter.fillRect(caret_rect, text_colour);
    }
  }
}

void LogView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  Impl& d = *impl_;
  const LogUnits width = d.AvailableWidth() * kUnitsPerPixel;
  if (width != d.layout.Width()) {
    d.layout.SetWidth(width);
    d.Touched();
  }
  if (d.at_end) d.SetTop(d.EndTopRow());
  d.SyncScrollBar();
  d.ScheduleFrame();
}

void LogView::scrollContentsBy(int, int) {
  Impl& d = *impl_;
  if (d.syncing_scroll_bar) return;
  QScrollBar* bar = verticalScrollBar();
  d.SetTop(bar->value());
  d.at_end = bar->value() == bar->maximum();
  d.ScheduleFrame();
}

void LogView::mousePressEvent(QMouseEvent* event) {
  Impl& d = *impl_;
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  const auto [pos, at_row_end] = d.PosAt(event->position().toPoint());
  d.cursor.Press(pos, at_row_end, (event->modifiers() & Qt::ShiftModifier) != 0);
  d.CaretChanged();
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
  Impl& d = *impl_;
  if (!d.cursor.Selecting() || !(event->buttons() & Qt::LeftButton)) return;
  QPoint point = event->position().toPoint();
  // Dragging past the top or bottom scrolls a row at a time.
  QScrollBar* bar = verticalScrollBar();
  if (point.y() < 0) {
    bar->setValue(bar->value() - 1);
    point.setY(0);
  } else if (point.y() >= viewport()->height()) {
    bar->setValue(bar->value() + 1);
    point.setY(viewport()->height() - 1);
  }
  const auto [pos, at_row_end] = d.PosAt(point);
  d.cursor.DragTo(pos, at_row_end);
  d.RestartBlink();
  d.ScheduleFrame();
}

void LogView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mouseReleaseEvent(event);
    return;
  }
  impl_->cursor.Release();
  emit leftButtonReleased();
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
  Impl& d = *impl_;
  if (event->button() != Qt::LeftButton) return;
  d.cursor.DoubleClick(d.PosAt(event->position().toPoint()).first);
  d.RestartBlink();
  d.ScheduleFrame();
}

void LogView::keyPressEvent(QKeyEvent* event) {
  Impl& d = *impl_;
  if (event == QKeySequence::SelectAll) {
    SelectAll();
    return;
  }
  if (event == QKeySequence::Copy) {
    Copy();
    return;
  }
  if (event == QKeySequence::Cut) {
    Cut();
    return;
  }
  if (event == QKeySequence::Paste) {
    Paste();
    return;
  }

  using Move = LogCursor::Move;
  struct Binding {
    QKeySequence::StandardKey key;
    Move move;
    bool extend;
  };
  static const Binding kBindings[] = {
      {QKeySequence::MoveToPreviousChar, Move::kLeft, false},
      {QKeySequence::MoveToNextChar, Move::kRight, false},
      {QKeySequence::MoveToPreviousWord, Move::kWordLeft, false},
      {QKeySequence::MoveToNextWord, Move::kWordRight, false},
      {QKeySequence::MoveToPreviousLine, Move::kUp, false},
      {QKeySequence::MoveToNextLine, Move::kDown, false},
      {QKeySequence::MoveToPreviousPage, Move::kPageUp, false},
      {QKeySequence::MoveToNextPage, Move::kPageDown, false},
      {QKeySequence::MoveToStartOfLine, Move::kHome, false},
      {QKeySequence::MoveToEndOfLine, Move::kEnd, false},
      {QKeySequence::MoveToStartOfDocument, Move::kTop, false},
      {QKeySequence::MoveToEndOfDocument, Move::kBottom, false},
      {QKeySequence::SelectPreviousChar, Move::kLeft, true},
      {QKeySequence::SelectNextChar, Move::kRight, true},
      {QKeySequence::SelectPreviousWord, Move::kWordLeft, true},
      {QKeySequence::SelectNextWord, Move::kWordRight, true},
      {QKeySequence::SelectPreviousLine, Move::kUp, true},
      {QKeySequence::SelectNextLine, Move::kDown, true},
      {QKeySequence::SelectPreviousPage, Move::kPageUp, true},
      {QKeySequence::SelectNextPage, Move::kPageDown, true},
      {QKeySequence::SelectStartOfLine, Move::kHome, true},
      {QKeySequence::SelectEndOfLine, Move::kEnd, true},
      {QKeySequence::SelectStartOfDocument, Move::kTop, true},
      {QKeySequence::SelectEndOfDocument, Move::kBottom, true},
  };
  for (const Binding& binding : kBindings) {
    if (event != binding.key) continue;
    LogPos page = 1;
    if (binding.move == Move::kPageUp || binding.move == Move::kPageDown) {
      // A page is the rows of the caret's height that fit, less one; the
      // view scrolls by it too.
      const LogStore& store = d.Store();
      const LogPos row_start = store.RowStart(d.cursor.CaretRow());
      page = std::max(1, d.ViewportHeight() / std::max(1, d.RowHeight(row_start, store.RowEnd(row_start))) - 1);
      const LogPos step = binding.move == Move::kPageUp ? -page : page;
      d.SetTop(std::clamp<LogPos>(d.TopRow() + step, 0, d.EndTopRow()));
      d.SyncScrollBar();
    }
    d.cursor.MoveBy(binding.move, binding.extend, page);
    d.CaretChanged();
    return;
  }

  switch (event->key()) {
    case Qt::Key_Backspace:
      d.UserEdited(d.cursor.DeleteChar(true));
      return;
    case Qt::Key_Delete:
      d.UserEdited(d.cursor.DeleteChar(false));
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      d.UserEdited(d.cursor.ReplaceSelection("\n"));
      return;
    default:
      break;
  }
  const QString text = event->text();
  if (!text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
      std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; })) {
    d.UserEdited(d.cursor.ReplaceSelection(ToGbk(text)));
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void LogView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  impl_->RestartBlink();
  impl_->ScheduleFrame();
}

void LogView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  impl_->blink_timer.stop();
  impl_->ScheduleFrame();
}

void LogView::inputMethodEvent(QInputMethodEvent* event) {
  Impl& d = *impl_;
  const bool replaces = event->replacementLength() > 0;
  // The input method takes back characters before the caret.
  if (replaces && event->replacementStart() < 0) d.cursor.SelectCharsBefore(-event->replacementStart());
  if (!event->commitString().isEmpty() || (replaces && d.cursor.HasSelection())) {
    d.UserEdited(d.cursor.ReplaceSelection(LogStore::ToStored(ToGbk(event->commitString()))));
  }
  d.preedit = event->preeditString();
  event->accept();
  d.ScheduleFrame();
}

QVariant LogView::inputMethodQuery(Qt::InputMethodQuery query) const {
  Impl& d = *impl_;
  const LogStore& store = d.Store();
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImCursorRectangle:
      return QRect(d.CaretRect()).translated(viewport()->pos());
    case Qt::ImFont:
      return d.glyphs.LookOf(d.cursor.InsertStyle()).font;
    case Qt::ImSurroundingText:
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition: {
      const LogPos start = store.RowStart(d.cursor.CaretRow());
      LogPos end = store.RowEnd(start);
      if (end > start && store.ByteAt(end - 1) == '\n') --end;
      if (query == Qt::ImSurroundingText) return FromGbk(store.Text(start, end));
      const LogPos at = query == Qt::ImCursorPosition ? d.cursor.Caret() : std::clamp(d.cursor.Anchor(), start, end);
      return static_cast<int>(FromGbk(store.Text(start, std::min(at, end))).size());
    }
    case Qt::ImCurrentSelection: {
      const LogPos from = d.cursor.SelectionFrom();
      return FromGbk(store.Text(from, std::min(d.cursor.SelectionTo(), from + kImeSelectionLimit)));
    }
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
  Impl& d = *impl_;
  QMenu menu(this);
  const bool selected = d.cursor.HasSelection();
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  const bool can_paste = mime && (mime->hasText() || mime->hasFormat(QLatin1String(kGbkMimeType)));
  menu.addAction(QStringLiteral(u"剪切(&T)"), this, &LogView::Cut)->setEnabled(selected);
  menu.addAction(QStringLiteral(u"复制(&C)"), this, &LogView::Copy)->setEnabled(selected);
  menu.addAction(QStringLiteral(u"粘贴(&P)"), this, &LogView::Paste)->setEnabled(can_paste);
  menu.addSeparator();
  menu.addAction(QStringLiteral(u"全选(&A)"), this, &LogView::SelectAll)->setEnabled(d.Store().Size() > 0);
  menu.exec(event->globalPos());
}

void LogView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) viewport()->update();
}

}  // namespace quorvel
