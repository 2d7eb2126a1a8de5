// The program's icon from its resources and the application id that the
// desktop entry, the metadata and the icon files are named after.

#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QtTest>

#include "app/program_identity.h"

class TestProgramIdentity : public QObject {
  Q_OBJECT

 private slots:
  void iconHasEveryRenderedSize() {
    const QIcon icon = quorvel::ProgramIcon();
    QVERIFY(!icon.isNull());
    const QList<QSize> expected{{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
    QList<QSize> sizes = icon.availableSizes();
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    QCOMPARE(sizes, expected);
  }

  // Each size is a picture, not a blank: the tile's corner stays transparent
  // and its middle is drawn.
  void iconSizesArePictures_data() {
    QTest::addColumn<int>("size");
    for (int size : {16, 32, 48, 64, 128, 256}) QTest::addRow("%d px", size) << size;
  }
  void iconSizesArePictures() {
    QFETCH(int, size);
    const QImage image = quorvel::ProgramIcon().pixmap(QSize(size, size)).toImage();
    QCOMPARE(image.size(), QSize(size, size));
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(image.pixelColor(size / 2, size / 2).alpha(), 255);
  }

  // The id in the program names the files a desktop looks up.
  void applicationIdNamesTheDataFiles_data() {
    QTest::addColumn<QString>("suffix");
    QTest::addRow("desktop entry") << QStringLiteral(".desktop");
    QTest::addRow("metadata") << QStringLiteral(".metainfo.xml");
    QTest::addRow("icon") << QStringLiteral(".svg");
  }
  void applicationIdNamesTheDataFiles() {
    QFETCH(QString, suffix);
    const QString path = QStringLiteral(QUORVEL_DATA_DIR "/") + quorvel::ApplicationId() + suffix;
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));
  }
};

QTEST_MAIN(TestProgramIdentity)
#include "tst_program_identity.moc"
