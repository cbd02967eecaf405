/*
 * Feeds .torrent paths to the IntentManager singleton and checks what it leaves behind: copies in
 * its target folder, download tasks keyed by info hash, and the route pushed while a batch runs.
 * initTestCase points HOME, the config folder and the task database into a temporary folder,
 * scripts the engine double and initialises the DownloadManager before anything is enqueued. The
 * slots share the target folder, the task list and the router, and run in declared order; oneBatch
 * compares the whole target folder listing, so it holds only while it runs before the others add
 * files there.
 */
#include "Core/Download/DownloadManager.h"
#include "Core/Download/DownloadTask/DownloadTask.h"
#include "Core/Download/LibDlengine/api/api.h"
#include "Core/Intent/IntentManager.h"
#include "EngineDouble.h"
#include "ManyFilesTorrent.h"
#include "MyApp.h"
#include "ServiceDouble.h"
#include "TestApp.h"
#include "toolkit/Router.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <sys/stat.h>
#include <algorithm>

Q_IMPORT_QML_PLUGIN(TarvioPlugin)

namespace {
// A one-file torrent whose info dictionary differs by `name`.
QByteArray torrentBytes(const QByteArray& name) {
    // For name "a" the info dictionary is "d6:lengthi3e4:name1:a12:piece lengthi16384e6:pieces20:"
    // plus twenty 'p' bytes and 'e'; only the name and its length prefix vary, so each name gives
    // its own info hash.
    const QByteArray info = "d6:lengthi3e4:name" + QByteArray::number(name.size()) + ':' + name +
                            "12:piece lengthi16384e6:pieces20:" + QByteArray(20, 'p') + 'e';
    return "d4:info" + info + 'e';
}

QString infoHashOf(const QByteArray& name) {
    const QByteArray bytes = torrentBytes(name);
    // The outer dictionary is "d4:info" (7 bytes), the info dictionary, then one closing 'e', so
    // skipping 7 bytes and keeping size minus 8 leaves exactly the info dictionary, whose SHA-1 in
    // hex is the key the tasks carry.
    const QByteArray info = bytes.mid(7, bytes.size() - 8);
    return QString::fromLatin1(QCryptographicHash::hash(info, QCryptographicHash::Sha1).toHex());
}

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // QVERIFY returns from this void helper on failure: the failure is recorded, the write is
    // skipped and the caller goes on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Counts rather than testing for presence, so a duplicate task for one hash shows as 2.
int tasksOf(const QString& hash) {
    int count = 0;
    for (DownloadTask* task : DownloadManager::instance().downloadTasks())
        if (task->taskKey() == hash) ++count;
    return count;
}
}  // namespace

// .torrent files handed to the client become one task each, shown on the downloads page.
class IntakeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void oneBatch();
    void sourceInTheTargetFolderKeepsItsBytes();
    void fifoIsSkipped();
    void twoQuickBatchesMakeOneTask();
    void costlyTorrentIsRefusedAndTheNextStarts_data();
    void costlyTorrentIsRefusedAndTheNextStarts();
    void keptCopyServesItsTaskAfterARestart();
    void cleanupTestCase();

private:
    void handle(const QStringList& files);
    QStringList pushes() const;

    QTemporaryDir m_home;
    QString m_in;
    ServiceDouble m_engine;
    QStringList m_routes;
};

