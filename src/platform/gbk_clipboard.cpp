/*
 * Puts GBK text on the clipboard and reads pastes back: GbkMimeData offers the GBK bytes and
 * text/plain made from them, taking the bytes from a deferred source at most once; PastedOf
 * prefers the GBK type over text/plain, and GbkOf turns either into a GbkTextBuffer.
 */
#include "platform/gbk_clipboard.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <string_view>

#include "platform/gbk_codec.h"

namespace quorvel {
namespace {

constexpr char kPlainMimeType[] = "text/plain";

}  // namespace

QStringList GbkMimeData::formats() const { return {QLatin1String(kPlainMimeType), QLatin1String(kGbkMimeType)}; }

QVariant GbkMimeData::retrieveData(const QString& type, QMetaType preferred) const {
  if (type == QLatin1String(kGbkMimeType)) {
    const std::string& gbk = Gbk();
    return QByteArray(gbk.data(), static_cast<qsizetype>(gbk.size()));
  }
  if (type == QLatin1String(kPlainMimeType)) {
    QString text = FromGbk(Gbk());
    // Example: with kCrLfAsLf, "A\r\nB" is offered as "A\nB", while the GBK type keeps the CR LF.
    if (breaks_ == PlainBreaks::kCrLfAsLf) text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A reader asking for bytes gets the text as UTF-8.
    if (preferred.id() == QMetaType::QByteArray) return text.toUtf8();
    return text;
  }
  return {};
}

const std::string& GbkMimeData::Gbk() const {
  // read_ starts true when the bytes come with the constructor, so later_ is called only for the
  // deferred form, and only once.
  if (!read_) {
    gbk_ = later_();
    read_ = true;
  }
  return gbk_;
}

std::optional<PastedText> PastedOf(const QMimeData* mime) {
  if (mime == nullptr) return std::nullopt;
  if (mime->hasFormat(QLatin1String(kGbkMimeType))) return PastedText{mime->data(QLatin1String(kGbkMimeType)), true};
  if (mime->hasText()) return PastedText{mime->data(QLatin1String(kPlainMimeType)), false};
  return std::nullopt;
}

GbkTextBuffer GbkOf(const PastedText& pasted) {
  if (pasted.gbk) {
    return GbkTextBuffer(std::string_view(pasted.bytes.constData(), static_cast<std::size_t>(pasted.bytes.size())));
  }
  GbkTextBuffer text;
  Utf8ToGbkPieces(pasted.bytes, [&](std::string_view piece) { text.Append(piece); });
  return text;
}

bool CarriesText(const QMimeData* mime) {
  return mime != nullptr && (mime->hasFormat(QLatin1String(kGbkMimeType)) || mime->hasText());
}

}  // namespace quorvel
