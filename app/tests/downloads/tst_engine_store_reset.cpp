/*
 * Checks that the download manager recovers when the engine's store in the default save folder is
 * unreadable. The test first serves two patterned bodies, writes a damaged store and a full-size
 * but partly wrong paused file, and records both tasks in the client's own task table. It then
 * points the manager at that table and starts it. The checks are that the old store is kept aside
 * unchanged, that a notice names the kept copy, and that both tasks get engine tasks again on
 * their original files. Resuming the paused task must rewrite its file to the served bytes
 * exactly.
 */
#include "Core/Download/Database/TaskDatabase.h"
#include "Core/Download/DownloadManager.h"
#include "Core/Download/DownloadTask/DownloadTask.h"
#include "Core/Download/DownloadTask/Source.h"
#include "Core/Download/LibDlengine/api/api.h"
#include "FileServer.h"
#include "TestApp.h"
#include "toolkit/Notifier.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroFuture>

using testsupport::FileServer;
using testsupport::ServedFile;

// The real engine library finds its store damaged at the client's start: it sets the store
// aside and starts with a fresh one, and the client hands its own tasks back to it, each for
// the file it had on disk.

namespace {

// The value is in milliseconds, which is what the QTRY_*_WITH_TIMEOUT macros take, so each wait
// allows two minutes.
constexpr int longWait = 120000;  // the machine may be busy building
constexpr qint64 MiB = 1024 * 1024;

// Returns an empty array when the file can't be opened, so a missing file never equals a non-empty
// expected body.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed open is recorded as a test failure, but QVERIFY only returns from this helper, so the
// caller keeps running.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Searches the manager's task list linearly by key, and the test passes each task's URL as that
// key. It returns nullptr when nothing matches, which the QVERIFY after the lookups catches.
DownloadTask* listedTask(const QString& key) {
    for (DownloadTask* task : DownloadManager::instance().downloadTasks())
        if (task->taskKey() == key) return task;
    return nullptr;
}

}  // namespace

class EngineStoreResetTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void theClientsTasksComeBackIntoAFreshEngine();

private:
    // m_home becomes HOME, so the default save folder lands inside it, while m_table keeps the
    // client's task table outside the engine's folder.
    QTemporaryDir m_home;
    QTemporaryDir m_table;
    FileServer m_server;
};

