/*
 * Moves log text between the clipboard and GBK bytes. A copy goes up as GbkMimeData holding the
 * bytes. A read takes the kGbkMimeType bytes as they are when present, and otherwise converts the
 * clipboard's plain text with ToGbk.
 */
#include "log/log_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/gbk_clipboard.h"
#include "platform/gbk_codec.h"

namespace quorvel {

void SetClipboardGbk(std::string gbk) {
  QGuiApplication::clipboard()->setMimeData(new GbkMimeData(std::move(gbk), GbkMimeData::PlainBreaks::kCrLfAsLf));
}

std::optional<std::string> ClipboardGbk() {
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  if (!mime) return std::nullopt;
  if (mime->hasFormat(QLatin1String(kGbkMimeType))) {
    const QByteArray bytes = mime->data(QLatin1String(kGbkMimeType));
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  if (mime->hasText()) return ToGbk(mime->text());
  return std::nullopt;
}

bool ClipboardHasText() {
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  // Checks the same two sources, in the same way, as ClipboardGbk, so true here means ClipboardGbk
  // returns a value.
  return mime && (mime->hasText() || mime->hasFormat(QLatin1String(kGbkMimeType)));
}

}  // namespace quorvel
