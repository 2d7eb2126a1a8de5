#pragma once

// The send box's text on the clipboard and in drags. A copy goes as the
// program's own type "application/x-quorvel-gbk", its exact GBK bytes, and
// as text/plain for other programs, made from those bytes only when one
// asks. A paste or a drop takes the GBK type's bytes exactly when it is
// there, and else text/plain, read as UTF-8.

#include <QByteArray>
#include <QMimeData>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "engine/gbk_text_buffer.h"

namespace quorvel {

// The clipboard's copy of text from the box. A copy for the system's
// selection may be read from the box only when another program asks for it.
class GbkMimeData : public QMimeData {
 public:
  explicit GbkMimeData(std::string gbk) : gbk_(std::move(gbk)), read_(true) {}
  explicit GbkMimeData(std::function<std::string()> later) : later_(std::move(later)) {}

  QStringList formats() const override;

 protected:
  QVariant retrieveData(const QString& type, QMetaType preferred) const override;

 private:
  const std::string& Gbk() const;

  mutable std::string gbk_;
  mutable bool read_ = false;
  std::function<std::string()> later_;
};

// What pasting or dropping a clipboard's data brings: the bytes of the GBK
// type, exactly, or else those of text/plain, UTF-8.
struct PastedText {
  QByteArray bytes;
  bool gbk = false;
};

// Nothing when `mime` is null or carries no text.
std::optional<PastedText> PastedOf(const QMimeData* mime);
// The pasted text as GBK: text/plain converted a megabyte at a time.
GbkTextBuffer GbkOf(const PastedText& pasted);
bool CarriesText(const QMimeData* mime);

}  // namespace quorvel
