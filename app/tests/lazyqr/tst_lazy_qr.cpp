// A start maps neither QtMultimedia nor ZXing: the QR library that holds them is loaded when a
// QR page first opens.
#include "MyApp.h"
#include "TestApp.h"
#include "pages/ScanQRCodeScreen/ScanQRCodeController.h"
#include "toolkit/Router.h"

#include <QFile>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <optional>

Q_IMPORT_QML_PLUGIN(TarvioPlugin)

namespace {
// The files this process has mapped, from /proc/self/maps.
QStringList mappedFiles() {
    // Each line whose path column starts at a '/' names a mapped file; anonymous mappings have
    // none and are skipped, and a library mapped in several segments is listed once after
    // removeDuplicates().
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return {};
    QStringList files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash >= 0) files << QString::fromUtf8(line.mid(slash));
    }
    files.removeDuplicates();
    return files;
}

QStringList mapped(const QString& name) {
    // Substring match, so a name like "libZXing" also matches versioned file names.
    return mappedFiles().filter(name);
}
}  // namespace

class LazyQrTest : public QObject {
    Q_OBJECT
private slots:
    void qrLibrariesWaitForTheQrPage();
};

void LazyQrTest::qrLibrariesWaitForTheQrPage() {
    Router::instance().setRoutes(MyApp::routes());
    std::optional<QTemporaryDir> dir;
    TestApp::startClean(dir, QStringLiteral("http://127.0.0.1:9/api"));
    TestApp::Root root = TestApp::loadRoot();
    QVERIFY(root.window);
    Router::instance().replaceAll(MyApp::initialRoute);
    QVERIFY(QTest::qWaitForWindowExposed(root.window));
    // Waits for a current page, so the start has finished before the mappings are read.
    QTRY_VERIFY_WITH_TIMEOUT(TestApp::currentPage(root), 20000);
    // An empty list would let every absence check below pass, for example when /proc cannot be
    // read.
    QVERIFY(!mappedFiles().isEmpty());
    for (const char* name : {"libQt6Multimedia", "libZXing", "libtarvio_qrscan", "libpulse"})
        QVERIFY2(mapped(QLatin1String(name)).isEmpty(),
                 qPrintable(mapped(QLatin1String(name)).join(u' ')));

    // Once the current controller is a ScanQRCodeController the page is up; only the three QR
    // libraries are then required, libpulse is checked only before.
    Router::instance().push(QStringLiteral("/scanQRCode"));
    QTRY_VERIFY_WITH_TIMEOUT(
        qobject_cast<ScanQRCodeController*>(Router::instance().currentController()), 20000);
    for (const char* name : {"libtarvio_qrscan", "libQt6Multimedia", "libZXing"})
        QVERIFY2(!mapped(QLatin1String(name)).isEmpty(), name);
}

QTEST_MAIN(LazyQrTest)
#include "tst_lazy_qr.moc"
