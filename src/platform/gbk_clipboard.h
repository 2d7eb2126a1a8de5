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

// The program's clipboard type for the exact GBK bytes of a copy, from the
// send box or the log.
inline constexpr char kGbkMimeType[] = "application/x-quorvel-gbk";

// The clipboard's copy of GBK text. A copy for the system's selection may be
// read from its source only when another program asks for it.
class GbkMimeData : public QMimeData {
 public:
  // How text/plain gives line breaks: as the text has them, or each CR LF
  // as "\n" (the log's lines end in CR LF).
  enum class PlainBreaks { kAsIs, kCrLfAsLf };

  explicit GbkMimeData(std::string gbk, PlainBreaks breaks = PlainBreaks::kAsIs)
      : gbk_(std::move(gbk)), read_(true), breaks_(breaks) {}
  explicit GbkMimeData(std::function<std::string()> later) : later_(std::move(later)) {}

  QStringList formats() const override;

 protected:
  QVariant retrieveData(const QString& type, QMetaType preferred) const override;

 private:
  const std::string& Gbk() const;

  mutable std::string gbk_;
  mutable bool read_ = false;
  PlainBreaks breaks_ = PlainBreaks::kAsIs;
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