// HOME must be redirected and the XDG overrides cleared before DownloadManager::instance() is
// first used, or the default folder would resolve outside m_home.
void EngineStoreResetTest::initTestCase() {
    qputenv("HOME", m_home.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DOCUMENTS_DIR");
    qunsetenv("XDG_DOWNLOAD_DIR");
}

void EngineStoreResetTest::theClientsTasksComeBackIntoAFreshEngine() {
    const std::string pausedBytes = FileServer::pattern(3 * MiB, 91);
    const std::string runningBytes = FileServer::pattern(2 * MiB, 92);
    m_server.serve("/paused.bin", ServedFile::bytes(pausedBytes));
    m_server.serve("/running.bin", ServedFile::bytes(runningBytes));
    const QString pausedUrl = QString::fromStdString(m_server.url("/paused.bin"));
    const QString runningUrl = QString::fromStdString(m_server.url("/running.bin"));

    // The engine's folder is the default save folder; its store is past reading.
    const QString folder = m_home.filePath(QStringLiteral("Documents/downloads"));
    QVERIFY(QDir().mkpath(folder));
    // 64 KiB of pattern 93; the same call is repeated later to build the expected contents of the
    // kept copy.
    write(folder + QStringLiteral("/dlengine.db"),
          QByteArray::fromStdString(FileServer::pattern(64 * 1024, 93)));
    // What the lost store's paused task had written: a file of the full size, part of it wrong.
    const QString pausedFile = folder + QStringLiteral("/paused.bin");
    // The file totals 3 MiB, the served size, with only the first MiB right and the last 2 MiB
    // 'x'. The byte-for-byte check after resume therefore fails if those bytes survive.
    write(pausedFile,
          QByteArray::fromStdString(pausedBytes.substr(0, MiB)) + QByteArray(2 * MiB, 'x'));

    // The client's own task table knows both tasks.
    const QString tablePath = m_table.filePath(QStringLiteral("_downloads.db"));
    {
        // The scope ends the TaskDatabase's life before the manager opens the same file.
        TaskDatabase table;
        // Each step is awaited in turn, so both rows are written after the open completes and
        // before await returns. The paused row gets now, the running row now + 1.
        TestApp::await([&]() -> QCoro::Task<> {
            QFuture<void> opening = table.open(tablePath);
            co_await opening;
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            QFuture<qint64> first = table.insert(
                TaskRow{0, QStringLiteral("paused.bin"), pausedUrl, pausedUrl, pausedFile, now,
                        downloadStatusText(DownloadStatus::Paused), sourceText(Source::Other)});
            co_await first;
            QFuture<qint64> second = table.insert(TaskRow{
                0, QStringLiteral("running.bin"), runningUrl, runningUrl,
                folder + QStringLiteral("/running.bin"), now + 1,
                downloadStatusText(DownloadStatus::Downloading), sourceText(Source::Other)});
            co_await second;
        }());
    }

    // The spy is attached before init so notices raised during start-up are counted.
    QSignalSpy notices(&Notifier::instance(), &Notifier::shown);
    // This must precede init so the manager reads the table just written.
    DownloadManager::setDbPath(tablePath);
    TestApp::await(DownloadManager::instance().init());
    QVERIFY2(api::engineApiReady(), "the engine did not start on its damaged store");

    // Exactly one set-aside copy must exist, and its bytes must equal the damaged store written
    // above.
    const QStringList kept =
        QDir(folder).entryList({QStringLiteral("dlengine-damaged-*.db")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    const QString keptPath = folder + QLatin1Char('/') + kept.front();
    QCOMPARE(contentOf(keptPath), QByteArray::fromStdString(FileServer::pattern(64 * 1024, 93)));
    // Notices can arrive after init returns, hence the polling. The message is argument 1 of
    // Notifier::shown.
    QTRY_VERIFY_WITH_TIMEOUT(!notices.isEmpty(), longWait);
    const auto named = [&] {
        for (const auto& notice : notices)
            if (notice.at(1).toString().contains(keptPath)) return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(named(), longWait);

    DownloadTask* paused = listedTask(pausedUrl);
    DownloadTask* running = listedTask(runningUrl);
    QVERIFY(paused && running);
    // Re-adding to the engine happens after init, so the test polls until both tasks report an
    // engine task.
    QTRY_VERIFY_WITH_TIMEOUT(paused->haveTaskInBackend() && running->haveTaskInBackend(), longWait);
    // Each took its own file again, not a free name beside it.
    QCOMPARE(paused->engineTask()->meta.opts.name, QStringLiteral("paused.bin"));
    QCOMPARE(paused->engineTask()->meta.opts.path, folder);
    // The paused task stays paused, and only the running one continues by itself.
    QCOMPARE(paused->status(), DownloadStatus::Paused);
    QTRY_COMPARE_WITH_TIMEOUT(running->status(), DownloadStatus::Completed, longWait);
    QVERIFY(contentOf(folder + QStringLiteral("/running.bin")) ==
            QByteArray::fromStdString(runningBytes));

    // Resuming must finish over the partly wrong file and leave the exact served bytes.
    TestApp::await(paused->resume());
    QTRY_COMPARE_WITH_TIMEOUT(paused->status(), DownloadStatus::Completed, longWait);
    QVERIFY2(contentOf(pausedFile) == QByteArray::fromStdString(pausedBytes),
             "the brought-back download left wrong bytes in its file");
    // A "paused (1).bin" would mean the engine picked a free name instead of reusing the file.
    QVERIFY(!QFile::exists(folder + QStringLiteral("/paused (1).bin")));
    // Awaiting shutdown stops the engine before the test application exits.
    TestApp::await(DownloadManager::instance().shutdown());
}

QTEST_MAIN(EngineStoreResetTest)
#include "tst_engine_store_reset.moc"
