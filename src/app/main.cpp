#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/main_window.h"
#include "app/program_identity.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  // Both windows, and the desktop's task switcher, show the program's icon;
  // Wayland compositors find the desktop entry (and so the icon) by this name.
  QApplication::setWindowIcon(quorvel::ProgramIcon());
  QGuiApplication::setDesktopFileName(quorvel::ApplicationId());
  // The file dialog and the message box buttons speak the program's language.
  QTranslator qt_texts;
  if (qt_texts.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&qt_texts);
  }
  quorvel::MainWindow window;
  window.show();
  return application.exec();
}
