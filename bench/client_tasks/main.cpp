// By hand: bench_client_tasks
// Each case runs in a process of its own (the task manager is made once per process):
// 1. start-up with 1,000 stored tasks: init() until the tasks are listed, and the engine list
//    queries it made;
// 2. the refresh with 10, 100 and 1,000 tasks, half of them running: list queries per second,
//    UI-thread milliseconds per tick (from the parsed answer to every task updated), and the
//    UI thread's CPU time per second.
#include "Core/Download/Database/TaskDatabase.h"
#include "Core/Download/DownloadManager.h"
#include "EngineDouble.h"
#include "TestApp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroFuture>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Forty lowercase hex digits, zero-padded, the width of a v1 info hash. For example, 255 gives 38
// zeros and then "ff".
QString hashOf(int i) {
    return QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0'));
}

QString magnetOf(int i) {
    return QStringLiteral("magnet:?xt=urn:btih:") + hashOf(i);
}

// User plus system time of the calling thread alone, which here is the UI thread. Seconds and
// microseconds are summed separately, and the microseconds are then scaled to seconds.
double threadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Stored rows and engine tasks for n downloads; every other one runs.
QJsonArray prepare(const QString& db, int n) {
    TaskDatabase stored;
    QJsonArray engine;
    // The open is awaited before the first insert. Each insert is then awaited in index order, so
    // all n rows are stored when prepare returns.
    TestApp::await([&]() -> QCoro::Task<> {
        QFuture<void> opening = stored.open(db);
        co_await opening;
        for (int i = 0; i < n; ++i) {
            TaskRow row;
            row.name = hashOf(i).left(8);
            row.infohash = magnetOf(i);
            row.savepath = QStringLiteral("/nowhere/") + row.name;
            // createAt rises by one per index, so no two stored rows share a time.
            row.createAt = 1714552200000 + i;
            row.status = QStringLiteral("DownloadStatus.Downloading");
            row.source = QStringLiteral("Source.Other");
            QFuture<qint64> inserting = stored.insert(row);
            co_await inserting;
        }
    }());
    // Odd indexes are paused and even ones run, so n = 10 gives 5 running. Each engine task
    // carries the same hash, and the same first eight digits as its name, as its stored row.
    for (int i = 0; i < n; ++i)
        engine.append(EngineDouble::task(QStringLiteral("t-%1").arg(i), magnetOf(i), hashOf(i),
                                         i % 2 ? "pause" : "running", 1000 + i, 1 << 30,
                                         hashOf(i).left(8), QStringLiteral("/nowhere")));
    return engine;
}

// Runs one case in this process. It stores n tasks and scripts the double: config and task list,
// with the plain ok for anything else. It then times init and either reports start-up or watches
// the refresh for ten seconds.
int runCase(const QString& which, int n) {
    QTemporaryDir dir;
    qputenv("HOME", dir.path().toUtf8());
    ServiceDouble engine;
    const QString db = dir.filePath(QStringLiteral("_downloads.db"));
    const QJsonArray tasks = prepare(db, n);
    engine.scriptFallback({200, EngineDouble::ok()});
    engine.script("GET", "/api/v1/config", {200, EngineDouble::config(dir.path(), 3)});
    // Every list query gets the same n tasks, so each refresh parses the whole list.
    engine.script("GET", "/api/v1/tasks", {200, EngineDouble::listReply(tasks)});
    EngineDouble::useStandIn(engine);
    DownloadManager::setDbPath(db);
    // The manager is made once per process, so the database path and the double must be set before
    // this first instance() call.
    DownloadManager& manager = DownloadManager::instance();

    QElapsedTimer started;
    started.start();
    TestApp::await(manager.init());
    const double initMs = double(started.nsecsElapsed()) / 1e6;
    if (which == QLatin1String("startup")) {
        // drainedMs also counts the time until the pending database writes finish, so it is never
        // below initMs.
        TestApp::await(manager.flushDatabase());
        const double drainedMs = double(started.nsecsElapsed()) / 1e6;
        std::printf(
            "start-up, %d stored tasks: %.1f ms to %lld listed, %zu engine list queries, "
            "task table idle after %.1f ms\n",
            n, initMs, qlonglong(manager.downloadTasks().size()), EngineDouble::listQueries(engine),
            drainedMs);
        return 0;
    }

    std::vector<double> tickMs;
    QElapsedTimer tick;
    // A tick runs from the parsed answer to every task updated. The timer restarts on each
    // queryFinished, and refreshed records the gap since then.
    QObject::connect(&manager.watcher(), &TaskWatcher::queryFinished, [&] { tick.start(); });
    QObject::connect(&manager.watcher(), &TaskWatcher::refreshed,
                     [&] { tickMs.push_back(double(tick.nsecsElapsed()) / 1e6); });
    // Baselines are taken after init, so the list queries of start-up are left out of the refresh
    // rate.
    const size_t queriesBefore = EngineDouble::listQueries(engine);
    const double cpuBefore = threadCpuSeconds();
    constexpr int seconds = 10;
    QTest::qWait(seconds * 1000);
    const double cpu = threadCpuSeconds() - cpuBefore;
    const size_t queries = EngineDouble::listQueries(engine) - queriesBefore;
    std::sort(tickMs.begin(), tickMs.end());
    // The upper median of the sorted ticks: with 10 ticks it is index 5, the sixth smallest. It is
    // 0 when no tick finished in the ten seconds.
    const double median = tickMs.empty() ? 0 : tickMs[tickMs.size() / 2];
    const double worst = tickMs.empty() ? 0 : tickMs.back();
    std::printf(
        "%4d tasks (%lld followed): %.2f list queries/s, UI thread per tick median %.2f "
        "ms worst %.2f ms, UI thread CPU %.1f ms/s\n",
        n, qlonglong(manager.watcher().followedCount()), double(queries) / seconds, median, worst,
        cpu * 1000 / seconds);
    return 0;
}

}  // namespace

// Called with a case and a count, the process runs that case. Otherwise it starts itself once per
// case, so each case gets a manager of its own.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3) return runCase(args.at(1), args.at(2).toInt());
    const auto child = [&](const QString& which, int n) {
        QProcess process;
        // The child's output is forwarded, so its one printed line appears in this process's
        // output. Each child is waited for up to two minutes.
        process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        process.start(app.applicationFilePath(), {which, QString::number(n)});
        process.waitForFinished(120000);
    };
    child(QStringLiteral("startup"), 1000);
    for (int n : {10, 100, 1000}) child(QStringLiteral("refresh"), n);
    return 0;
}
