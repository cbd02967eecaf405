// By hand, under Xvfb (see the README):
//   xvfb-run -a bench_client_render [seconds a round, default 30] [magnets without peers, 10]
// The real window over the real engine, everything on 127.0.0.1: magnets that find no peer
// stay fetching metadata and 10 downloads come slowly from a local seeder in a child process.
// The client's CPU time per second (all its threads, /proc/self/stat) and the frames it draws,
// first with the downloads page shown, then with the search page over it.
#include "Core/Download/DownloadManager.h"
#include "Core/Download/DownloadTask/DownloadTask.h"
#include "Core/Download/Watch/TaskWatcher.h"
#include "Global.h"
#include "MyApp.h"
#include "Seeder.h"
#include "ServiceDouble.h"
#include "TestApp.h"
#include "Tracker.h"
#include "pages/DownloadScreen/DownloadController.h"
#include "toolkit/Async.h"
#include "toolkit/Router.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QProcess>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>

Q_IMPORT_QML_PLUGIN(TarvioPlugin)

namespace {

constexpr int seeded = 10;
constexpr int longWait = 120000;
constexpr const char* listPath = "/lists/raw/master/trackers.txt";
// Slow enough that every download is still on its way when both rounds are over.
constexpr int uploadPerTorrent = 32 * 1024;

// The child: a tracker and a seeder of `seeded` torrents; prints the tracker, then one
// magnet a line, and seeds until its input closes.
int seed() {
    fixtures::Tracker tracker;
    fixtures::Seeder seeder;
    const std::string announce = tracker.announceUrl();
    std::cout << announce << std::endl;
    for (int i = 0; i < seeded; ++i) {
        const auto torrent =
            seeder.add("render" + std::to_string(i) + ".bin", {{"", 16 << 20}}, announce);
        seeder.limitUpload(torrent, uploadPerTorrent);
        std::cout << torrent.magnet() << std::endl;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

double cpuSeconds() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    // After the command name in parentheses: state is field 3, utime 14, stime 15.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks / double(sysconf(_SC_CLK_TCK));
}

qint64 bytesDownloaded() {
    qint64 sum = 0;
    for (DownloadTask* task : DownloadManager::instance().downloadTasks())
        sum += task->downloadedBytes();
    return sum;
}

// How many tasks are in each state, as "Name n".
QString statusCounts() {
    std::map<QString, int> counts;
    const QMetaEnum names = QMetaEnum::fromType<DownloadStatus>();
    for (DownloadTask* task : DownloadManager::instance().downloadTasks())
        ++counts[QString::fromLatin1(names.valueToKey(int(task->status())))];
    QStringList parts;
    for (const auto& [name, n] : counts) parts << name + u' ' + QString::number(n);
    return parts.join(QStringLiteral(", "));
}

struct Round {
    double cpuPerSecond = 0;
    double framesPerSecond = 0;
    double kibPerSecond = 0;
    double refreshesPerSecond = 0;  // engine list queries of the one-second refresh
};

Round measure(QQuickWindow* window, int seconds) {
    QTest::qWait(3000);  // the page's entry and the first refreshes are over
    int frames = 0;
    const auto counting =
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; });
    const double before = cpuSeconds();
    const qint64 bytesBefore = bytesDownloaded();
    const qint64 queriesBefore = DownloadManager::instance().watcher().queriesSent();
    QTest::qWait(seconds * 1000);
    const double cpu = cpuSeconds() - before;
    QObject::disconnect(counting);
    return {cpu / seconds, double(frames) / seconds,
            double(bytesDownloaded() - bytesBefore) / 1024 / seconds,
            double(DownloadManager::instance().watcher().queriesSent() - queriesBefore) / seconds};
}

// Lists the task of a seeded magnet and creates its engine task as the file-choice dialog does.
bool download(DownloadController* page, const QString& magnet, const QString& folder) {
    DownloadTask* task = TestApp::await(
        DownloadManager::instance().downloadWithMagnet(magnet, QString(), Source::Tarvio));
    if (!task ||
        !QTest::qWaitFor([&] { return task->status() == DownloadStatus::FetchMetadataSuccess; },
                         longWait))
        return false;
    Async::runDetached(page->showResolveDialog(task));
    page->setDownloadDirText(folder);
    QSignalSpy created(page, &DownloadController::resolveFinished);
    page->startResolvedDownload();
    return created.wait(longWait) && task->status() == DownloadStatus::Downloading;
}