void IntakeTest::initTestCase() {
    // Set before any singleton is touched, so paths taken from HOME or the config folder land in
    // the temporary folder.
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral(".config")).toUtf8());
    m_in = m_home.filePath(QStringLiteral("in"));
    QDir().mkpath(m_in);
    const QString downloads = m_home.filePath(QStringLiteral("downloads"));
    QDir().mkpath(downloads);
    DownloadManager::setDbPath(m_home.filePath(QStringLiteral("_downloads.db")));
    // Any request the script does not name gets 200 with EngineDouble::ok(); the empty task list
    // makes init() start with no tasks.
    m_engine.scriptFallback({200, EngineDouble::ok()});
    m_engine.script("GET", "/api/v1/config", {200, EngineDouble::config(downloads, 3)});
    m_engine.script("GET", "/api/v1/tasks", {200, EngineDouble::listReply({})});
    EngineDouble::useStandIn(m_engine);
    TestApp::await(DownloadManager::instance().init());

    Router::instance().setRoutes(MyApp::routes());
    // Starting from /notFound makes a batch's first push a route change, which the lambda records
    // as route plus arguments.
    Router::instance().replaceAll(QStringLiteral("/notFound"));
    connect(&Router::instance(), &Router::currentRouteChanged, this, [this] {
        m_routes << Router::instance().currentRoute() + u' ' +
                        Router::instance().arguments().toString();
    });
}

void IntakeTest::handle(const QStringList& files) {
    // Cleared per batch, so m_routes holds only what this batch pushed.
    m_routes.clear();
    IntentManager::instance().enqueue(files);
    // The batch may be over before enqueue() returns: wait on the state, not on the signal.
    QTRY_VERIFY_WITH_TIMEOUT(!IntentManager::instance().busy(), 10000);
}

void IntakeTest::oneBatch() {
    write(m_in + "/a.torrent", torrentBytes("a"));
    write(m_in + "/b.TORRENT", torrentBytes("b"));
    write(m_in + "/movie.mp4", "not a torrent");
    write(m_in + "/broken.torrent", "d4:infoi3e");
    write(m_in + "/c.torrent", torrentBytes("c"));
    // Six entries: lower- and upper-case extensions, a non-torrent, a file URL naming a.torrent
    // again, a file whose info is an integer, and c. Per the checks below, a and c are kept under
    // their info hash, broken.torrent under its own name, b.TORRENT and movie.mp4 not at all, and
    // the URL repeat of a adds no second task.
    handle({m_in + "/a.torrent", m_in + "/b.TORRENT", m_in + "/movie.mp4",
            QUrl::fromLocalFile(m_in + "/a.torrent").toString(), m_in + "/broken.torrent",
            m_in + "/c.torrent"});

    const QDir target(IntentManager::targetDir());
    QStringList copies = target.entryList(QDir::Files | QDir::Hidden);
    copies.sort();
    QStringList expected{infoHashOf("a") + ".torrent", "broken.torrent",
                         infoHashOf("c") + ".torrent"};
    expected.sort();
    QCOMPARE(copies, expected);
    QTRY_COMPARE(tasksOf(infoHashOf("a")), 1);
    QTRY_COMPARE(tasksOf(infoHashOf("c")), 1);
    QCOMPARE(tasksOf(infoHashOf("b")), 0);
    // Pushed once, with the first torrent; the rest only move the highlight.
    QCOMPARE(m_routes, QStringList{"/download " + infoHashOf("a")});
    // All six entries count here, the skipped and repeated ones too.
    QCOMPARE(IntentManager::instance().sharedFiles().size(), 6);
}

void IntakeTest::sourceInTheTargetFolderKeepsItsBytes() {
    // A source already inside the target folder keeps its bytes, gets no hash-named copy beside
    // it, and still gets its task.
    const QString inPlace = IntentManager::targetDir() + "/mine.torrent";
    const QByteArray bytes = torrentBytes("d");
    write(inPlace, bytes);
    handle({inPlace});
    QFile file(inPlace);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
    QVERIFY(!QFile::exists(IntentManager::targetDir() + "/" + infoHashOf("d") + ".torrent"));
    QTRY_COMPARE(tasksOf(infoHashOf("d")), 1);
}

void IntakeTest::fifoIsSkipped() {
    const QString fifo = m_in + "/x.torrent";
    QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    write(m_in + "/e.torrent", torrentBytes("e"));
    // A read of the FIFO would never end; the batch goes on to the next file.
    handle({fifo, m_in + "/e.torrent"});
    // The task of e shows the batch went past the FIFO.
    QTRY_COMPARE(tasksOf(infoHashOf("e")), 1);
}

