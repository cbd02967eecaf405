/*
 * Tests FileExplorer against a private D-Bus session bus that the test starts itself.
 * FileManagerDouble answers at the file manager object path, and OpenedUrls takes the place of the
 * desktop "file" URL handler. initTestCase starts dbus-daemon and points DBUS_SESSION_BUS_ADDRESS
 * at it. It exports the double on a separate "fixture" connection and creates the folder d/sub and
 * an empty d/a.iso. Each test calls offerFileManager to own or release the service name, so
 * FileExplorer sees either a file manager or none, and then checks which double received the path;
 * init clears both records between tests.
 */
#include "common/utils/FileExplorer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// What a file manager on the session bus is asked to show.
class FileManagerDouble : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // One entry per ShowItems call, holding the URI list exactly as sent, so tests compare it
    // against QUrl::fromLocalFile(path).toString().
    QList<QStringList> shown;
public slots:
    // Exported as a D-Bus method through ExportAllSlots in initTestCase; the second argument is
    // ignored here.
    void ShowItems(const QStringList& uris, const QString&) {
        shown << uris;
        emit called();
    }
signals:
    void called();
};

// Records what would be opened with the default handler.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Installed in initTestCase with QDesktopServices::setUrlHandler for the "file" scheme, so
    // every local URL that QDesktopServices::openUrl would hand to an application lands here
    // instead.
    void open(const QUrl& url) {
        urls << url;
        emit opened();
    }
signals:
    void opened();
};

class FileExplorerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void revealsAFileThroughTheFileManager();
    void opensFoldersAndTheParentOfAGoneEntry();
    void withoutAFileManagerOpensTheContainingFolder();
    void neverOpensWhatCouldRun_data();
    void neverOpensWhatCouldRun();

private:
    // Owns or releases the service name on the fixture connection, then waits until the session
    // bus connection that FileExplorer uses reports the same state.
    void offerFileManager(bool offered);

    // Holds the bus config, the bus socket (through unix:tmpdir) and every test file.
    QTemporaryDir m_dir;
    QProcess m_bus;
    FileManagerDouble m_fileManager;
    OpenedUrls m_opened;
    // Whether the fixture connection owns the service name now; it starts false because nothing
    // claims the name before the first test.
    bool m_offered = false;
};