int run(const QString& self, int seconds, int waiting) {
    QProcess seeder;
    seeder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    seeder.start(self, {QStringLiteral("seed")});
    QStringList lines;
    while (lines.size() < 1 + seeded && seeder.waitForReadyRead(longWait))
        while (seeder.canReadLine()) lines << QString::fromUtf8(seeder.readLine()).trimmed();
    if (lines.size() < 1 + seeded) {
        std::fprintf(stderr, "the seeder did not start\n");
        return 1;
    }

    QTemporaryDir home;
    QTemporaryDir prefs;
    qputenv("HOME", home.path().toUtf8());
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_DOWNLOAD_DIR"})
        qunsetenv(name);
    // The service's peers come only from the local tracker.
    ServiceDouble service;
    service.script("GET", listPath,
                   {200, "# local\n" + lines.at(0).toStdString() + "\n", "text/plain", false});
    service.scriptFallback({200, R"({"statusCode":200,"msg":""})"});
    qputenv("TARVIO_TRACKER_SUBSCRIPTIONS", (service.root() + listPath).c_str());
    Global::releaseURL = QString::fromStdString(service.apiUrl());
    TestApp::usePreferences(prefs);
    const QString folder = home.filePath(QStringLiteral("downloads"));
    QDir().mkpath(folder);
    DownloadManager::setDbPath(home.filePath(QStringLiteral("_downloads.db")));
    TestApp::await(DownloadManager::instance().init());
    if (!DownloadManager::instance().engineAvailable()) {
        std::fprintf(stderr, "the engine did not start\n");
        return 1;
    }

    // The profile page's "tasks at once", so that every seeded download runs.
    TestApp::await(DownloadManager::instance().setDownloadTasks(seeded));

    TestApp::Root root = TestApp::loadRoot();
    if (!root.window) return 1;
    Router::instance().setRoutes(MyApp::routes());
    Router::instance().push(QStringLiteral("/download"));
    auto* page = qobject_cast<DownloadController*>(Router::instance().currentController());
    if (!page) return 1;
    for (int i = 1; i <= seeded; ++i)
        if (!download(page, lines.at(i), folder)) {
            std::fprintf(stderr, "seeded download %d did not start\n", i);
            return 1;
        }

    // The seeded downloads all moving before the first round.
    const auto allMoving = [] {
        int moving = 0;
        for (DownloadTask* task : DownloadManager::instance().downloadTasks())
            moving += task->status() == DownloadStatus::Downloading && task->speedBytes() > 0;
        return moving == seeded;
    };
    if (!QTest::qWaitFor(allMoving, longWait)) {
        std::fprintf(stderr, "the seeded downloads did not all start moving\n");
        return 1;
    }

    // Hashes that no peer has: these wait for metadata through both rounds (the client gives
    // up after ten tries, which outlast the rounds).
    for (int i = 0; i < waiting; ++i)
        TestApp::await(DownloadManager::instance().downloadWithMagnet(
            QStringLiteral("magnet:?xt=urn:btih:%1").arg(0xbe0000 + i, 40, 16, QLatin1Char('0')),
            QString(), Source::Tarvio));

    const Round shown = measure(root.window, seconds);
    Router::instance().push(QStringLiteral("/search"));
    const Round hidden = measure(root.window, seconds);

    std::printf("tasks: %s; seeded at %d KiB/s each; %d s a round\n", qPrintable(statusCounts()),
                uploadPerTorrent / 1024, seconds);
    const auto print = [](const char* what, const Round& r) {
        std::printf("%-22s %5.1f%% of a core, %5.1f frames/s, %6.1f KiB/s in, %.1f refreshes/s\n",
                    what, r.cpuPerSecond * 100, r.framesPerSecond, r.kibPerSecond,
                    r.refreshesPerSecond);
    };
    print("downloads page shown:", shown);
    print("search page over it:", hidden);
    std::printf("the shown page costs   %+5.1f%% of a core\n",
                (shown.cpuPerSecond - hidden.cpuPerSecond) * 100);
    seeder.closeWriteChannel();
    seeder.waitForFinished(30000);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 2 && std::string(argv[1]) == "seed") return seed();
    qputenv("DLENGINE_LOCAL_ONLY", "1");
    // No service endpoint or tracker list beyond this machine.
    for (const char* name : {"TARVIO_PRIMARY_URL", "TARVIO_FALLBACK_URL"})
        qputenv(name, "http://127.0.0.1:9/api");
    qputenv("TARVIO_TRACKER_CODE_HOST", "127.0.0.1:9");
    qputenv("TARVIO_TRACKER_CDN", "http://127.0.0.1:9/gh");
    qputenv("TARVIO_TRACKER_PROXY", "http://127.0.0.1:9/proxy");
    qputenv("TARVIO_TRACKER_PROXY_MIRROR", "http://127.0.0.1:9/mirror");
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 30;
    const int waiting = argc > 2 ? std::max(0, QString::fromLocal8Bit(argv[2]).toInt()) : 10;
    return run(app.applicationFilePath(), seconds, waiting);
}
