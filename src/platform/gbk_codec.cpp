#include "platform/gbk_codec.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quorvel {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

constexpr qsizetype kPieceBytes = 1 << 20;  // of UTF-8 converted at a time
constexpr unsigned char kFirstLead = 0x81;

// ICU's "GBK" converter is code page 936 as Windows has it.
QStringDecoder& Decoder() {
  static thread_local QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
  return decoder;
}

QStringEncoder& Encoder() {
  static thread_local QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
  return encoder;
}

// Encodes character by character, so that one that GBK lacks becomes "?"
// instead of whatever substitution the converter prefers.
void AppendGbkByCharacter(std::string& out, QStringView text) {
  QStringEncoder& encoder = Encoder();
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
    const QStringView ch = text.mid(i, len);
    if (len == 1 && ch.at(0).unicode() < 0x80) {
      out.push_back(static_cast<char>(ch.at(0).unicode()));
    } else {
      const QByteArray bytes = encoder.encode(ch);
      if (encoder.hasError() || bytes.isEmpty() || (bytes.size() == 1 && bytes.at(0) == 0x1A)) {
        // resetState() keeps the error flag, which would turn every later
        // character into "?"; only a new encoder starts clean.
        encoder = QStringEncoder("GBK", QStringConverter::Flag::Stateless);
        out.push_back('?');
      } else {
        out.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
      }
    }
    i += len;
  }
}

bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

bool IsAscii(QByteArrayView bytes) {
  const char* p = bytes.data();
  const qsizetype n = bytes.size();
  qsizetype i = 0;
  std::uint64_t seen = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p + i, sizeof word);
    seen |= word;
  }
  for (; i < n; ++i) seen |= static_cast<unsigned char>(p[i]);
  return (seen & 0x8080808080808080ULL) == 0;
}

// What each well-formed pair of code page 936 decodes to, by lead byte and
// second byte; a row decodes in one call.
std::vector<char16_t> DecodeAllPairs() {
  std::vector<char16_t> pairs(static_cast<std::size_t>(0xFF - kFirstLead) * 256, kReplacement);
  std::string row;
  std::vector<int> trails;
  for (int lead = kFirstLead; lead <= 0xFE; ++lead) {
    row.clear();
    trails.clear();
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (!IsGbkPair(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail))) continue;
      row += static_cast<char>(lead);
      row += static_cast<char>(trail);
      trails.push_back(trail);
    }
    const std::size_t base = static_cast<std::size_t>(lead - kFirstLead) * 256;
    const QString decoded = FromGbk(row);
    if (decoded.size() == static_cast<qsizetype>(trails.size())) {
      for (std::size_t k = 0; k < trails.size(); ++k) pairs[base + trails[k]] = decoded[static_cast<qsizetype>(k)].unicode();
      continue;
    }
    for (std::size_t k = 0; k < trails.size(); ++k) {
      const QString one = FromGbk(std::string_view(row).substr(2 * k, 2));
      if (one.size() == 1) pairs[base + trails[k]] = one[0].unicode();
    }
  }
  return pairs;
}

}  // namespace

bool IsGbkPair(unsigned char lead, unsigned char trail) {
  return lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}

QString FromGbk(std::string_view gbk) {
  QString out;
  out.reserve(static_cast<qsizetype>(gbk.size()));
  std::size_t run_start = 0;  // start of a run of well-formed characters
  auto flush = [&](std::size_t end) {
    if (end > run_start) {
      out += Decoder().decode(QByteArrayView(gbk.data() + run_start, static_cast<qsizetype>(end - run_start)));
    }
  };
  std::size_t pos = 0;
  while (pos < gbk.size()) {
    const auto byte = static_cast<unsigned char>(gbk[pos]);
    if (byte < 0x80) {
      ++pos;
    } else if (pos + 1 < gbk.size() && IsGbkPair(byte, static_cast<unsigned char>(gbk[pos + 1]))) {
      pos += 2;
    } else {
      flush(pos);
      out += QChar(kReplacement);
      ++pos;
      run_start = pos;
    }
  }
  flush(pos);
  return out;
}

std::string ToGbk(const QString& text) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()) * 2);
  AppendGbk(out, text);
  return out;
}

void AppendGbk(std::string& out, QStringView text) {
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n;) {
    // ASCII goes over as it is.
    while (i < n && text[i].unicode() < 0x80) out.push_back(static_cast<char>(text[i++].unicode()));
    if (i == n) break;
    // A run of other characters goes through the converter at once. It
    // takes the unit after a high surrogate along, whatever it is, as the
    // reading by characters does.
    qsizetype end = i;
    while (end < n && (text[end].unicode() >= 0x80 || (end > i && text[end - 1].isHighSurrogate()))) ++end;
    const QStringView run = text.sliced(i, end - i);
    QStringEncoder& encoder = Encoder();
    const QByteArray bytes = encoder.encode(run);
    // Characters GBK holds as two bytes each are the common case. Anything
    // else (a character GBK lacks, which the converter marks with 1A or
    // drops, or the euro sign's one byte) is done by characters.
    if (!encoder.hasError() && bytes.size() == 2 * run.size()) {
      out.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    } else {
      encoder = QStringEncoder("GBK", QStringConverter::Flag::Stateless);
      AppendGbkByCharacter(out, run);
    }
    i = end;
  }
}

void Utf8ToGbkPieces(QByteArrayView utf8, const std::function<void(std::string_view)>& on_piece) {
  std::string gbk;
  for (qsizetype pos = 0; pos < utf8.size();) {
    qsizetype end = std::min(utf8.size(), pos + kPieceBytes);
    // A slice ends before a character, not inside one: a byte 10xxxxxx
    // continues the character before it, which is at most 4 bytes long.
    for (int back = 0; back < 3 && end < utf8.size() && end > pos + 1 && IsContinuationByte(utf8[end]); ++back) --end;
    const QByteArrayView slice = utf8.sliced(pos, end - pos);
    if (IsAscii(slice)) {
      on_piece(std::string_view(slice.data(), static_cast<std::size_t>(slice.size())));
    } else {
      gbk.clear();
      if (pos == 0) {
        AppendGbk(gbk, QString::fromUtf8(slice));
      } else {
        // fromUtf8 drops a byte order mark at the start, which only the
        // whole text's start has.
        QStringDecoder decoder(QStringConverter::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        AppendGbk(gbk, QString(decoder.decode(slice)));
      }
      on_piece(gbk);
    }
    pos = end;
  }
}

QChar FromGbkChar(std::string_view gbk_char) {
  if (gbk_char.size() == 1) {
    const auto byte = static_cast<unsigned char>(gbk_char[0]);
    return byte < 0x80 ? QChar(byte) : QChar(kReplacement);
  }
  if (gbk_char.size() != 2) return QChar(kReplacement);
  const auto lead = static_cast<unsigned char>(gbk_char[0]);
  const auto trail = static_cast<unsigned char>(gbk_char[1]);
  if (!IsGbkPair(lead, trail)) return QChar(kReplacement);
  static const std::vector<char16_t> pairs = DecodeAllPairs();
  return QChar(pairs[static_cast<std::size_t>(lead - kFirstLead) * 256 + trail]);
}

std::string ToGbkLines(const QString& text) {
  QString lines = text;
  // A CR LF already there is one line break, not two.
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return ToGbk(lines);
}

QString FromGbkLines(std::string_view gbk) {
  QString text = FromGbk(gbk);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

}  // namespace quorvel
