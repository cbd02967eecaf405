/*
 * Checks that the window's first frame stays inside the available area of a single scaled
 * offscreen screen. main describes the screen in a temporary file and sets the platform and scale
 * in the environment before building the QApplication, which reads them when it is constructed.
 * initTestCase confirms the resulting logical size and loads the root once. Each data row then
 * prepares that same window with another requested size.
 */
#include "TestApp.h"
#include "common/utils/WindowManager.h"

#include <QApplication>
#include <QFile>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(TarvioPlugin)

// The first frame of the window on a 1920 x 1080 screen at scale 2: 960 x 540 logical
// pixels, less than the window's 800 px height.
class WindowScaleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void firstFrameFitsTheScreen_data();
    void firstFrameFitsTheScreen();

private:
    TestApp::Root m_root;
};

void WindowScaleTest::initTestCase() {
    QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(960, 540));
    m_root = TestApp::loadRoot();
    QVERIFY(m_root.window);
}

void WindowScaleTest::firstFrameFitsTheScreen_data() {
    QTest::addColumn<QSize>("asked");
    // The rows cover three cases. 480 x 800 is taller than 540. 3000 x 2000 is too large in both
    // directions. 400 x 300 is the only one that fits, so it must also be kept exactly.
    QTest::newRow("the window's own size") << QSize(480, 800);
    QTest::newRow("larger than the screen") << QSize(3000, 2000);
    QTest::newRow("small enough") << QSize(400, 300);
}

void WindowScaleTest::firstFrameFitsTheScreen() {
    QFETCH(QSize, asked);
    TestApp::await(WindowManager::prepare(m_root.window, asked, QStringLiteral("tarvio")));
    QTRY_VERIFY(m_root.window->isVisible());
    const QRect area = m_root.window->screen()->availableGeometry();
    // frameGeometry includes any window decorations, so the whole frame, not only the client area,
    // must lie within the available geometry.
    const QRect frame = m_root.window->frameGeometry();
    QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                  .arg(frame.x())
                                                  .arg(frame.y())
                                                  .arg(frame.width())
                                                  .arg(frame.height())));
    // A size that fits is kept as asked.
    if (asked.width() <= area.width() && asked.height() <= area.height())
        QCOMPARE(m_root.window->size(), asked);
}

int main(int argc, char* argv[]) {
    // One 1920 x 1080 screen, scaled by 2, before the application starts.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    // With dpr 1, QT_SCALE_FACTOR alone halves the 1920 x 1080 pixels.
    file.write(R"({"screens":[{"name":"wide","x":0,"y":0,"width":1920,"height":1080,)"
               R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toUtf8());
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    WindowScaleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window_scale.moc"
