#pragma once

// How the desktop knows the program: the application id that names its
// desktop entry, AppStream metadata and icon, and the icon itself.

#include <QIcon>
#include <QString>

namespace quorvel {

// The reverse-DNS application id: "io.github.quorvel.Quorvel".
QString ApplicationId();

// The program's icon, one PNG per size rendered from the SVG, read from the
// resources built into the program so that a build that is not installed
// shows it too. Null when the resources are missing.
QIcon ProgramIcon();

}  // namespace quorvel
