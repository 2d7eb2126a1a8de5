#include "log/log_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/gbk_codec.h"

namespace quorvel {
namespace {

constexpr char kGbkMimeType[] = "application/x-quorvel-gbk";

// The clipboard's copy of a selection: its GBK bytes, kept once.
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

void SetClipboardGbk(std::string gbk) { QGuiApplication::clipboard()->setMimeData(new GbkMimeData(std::move(gbk))); }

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
  return mime && (mime->hasText() || mime->hasFormat(QLatin1String(kGbkMimeType)));
}

}  // namespace quorvel
