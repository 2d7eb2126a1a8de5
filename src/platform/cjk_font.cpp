/*
 * Builds the program's Chinese fonts from fixed family names: a monospace CJK face, a SongTi face
 * at a pixel size with fallbacks, and a check of a family name against the SongTi names.
 */
#include "platform/cjk_font.h"

#include <QStringList>
#include <algorithm>
#include <iterator>

namespace quorvel {

QString CjkMonoFamily() { return QStringLiteral("Noto Sans Mono CJK SC"); }

QFont CjkMonoFont() {
  QFont font(CjkMonoFamily());
  font.setStyleHint(QFont::TypeWriter);
  return font;
}

QFont SongTiFont(int pixels) {
  QFont font;
  // Families are tried in list order, so the monospace face is used only when neither SongTi name
  // is installed.
  font.setFamilies(QStringList{QStringLiteral("宋体"), QStringLiteral("SimSun"), CjkMonoFamily()});
  font.setPixelSize(pixels);
  return font;
}

bool IsSongTi(const QString& family) {
  static const QString kNames[] = {QStringLiteral(u"宋体"), QStringLiteral(u"新宋体"), QStringLiteral("SimSun"),
                                   QStringLiteral("NSimSun")};
  // Compares case-insensitively, so "simsun" or "NSIMSUN" match, while the Chinese names match
  // only as written.
  return std::any_of(std::begin(kNames), std::end(kNames),
                     [&](const QString& name) { return family.compare(name, Qt::CaseInsensitive) == 0; });
}

}  // namespace quorvel
