#include "app/program_identity.h"

#include <QDirIterator>

namespace quorvel {

QString ApplicationId() { return QStringLiteral(QUORVEL_APP_ID); }

QIcon ProgramIcon() {
  // One folder per size, as in the icon theme: :/icons/<size>/<id>.png.
  QIcon icon;
  QDirIterator pngs(QStringLiteral(":/icons"), {ApplicationId() + QStringLiteral(".png")}, QDir::Files,
                    QDirIterator::Subdirectories);
  while (pngs.hasNext()) icon.addFile(pngs.next());
  return icon;
}

}  // namespace quorvel
