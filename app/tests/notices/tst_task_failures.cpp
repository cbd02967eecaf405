/*
 * Checks how download task failures reach the user: resuming a paused task with no network shows
 * one notice and leaves the task paused, and a download onto a full disk fails with the system's
 * no-space text on its row and in one notice, shows the whole reason on hover, and is refused with
 * a notice when downloaded again onto the same disk. main restarts the binary under unshare, so
 * the tmpfs mount and the loopback-only network exist only in the process's own namespaces.
 * initTestCase then mounts the disk, waits for the network backend to report Disconnected, starts
 * the download manager, serves a 2 MiB file and loads the window. Both tests share the manager's
 * task model and the window, and init drains leftover notices before each one.
 */
#include "Core/Download/DownloadManager.h"
#include "Core/Download/DownloadTask/DownloadTask.h"
#include "Core/Download/LibDlengine/api/api.h"
#include "Core/Locale/Messages.h"
#include "FileServer.h"
#include "Global.h"
#include "MyApp.h"
#include "TestApp.h"
#include "WindowDriver.h"
#include "pages/DownloadScreen/DownloadController.h"
#include "toolkit/Async.h"
#include "toolkit/Notifier.h"
#include "toolkit/Router.h"
#include "toolkit/Translation.h"

#include <QDir>
#include <QGuiApplication>
#include <QNetworkInformation>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

// Links in the QML module's static plugin so that loadRoot can create its types.
Q_IMPORT_QML_PLUGIN(TarvioPlugin)

using testsupport::FileServer;
using testsupport::ServedFile;
using WindowDriver::click;
using WindowDriver::find;

// Runs in a user, mount and network namespace of its own (main below): a small tmpfs there is
// a disk that fills up, and a network with nothing but loopback is no connection at all.

namespace {
// Two minutes, in ms, for steps that wait on the engine: fetching metadata, creating the task, and
// the failure itself.
constexpr int longWait = 120000;
// main sets this before restarting under unshare; finding it set on the second run is what stops
// main from restarting again.
constexpr const char* namespaceFlag = "TARVIO_TEST_OWN_NAMESPACES";

// Loopback of a fresh network namespace starts down.
bool loopbackUp() {
    // Any socket will do for the interface-flag ioctls; if it cannot be made, the loopback stays
    // down and main exits.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    ifreq request{};
    // Copies at most IFNAMSIZ - 1 bytes into the zeroed request, so the name always ends in a NUL.
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // Reads the current flags of lo, then ORs in IFF_UP and IFF_RUNNING and writes them back; if
    // the read fails, the && skips the write and the result is false.
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = short(request.ifr_flags | IFF_UP | IFF_RUNNING);
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    close(fd);
    return up;
}

// Joins the first two arguments of each shown signal as "first|second", so one list comparison
// checks both the notice's title and its text.
QStringList messages(const QSignalSpy& shown) {
    QStringList all;
    for (const auto& args : shown) all << args.at(0).toString() + u'|' + args.at(1).toString();
    return all;
}
}  // namespace

// QTest runs the slots in declaration order, calling init before each test; the resume test clears
// the task model it filled before the full-disk test runs.
class TaskFailuresTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void resumeWithoutANetworkSaysWhy();
    void fullDiskShowsTheReasonAndRefusesToStartAgain();
    void cleanupTestCase();

private:
    DownloadController* openDownloads();
    // The task row that shows `name`.
    QQuickItem* rowOf(const QString& name);

    // Becomes HOME for the whole run and holds the mount point and the database; it is removed
    // with the test object, after cleanupTestCase has detached the mount.
    QTemporaryDir m_home;
    QTemporaryDir m_prefs;
    // Mount point of the 256 KiB tmpfs, used as the download directory in the full-disk test.
    QString m_full;
    // Serves the 2 MiB file that the full-disk test downloads through url().
    FileServer m_files;
    TestApp::Root m_root;
};

