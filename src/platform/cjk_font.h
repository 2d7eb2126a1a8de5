#pragma once

// The program's fonts for Chinese text: one monospace CJK face whose CJK
// glyphs are exactly two ASCII cells wide, so that GBK columns (two bytes per
// Chinese character) and hexadecimal byte groups line up, and "宋体" with
// the stand-ins used where it is missing.

#include <QFont>
#include <QString>

namespace quorvel {

// "Noto Sans Mono CJK SC", installed with the program's package.
QString CjkMonoFamily();

// The monospace CJK face; a typewriter face of the system where it is missing.
QFont CjkMonoFont();

// "宋体" at a pixel height, then "SimSun", then the monospace CJK face.
QFont SongTiFont(int pixels);

// Whether `family` names 宋体 or 新宋体 in Chinese or English, in any ASCII case.
bool IsSongTi(const QString& family);

}  // namespace quorvel
