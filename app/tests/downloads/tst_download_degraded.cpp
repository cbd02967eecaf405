/*
 * Starts the client with one stored download and an engine library path that names no file. It
 * then checks that init still lists the stored task as paused, that a resume leaves it paused, and
 * that exactly one notice is shown.
 */
#include "Core/Download/Database/TaskDatabase.h"
#include "Core/Download/DownloadManager.h"
#include "Core/Download/DownloadTask/DownloadTask.h"
#include "Core/Download/LibDlengine/entry/LibdlengineBootNative.h"
#include "TestApp.h"
#include "toolkit/Notifier.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroFuture>

// The engine library is missing: the client still starts, lists what it stored and says once
// that downloads are unavailable.
class DownloadDegradedTest : public QObject {
    Q_OBJECT
private slots:
    void missingEngineLeavesTheClientUsable();
};

void DownloadDegradedTest::missingEngineLeavesTheClientUsable() {
    QTemporaryDir dir;
    qputenv("HOME", dir.path().toUtf8());
    const QString db = dir.filePath(QStringLiteral("_downloads.db"));
    {
        // The database object ends with this block, after the row is inserted and before the
        // manager opens the same file.
        TaskDatabase stored;
        TaskRow row;
        row.name = QStringLiteral("kept");
        row.infohash =
            QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");
        row.savepath = dir.filePath(QStringLiteral("kept"));
        // Stored as downloading; with no engine it is listed as Paused below.
        row.status = QStringLiteral("DownloadStatus.Downloading");
        row.source = QStringLiteral("Source.Tarvio");
        TestApp::await([&]() -> QCoro::Task<> {
            QFuture<void> opening = stored.open(db);
            co_await opening;
            QFuture<qint64> inserting = stored.insert(row);
            co_await inserting;
        }());
    }
    DownloadManager::setDbPath(db);
    // Nothing is created at this path in the fresh directory, so the engine library cannot be
    // loaded.
    LibdlengineBootNative::setLibraryPath(dir.filePath(QStringLiteral("libdlengine.so")));
    // Set up before init, so a notice shown during init is counted too.
    QSignalSpy notices(&Notifier::instance(), &Notifier::shown);

    DownloadManager& manager = DownloadManager::instance();
    TestApp::await(manager.init());

    QVERIFY(!manager.engineAvailable());
    QCOMPARE(manager.downloadTasks().size(), 1);
    DownloadTask* task = manager.downloadTasks().constFirst();
    QCOMPARE(task->name(), QStringLiteral("kept"));
    QCOMPARE(task->status(), DownloadStatus::Paused);
    QVERIFY(!manager.downloadDir().isEmpty());
    // Operations wait for an engine instead of failing.
    TestApp::await(task->resume());
    QCOMPARE(task->status(), DownloadStatus::Paused);
    QTRY_COMPARE(notices.size(), 1);
    // The extra wait shows that no second notice follows, even after the resume.
    QTest::qWait(200);
    QCOMPARE(notices.size(), 1);
}

QTEST_MAIN(DownloadDegradedTest)
#include "tst_download_degraded.moc"