void TaskFailuresTest::initTestCase() {
    QVERIFY(m_home.isValid());
    // With HOME pointed here and the XDG variables unset, paths derived from them fall under
    // m_home rather than the real user's home.
    qputenv("HOME", m_home.path().toUtf8());
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_DOWNLOAD_DIR"})
        qunsetenv(name);
    // A disk of 256 KiB for a file of 2 MiB.
    m_full = m_home.filePath(QStringLiteral("small-disk"));
    QVERIFY(QDir().mkpath(m_full));
    // Mounting needs the user and mount namespaces that main sets up; if the call fails,
    // strerror(errno) is the failure message.
    QVERIFY2(mount("tarvio-test", m_full.toLocal8Bit().constData(), "tmpfs", 0, "size=256k") == 0,
             std::strerror(errno));
    // Checks that size=256k took effect: 256 * 1024 = 262144 bytes, far below the 2097152 bytes of
    // the served file.
    QCOMPARE(QStorageInfo(m_full).bytesTotal(), qint64(256 * 1024));

    TestApp::usePreferences(m_prefs);
    Translation::instance().install();
    Translation::instance().setLocale(QStringLiteral("en_US"));
    // Netlink's view, the namespace's own: loopback only, so no connection.
    QVERIFY(QNetworkInformation::loadBackendByName(QStringLiteral("glib")));
    // Reachability is reported asynchronously, so the check retries; the resume test depends on it
    // reading Disconnected.
    QTRY_COMPARE(QNetworkInformation::instance()->reachability(),
                 QNetworkInformation::Reachability::Disconnected);

    // No server of this test listens on port 9, so any request to the service fails.
    Global::releaseURL = QStringLiteral("http://127.0.0.1:9/api");
    // The database path must be set before init() so that the manager opens a fresh database under
    // m_home.
    DownloadManager::setDbPath(m_home.filePath(QStringLiteral("_downloads.db")));
    TestApp::await(DownloadManager::instance().init());
    QVERIFY(DownloadManager::instance().engineAvailable());

    // 2 << 20 = 2097152 bytes, the 2 MiB the 256 KiB disk cannot hold.
    m_files.serve("/files/big.bin", ServedFile::bytes(FileServer::pattern(2 << 20, 3)));
    m_root = TestApp::loadRoot();
    QVERIFY(m_root.window);
    m_root.window->resize(480, 800);
    Router::instance().setRoutes(MyApp::routes());
}

// A throwaway spy lets drainNotifications clear notices left on screen or queued by the previous
// step, so each test's own spy sees only its own notices.
void TaskFailuresTest::init() {
    QSignalSpy drop(&Notifier::instance(), &Notifier::shown);
    TestApp::drainNotifications(drop);
}

// Leaves the download page and ends the engine's task work before detaching the mount; MNT_DETACH
// unmounts lazily even if a file on it is still open.
void TaskFailuresTest::cleanupTestCase() {
    Router::instance().replaceAll(QStringLiteral("/notFound"));
    TestApp::endTaskWork();
    umount2(m_full.toLocal8Bit().constData(), MNT_DETACH);
}

// Replaces the stack only when it is not already on /download, then waits 500 ms for the page; the
// result is null if the top controller is not a DownloadController.
DownloadController* TaskFailuresTest::openDownloads() {
    if (Router::instance().currentRoute() != QLatin1String("/download")) {
        Router::instance().replaceAll(QStringLiteral("/download"));
        QTest::qWait(500);
    }
    return qobject_cast<DownloadController*>(Router::instance().currentController());
}

// The name text appears in more than one item; only an item inheriting QQuickItemDelegate counts
// as the row, and the first one found is returned.
QQuickItem* TaskFailuresTest::rowOf(const QString& name) {
    for (QQuickItem* item : WindowDriver::findAll(m_root.window, name))
        if (item->inherits("QQuickItemDelegate")) return item;
    return nullptr;
}

void TaskFailuresTest::resumeWithoutANetworkSaysWhy() {
    // A paused task is put straight into the model, with its URL on port 9; since reachability is
    // Disconnected, resuming it must be refused with a notice.
    DownloadTask::Init init;
    init.createAt = QDateTime::currentDateTime();
    init.name = QStringLiteral("held.bin");
    init.savepath = m_home.filePath(QStringLiteral("held.bin"));
    init.status = DownloadStatus::Paused;
    init.url = QStringLiteral("http://127.0.0.1:9/held.bin");
    auto* task = new DownloadTask(init, &DownloadManager::instance());
    DownloadManager::instance().taskModel()->append(task);
    QVERIFY(openDownloads());
    QQuickItem* resume = nullptr;
    QTRY_VERIFY(resume = find(m_root.window, Messages::translate("继续")));
    QSignalSpy shown(&Notifier::instance(), &Notifier::shown);
    click(m_root.window, resume);
    QTRY_COMPARE(messages(shown),
                 QStringList{Messages::translate("提示") + u'|' +
                             Messages::translate("网络连接已断开,请检查网络连接状态")});
    QTRY_VERIFY(find(m_root.window, Messages::translate("网络连接已断开,请检查网络连接状态")));
    // The status stays Paused because the resume was refused rather than tried.
    QCOMPARE(task->status(), DownloadStatus::Paused);
    DownloadManager::instance().taskModel()->clear();
}

