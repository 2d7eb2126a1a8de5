#pragma once

// The one place where the program's GBK byte strings meet Qt's UTF-16
// strings. Everything below the widgets works on GBK bytes; widgets convert
// here when they read or write a control.

#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringView>
#include <functional>
#include <string>
#include <string_view>

namespace quorvel {

// GBK bytes to text. A byte sequence that is no GBK character becomes the
// replacement character U+FFFD, one per byte, so nothing is silently merged.
QString FromGbk(std::string_view gbk);

// Text to GBK bytes. A character that GBK cannot hold becomes "?", the way
// the system code page of the original platform writes it.
std::string ToGbk(const QString& text);
// The same, appended to `out`.
void AppendGbk(std::string& out, QStringView text);

// UTF-8 text (a clipboard's text/plain) to GBK, a piece at a time, so that a
// long text is never held whole as a QString: `on_piece` gets the GBK bytes
// of consecutive slices of about a megabyte, cut between characters. The
// pieces together are ToGbk(QString::fromUtf8(utf8)); a byte sequence that
// is no UTF-8 becomes "?" per replacement character the decoder gives.
void Utf8ToGbkPieces(QByteArrayView utf8, const std::function<void(std::string_view)>& on_piece);

// One GBK character (one or two bytes, as CharLengthAt reads it) as the one
// character it shows: U+FFFD for bytes that are no GBK character.
// "\xCB\xCE" -> u'宋'; "A" -> u'A'; "\xB0\x30" -> U+FFFD
QChar FromGbkChar(std::string_view gbk_char);

// A multi-line box's text as GBK with CR LF line breaks, the form the cores
// read lists in: each LF (a text box's line break) or CR LF becomes one CR LF;
// a lone CR stays. "A\nB" -> "A\r\nB"
std::string ToGbkLines(const QString& text);

// GBK text with CR LF line breaks as a multi-line box's text, each CR LF one
// LF; a lone CR or LF stays. "A\r\nB" -> "A\nB"
QString FromGbkLines(std::string_view gbk);

// True when the two bytes form a character of code page 936.
bool IsGbkPair(unsigned char lead, unsigned char trail);

}  // namespace quorvel