void FileExplorerTest::initTestCase() {
    // A session bus of our own, with no activatable services.
    const QString config = m_dir.filePath("bus.conf");
    QFile conf(config);
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // The policy allows any send and any name ownership, so the fixture connection may claim
    // org.freedesktop.FileManager1; no service directory is listed, so nothing else can be started
    // on demand.
    conf.write("<busconfig><type>session</type><listen>unix:tmpdir=" + m_dir.path().toUtf8() +
               "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow "
               "send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow "
               "own=\"*\"/></policy></busconfig>");
    conf.close();
    // --print-address=1 writes the bus address to stdout, and --nofork keeps the daemon as m_bus's
    // own child so cleanupTestCase can kill it.
    m_bus.start("dbus-daemon", {"--config-file=" + config, "--nofork", "--print-address=1"});
    QVERIFY(m_bus.waitForStarted());
    QTRY_VERIFY(m_bus.canReadLine());
    const QByteArray address = m_bus.readLine().trimmed();
    // Must be set before the first use of QDBusConnection::sessionBus() below, since that
    // connection reads the variable when it is created; FileExplorer then talks to this bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    // A second, named connection exports the double and owns the name, so the session bus
    // connection reaches it as a separate remote service.
    QDBusConnection fixture = QDBusConnection::connectToBus(QString::fromUtf8(address), "fixture");
    QVERIFY(fixture.isConnected());
    QVERIFY(fixture.registerObject("/org/freedesktop/FileManager1", &m_fileManager,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QDesktopServices::setUrlHandler("file", &m_opened, "open");
    QVERIFY(QDir(m_dir.path()).mkpath("d/sub"));
    // Opening for writing creates d/a.iso empty; the file closes when the QFile leaves scope.
    QFile plain(m_dir.filePath("d/a.iso"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
}

void FileExplorerTest::cleanupTestCase() {
    QDesktopServices::unsetUrlHandler("file");
    m_bus.kill();
    m_bus.waitForFinished();
}

void FileExplorerTest::init() {
    m_fileManager.shown.clear();
    m_opened.urls.clear();
}

void FileExplorerTest::offerFileManager(bool offered) {
    // The named connection opened in initTestCase, looked up again by its name.
    QDBusConnection fixture = QDBusConnection(QStringLiteral("fixture"));
    // Registering twice or releasing a name not held would fail the QVERIFY, so a call that
    // matches the current state does nothing.
    if (offered == m_offered) return;
    if (offered)
        QVERIFY(fixture.registerService("org.freedesktop.FileManager1"));
    else
        QVERIFY(fixture.unregisterService("org.freedesktop.FileManager1"));
    m_offered = offered;
    // Ownership changes on one connection reach the other's view asynchronously, so this polls
    // until the bus agrees.
    QTRY_COMPARE(QDBusConnection::sessionBus()
                     .interface()
                     ->isServiceRegistered("org.freedesktop.FileManager1")
                     .value(),
                 offered);
}

void FileExplorerTest::revealsAFileThroughTheFileManager() {
    offerFileManager(true);
    const QString path = m_dir.filePath("d/a.iso");
    FileExplorer::openAndSelectFile(path);
    QTRY_COMPARE(m_fileManager.shown.size(), 1);
    QCOMPARE(m_fileManager.shown.front(), QStringList{QUrl::fromLocalFile(path).toString()});
    // The short wait lets a late fallback open arrive before asserting that nothing was opened.
    QTest::qWait(50);
    QVERIFY(m_opened.urls.isEmpty());
}

// A folder opens itself, and a missing file in an existing folder opens that folder. A missing
// file in a missing folder opens nothing. The file manager is not asked in any of these cases, and
// plain QCOMPARE means the opens happen before each call returns.
void FileExplorerTest::opensFoldersAndTheParentOfAGoneEntry() {
    offerFileManager(true);
    FileExplorer::openAndSelectFile(m_dir.filePath("d/sub"));
    FileExplorer::openAndSelectFile(m_dir.filePath("d/gone.iso"));
    FileExplorer::openAndSelectFile(m_dir.filePath("nothing/gone.iso"));
    QCOMPARE(m_opened.urls, (QList<QUrl>{QUrl::fromLocalFile(m_dir.filePath("d/sub")),
                                         QUrl::fromLocalFile(m_dir.filePath("d"))}));
    QVERIFY(m_fileManager.shown.isEmpty());
}

// With no owner of the name, the file cannot be revealed, so only its containing folder d is
// opened.
void FileExplorerTest::withoutAFileManagerOpensTheContainingFolder() {
    offerFileManager(false);
    FileExplorer::openAndSelectFile(m_dir.filePath("d/a.iso"));
    QCOMPARE(m_opened.urls, QList<QUrl>{QUrl::fromLocalFile(m_dir.filePath("d"))});
    QVERIFY(m_fileManager.shown.isEmpty());
}

void FileExplorerTest::neverOpensWhatCouldRun_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<bool>("opened");
    // Only plain text is opened with the default handler. Shebang scripts, launchers, files with
    // the owner execute bit and files with the given leading bytes are revealed in the file
    // manager instead.
    QTest::newRow("text") << "notes.txt" << QByteArray("hello\n") << false << true;
    QTest::newRow("shell script") << "run.sh" << QByteArray("#!/bin/sh\necho hi\n") << false
                                  << false;
    QTest::newRow("launcher") << "app.desktop"
                              << QByteArray("[Desktop Entry]\nType=Application\nExec=x\n") << false
                              << false;
    QTest::newRow("executable bit") << "tool" << QByteArray("data") << true << false;
    QTest::newRow("windows program") << "setup.exe" << QByteArray("MZ\x90") << false << false;
}

void FileExplorerTest::neverOpensWhatCouldRun() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, executable);
    QFETCH(bool, opened);
    offerFileManager(true);
    const QString path = m_dir.filePath("d/" + name);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    // The execute bit is added after closing, so only the "executable bit" row carries it.
    if (executable) f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    FileExplorer::openFile(path);
    if (opened) {
        // The open is compared at once because it happens synchronously, while the reveal travels
        // over D-Bus and is waited for with QTRY.
        QCOMPARE(m_opened.urls, QList<QUrl>{QUrl::fromLocalFile(path)});
    } else {
        QTRY_COMPARE(m_fileManager.shown.size(), 1);  // revealed instead
        QVERIFY(m_opened.urls.isEmpty());
    }
}

QTEST_MAIN(FileExplorerTest)
#include "tst_file_explorer.moc"