void IntakeTest::twoQuickBatchesMakeOneTask() {
    write(m_in + "/f.torrent", torrentBytes("f"));
    write(m_home.filePath("f-again.torrent"), torrentBytes("f"));
    IntentManager::instance().enqueue({m_in + "/f.torrent"});
    // Enqueued while the first batch may still run; both files hold the same info, so they must
    // end as one task.
    IntentManager::instance().enqueue({m_home.filePath("f-again.torrent")});
    QTRY_VERIFY_WITH_TIMEOUT(!IntentManager::instance().busy(), 10000);
    // Gives a late duplicate time to appear before the count.
    QTest::qWait(300);
    QCOMPARE(tasksOf(infoHashOf("f")), 1);
}

void IntakeTest::costlyTorrentIsRefusedAndTheNextStarts_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("samePath");
    QTest::newRow("100,000 files at one path") << 100'000 << true;
    QTest::newRow("100,001 files") << 100'001 << false;
}

void IntakeTest::costlyTorrentIsRefusedAndTheNextStarts() {
    QFETCH(int, files);
    QFETCH(bool, samePath);
    const QByteArray costly = QByteArray::fromStdString(metainfo_test::manyFilesTorrent(
        "many", files, [samePath](int i) { return samePath ? "a.txt" : std::to_string(i); }));
    write(m_in + "/many.torrent", costly);
    // Each row has its own follow-up name: with one name, the second row would find the first
    // row's task already there and pass without its own follow-up starting.
    const QByteArray name = samePath ? "after-same" : "after-many";
    write(m_in + "/after.torrent", torrentBytes(name));
    // Handed over one after the other, as two starts of the program would.
    IntentManager::instance().enqueue({m_in + "/many.torrent"});
    IntentManager::instance().enqueue({m_in + "/after.torrent"});
    // The follow-up's task appearing shows the costly torrent did not hold up the queue.
    QTRY_COMPARE_WITH_TIMEOUT(tasksOf(infoHashOf(name)), 1, 15000);
    QTRY_VERIFY(!IntentManager::instance().busy());
    const QString costlyHash = QString::fromLatin1(
        QCryptographicHash::hash(costly.mid(7, costly.size() - 8), QCryptographicHash::Sha1)
            .toHex());
    QCOMPARE(tasksOf(costlyHash), 0);
    // Both rows hand over a file named many.torrent, so whatever the refused one left in the
    // target folder under that name is removed first.
    QFile::remove(IntentManager::targetDir() + "/many.torrent");
}

void IntakeTest::keptCopyServesItsTaskAfterARestart() {
    write(m_in + "/kept.torrent", torrentBytes("kept"));
    handle({m_in + "/kept.torrent"});
    QTRY_COMPARE(tasksOf(infoHashOf("kept")), 1);
    // Written out before initDatabase() reads the table back.
    TestApp::await(DownloadManager::instance().flushDatabase());

    // A restart reads the task back from its table and finds the copy the intake kept.
    TestApp::await(DownloadManager::instance().initDatabase());
    const QList<DownloadTask*> tasks = DownloadManager::instance().downloadTasks();
    const auto task = std::find_if(tasks.begin(), tasks.end(), [](DownloadTask* t) {
        return t->taskKey() == infoHashOf("kept");
    });
    QVERIFY(task != tasks.end());
    // A torrent with the matching info hash shows the task was rebuilt from the kept copy.
    QVERIFY((*task)->torrent());
    QCOMPARE((*task)->torrent()->infoHash(), infoHashOf("kept"));
}

void IntakeTest::cleanupTestCase() {
    TestApp::endTaskWork();
}

QTEST_MAIN(IntakeTest)
#include "tst_intake.moc"