void TaskFailuresTest::fullDiskShowsTheReasonAndRefusesToStartAgain() {
    DownloadManager& manager = DownloadManager::instance();
    const QString url = QString::fromStdString(m_files.url("/files/big.bin"));
    // The task goes through the resolve dialog the way the page drives it: dialog shown, directory
    // set to the small disk, start; `created` is connected before startResolvedDownload so that
    // resolveFinished cannot be missed.
    DownloadTask* task = TestApp::await(manager.downloadWithURL(QStringLiteral("big.bin"), url));
    QVERIFY(task);
    QTRY_COMPARE_WITH_TIMEOUT(task->status(), DownloadStatus::FetchMetadataSuccess, longWait);
    DownloadController* page = openDownloads();
    QVERIFY(page);
    QSignalSpy shown(&Notifier::instance(), &Notifier::shown);
    Async::runDetached(page->showResolveDialog(task));
    page->setDownloadDirText(m_full);
    QSignalSpy created(page, &DownloadController::resolveFinished);
    page->startResolvedDownload();
    QVERIFY(created.wait(longWait));

    // The disk fills up: the row says why, and one notice says so while the window is open.
    QTRY_COMPARE_WITH_TIMEOUT(task->status(), DownloadStatus::Failed, longWait);
    const QString reason = task->failureReason();
    // The full reason contains the system's ENOSPC text, and the summary shown on the row is
    // exactly that text.
    QVERIFY2(reason.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(reason));
    const QString summary = QString::fromLocal8Bit(std::strerror(ENOSPC));
    QCOMPARE(task->failureSummary(), summary);
    QQuickItem* shownReason = nullptr;
    QTRY_VERIFY(shownReason = find(m_root.window, QStringLiteral("failureReason")));
    QCOMPARE(shownReason->property("text").toString(), summary);
    // The notice carries the failure title, with the task name in front of the summary.
    QTRY_COMPARE(messages(shown), QStringList{Messages::translate("下载失败") + u'|' +
                                              QStringLiteral("big.bin: ") + summary});
    while (Notifier::instance().isVisible()) Notifier::instance().dismiss();
    shown.clear();

    // The whole text on hover. The row may still be settling into place after the notice, so
    // the pointer follows the label: from outside the text onto it whenever it has moved (hover
    // starts with the first move the window sees), and otherwise stays put for the delay.
    QPoint hovered;
    // Returns the item showing the whole reason, which exists only once the hover text is up; for
    // example, a label point of (10, 300) moves the pointer to (10, 270), then to (10, 300), and
    // leaves it there while the point stays the same.
    const auto hoverOntoReason = [&] {
        const QPoint over =
            shownReason->mapToScene(QPointF(10, shownReason->height() / 2)).toPoint();
        if (over != hovered) {
            QTest::mouseMove(m_root.window, over - QPoint(0, 30));
            QTest::mouseMove(m_root.window, over);
            hovered = over;
        }
        return find(m_root.window, reason);
    };
    QTRY_VERIFY(hoverOntoReason());

    // "Download again" into the same full disk says so before it starts.
    QQuickItem* row = rowOf(QStringLiteral("big.bin"));
    QVERIFY(row);
    // A right click on the row opens its menu; the 300 ms waits let the menu and the dialog settle
    // before their buttons are clicked.
    click(m_root.window, row, Qt::RightButton);
    QQuickItem* again = nullptr;
    QTRY_VERIFY(again = find(m_root.window, Messages::translate("重新下载")));
    QTest::qWait(300);
    click(m_root.window, again);
    QQuickItem* confirm = nullptr;
    QTRY_VERIFY(confirm = find(m_root.window, Messages::translate("确定")));
    QTest::qWait(300);
    click(m_root.window, confirm);
    // Exactly one notice: the refusal, shown before any start.
    QTRY_COMPARE(shown.size(), 1);
    const QString noRoom = messages(shown).constFirst();
    QVERIFY2(noRoom.startsWith(Messages::translate("提示") + u'|'), qPrintable(noRoom));
    // Keeps only the text before the first %s, so the check does not depend on the sizes filled
    // in; for example, "A:%sB%s" gives "A:".
    const QString lead = Messages::translate("保存目录所在磁盘空间不足:还需要%s,可用%s")
                             .section(QStringLiteral("%s"), 0, 0);
    QVERIFY2(noRoom.contains(lead), qPrintable(noRoom));
    // After 1.5 s the task is still Failed and the engine's first task is still in error, so the
    // refused download never started.
    QTest::qWait(1500);
    QCOMPARE(task->status(), DownloadStatus::Failed);
    QCOMPARE(TestApp::engineTasks().constFirst().status, api::Status::error);
}

// Re-runs itself in namespaces of its own first: the test mounts a disk and goes offline there
// without touching the machine's own.
int main(int argc, char** argv) {
    // On the first run, sets the flag and replaces the process with unshare -rmn -- argv, which
    // gives it a new user namespace mapped to root and new mount and network namespaces; the
    // environment carries the flag across exec.
    if (!qEnvironmentVariableIsSet(namespaceFlag)) {
        setenv(namespaceFlag, "1", 1);
        std::vector<char*> args{const_cast<char*>("unshare"), const_cast<char*>("-rmn"),
                                const_cast<char*>("--")};
        for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("unshare", args.data());
        // execvp returns only when it fails, so reaching this line means unshare could not be run.
        std::perror("tst_task_failures: cannot run in namespaces of its own (unshare -rmn)");
        return 1;
    }
    // Loopback must be up before Qt starts, or the local file server would not be reachable.
    if (!loopbackUp()) {
        std::perror("tst_task_failures: loopback");
        return 1;
    }
    QGuiApplication app(argc, argv);
    // A fixed 96 DPI keeps item sizes, and the hover and click positions taken from them,
    // independent of the host screen.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TaskFailuresTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_task_failures.moc"
