/*
 * Tests for the download file browser's controller and its entry model, run against a small tree
 * that init() rebuilds for each test. open() builds a controller with two callbacks that read
 * m_root and m_busy at every call, so later changes to those fields take effect. It then awaits
 * the first listing before returning. The tests cover listing filters and order, size text, the
 * isInside path rule, navigation, the back key, folder names, deletion, clipboard sharing, and the
 * route binding that takes its root and busy paths from DownloadManager.
 */
#include "Core/Download/DownloadManager.h"
#include "Core/Download/DownloadTask/DownloadTask.h"
#include "TestApp.h"
#include "common/Event/EventManager.h"
#include "common/Event/Events.h"
#include "pages/FileBrowserScreen/FileBrowserBinding.h"
#include "pages/FileBrowserScreen/FileBrowserController.h"
#include "toolkit/Notifier.h"
#include "toolkit/RouteScope.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A failed open is recorded as a test failure, but QVERIFY only returns from this helper.
void writeFile(const QString& path, qint64 size) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
}

// Flattens each row to "name|dir" for folders or "name|detail" otherwise. For example, the
// 2048-byte file gives "big.iso|2.00 KB".
QStringList rows(DirectoryEntryModel* model) {
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex at = model->index(row);
        out << at.data(DirectoryEntryModel::NameRole).toString() + QLatin1Char('|') +
                   (at.data(DirectoryEntryModel::FolderRole).toBool()
                        ? QStringLiteral("dir")
                        : at.data(DirectoryEntryModel::DetailRole).toString());
    }
    return out;
}

// Returns -1 when no row has the name.
int rowOf(DirectoryEntryModel* model, const QString& name) {
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row).data(DirectoryEntryModel::NameRole).toString() == name) return row;
    return -1;
}

// The task is appended straight to the manager's model, with only name, path, status and URL set,
// so the route binding can see its save path and status. The manager is passed as its parent.
DownloadTask* addTask(const QString& savepath, DownloadStatus status) {
    DownloadTask::Init init;
    init.name = QFileInfo(savepath).fileName();
    init.savepath = savepath;
    init.status = status;
    init.url = QStringLiteral("http://127.0.0.1:9/") + init.name;
    auto* task = new DownloadTask(init, &DownloadManager::instance());
    DownloadManager::instance().taskModel()->append(task);
    return task;
}
}  // namespace

class FileBrowserTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void listsWithoutHiddenAndEngineFiles();
    void sizeText_data();
    void sizeText();
    void isInside_data();
    void isInside();
    void arrowsStayBelowTheRoot();
    void backLeavesSelectionFirst();
    void folderNames_data();
    void folderNames();
    void deleteTriesEveryEntryAndNamesFailures();
    void deleteSparesRunningTasks();
    void shareCopiesUrisAndText();
    void routeFollowsTheTaskManager();

private:
    std::unique_ptr<FileBrowserController> open(const QString& path);
    // The one temporary directory holds a fresh root per test; m_busy is what the busy callback
    // returns.
    QTemporaryDir m_dir;
    QString m_root;
    QStringList m_busy;
};

// Dismissing every visible notice and clearing the task model keeps earlier tests from leaking
// into notice counts and busy paths. Each root is named by the current time in milliseconds. The
// hidden file, the .bt.state file and dlengine.db are the entries the listing must leave out.
void FileBrowserTest::init() {
    while (Notifier::instance().isVisible()) Notifier::instance().dismiss();
    m_busy.clear();
    DownloadManager::instance().taskModel()->clear();
    m_root = m_dir.filePath(QString::number(QDateTime::currentMSecsSinceEpoch()));
    QDir().mkpath(m_root + "/sub/inner");
    writeFile(m_root + "/big.iso", 2048);
    writeFile(m_root + "/small.txt", 3);
    writeFile(m_root + "/.hidden", 1);
    writeFile(m_root + "/big.iso.bt.state", 1);
    writeFile(m_root + "/dlengine.db", 1);
    writeFile(m_root + "/sub/a.bin", 1);
}

// Awaiting listed() guarantees entries() is filled before a test reads rows from it.
std::unique_ptr<FileBrowserController> FileBrowserTest::open(const QString& path) {
    auto controller = std::make_unique<FileBrowserController>(
        path,
        FileBrowserController::Downloads{[this] { return m_root; }, [this] { return m_busy; }});
    controller->onInit();
    TestApp::await(controller->browser()->listed());
    return controller;
}

// Neither .hidden, big.iso.bt.state nor dlengine.db appears. The folder comes first under both the
// size sort and the name sort.
void FileBrowserTest::listsWithoutHiddenAndEngineFiles() {
    auto c = open(m_root);
    QCOMPARE(rows(c->browser()->entries()),
             (QStringList{"sub|dir", "big.iso|2.00 KB", "small.txt|3.00 B"}));  // by size
    c->sortBy(1);                                                               // Name
    TestApp::await(c->browser()->listed());
    QCOMPARE(rows(c->browser()->entries()),
             (QStringList{"sub|dir", "big.iso|2.00 KB", "small.txt|3.00 B"}));
    // Only engine files: no rows, and not the empty-folder view either.
    const QString engineOnly = m_root + "/engine";
    QDir().mkpath(engineOnly);
    writeFile(engineOnly + "/x.bt.state", 1);
    writeFile(engineOnly + "/dlengine.db", 1);
    auto e = open(engineOnly);
    QCOMPARE(e->browser()->entries()->rowCount(), 0);
    // Filtered-out engine files still count as content, so a folder holding only them shows no
    // rows, yet empty() stays false. A path that does not exist sets failed().
    QVERIFY(!e->browser()->empty());
    auto missing = open(m_root + "/nothing");
    QVERIFY(missing->browser()->failed());
}

// Units step by 1024 with two decimals, e.g. 1536 / 1024 = 1.50 KB. 1023 stays in bytes, and TB is
// the top unit, so 2048 TB is not carried further.
void FileBrowserTest::sizeText_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << qint64(0) << "0.00 B";
    QTest::newRow("1023") << qint64(1023) << "1023.00 B";
    QTest::newRow("1024") << qint64(1024) << "1.00 KB";
    QTest::newRow("1536") << qint64(1536) << "1.50 KB";
    QTest::newRow("tb") << qint64(3) * 1024 * 1024 * 1024 * 1024 << "3.00 TB";
    QTest::newRow("past tb") << qint64(2048) * 1024 * 1024 * 1024 * 1024 << "2048.00 TB";
}

void FileBrowserTest::sizeText() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(DirectoryEntryModel::sizeText(bytes), text);
}

// Inside means strictly below the folder. A trailing slash on the folder doesn't matter, a shared
// name prefix isn't enough, and a path containing ".." is refused. Everything below "/" counts,
// while an empty folder contains nothing.
void FileBrowserTest::isInside_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("inside");
    QTest::newRow("child") << "/d/Downloads/a"
                           << "/d/Downloads" << true;
    QTest::newRow("grandchild") << "/d/Downloads/a/b"
                                << "/d/Downloads/" << true;
    QTest::newRow("itself") << "/d/Downloads"
                            << "/d/Downloads" << false;
    QTest::newRow("same prefix") << "/d/Downloads2"
                                 << "/d/Downloads" << false;
    QTest::newRow("dot dot") << "/d/Downloads/../x"
                             << "/d/Downloads" << false;
    QTest::newRow("under /") << "/d"
                             << "/" << true;
    QTest::newRow("no root") << "/d"
                             << "" << false;
}

void FileBrowserTest::isInside() {
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(bool, inside);
    QCOMPARE(FileBrowserController::isInside(path, folder), inside);
}

void FileBrowserTest::arrowsStayBelowTheRoot() {
    // Root below the download folder: the up arrow never climbs above it.
    auto c = open(m_root + "/sub");
    // Opening a folder row reloads the listing asynchronously, so each navigation is awaited
    // before the path is read.
    c->openRow(rowOf(c->browser()->entries(), "inner"));
    TestApp::await(c->browser()->listed());
    QCOMPARE(c->browser()->path(), m_root + "/sub/inner");
    QVERIFY(c->isInChildDir());
    c->upArrow();
    TestApp::await(c->browser()->listed());
    QCOMPARE(c->browser()->path(), m_root + "/sub");
    QVERIFY(!c->isInChildDir());
    c->upArrow();  // at the root: leaves the page instead of climbing
    QCOMPARE(c->browser()->path(), m_root + "/sub");
    // At the root, the back arrow also leaves the path unchanged.
    c->backArrow();
    QCOMPARE(c->browser()->path(), m_root + "/sub");
    // At the download folder the up arrow leaves too.
    auto d = open(m_root);
    QVERIFY(d->isInDownloadRootDir());
    d->upArrow();
    QCOMPARE(d->browser()->path(), m_root);
}

void FileBrowserTest::backLeavesSelectionFirst() {
    auto c = open(m_root);
    c->openRow(rowOf(c->browser()->entries(), "sub"));
    TestApp::await(c->browser()->listed());
    // Press-and-hold turns on selection mode; the selected row here is inside "sub".
    c->pressAndHoldRow(0);
    c->setRowSelected(0, true);
    QVERIFY(c->selectionMode());
    QVERIFY(c->onBackRequested());  // the page answers the back key itself
    QVERIFY(!c->selectionMode());
    QCOMPARE(c->selectedCount(), 0);
    QCOMPARE(c->browser()->path(), m_root + "/sub");
    // With no selection left, a second back goes up one folder.
    c->handleBack();
    TestApp::await(c->browser()->listed());
    QCOMPARE(c->browser()->path(), m_root);
}

// Each invalid row is rejected: a separator, "." or "..", an empty name, or an embedded NUL.
void FileBrowserTest::folderNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("made");
    QTest::newRow("plain") << "new one" << true;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("nul") << QString("a") + QChar(0) + "b" << false;
}

void FileBrowserTest::folderNames() {
    QFETCH(QString, name);
    QFETCH(bool, made);
    auto c = open(m_root);
    // The listing includes hidden entries, so a rejected name must leave no trace of any kind. A
    // made folder is also opened at once.
    const auto listing = [this] {
        return QDir(m_root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    const QStringList before = listing();
    QCOMPARE(c->createFolder(name), made);
    if (made) {
        QVERIFY(QFileInfo(m_root + "/" + name).isDir());
        QCOMPARE(c->browser()->path(), m_root + "/" + name);
    } else {
        QCOMPARE(c->browser()->path(), m_root);
        QCOMPARE(listing(), before);
    }
}

void FileBrowserTest::deleteTriesEveryEntryAndNamesFailures() {
    const QString target = m_dir.filePath("target.bin");
    writeFile(target, 5);
    // The link points at a file outside the root, so removing it must not touch the target.
    QVERIFY(QFile::link(target, m_root + "/link.bin"));
    auto c = open(m_root);
    int fired = 0;
    EventManager::instance().on<DownloadTaskSaveDirDeletedEvent>(c.get(), [&] { ++fired; });
    QSignalSpy notices(&Notifier::instance(), &Notifier::shown);
    c->pressAndHoldRow(0);
    // "sub" is not empty and sorts first: it fails, the rest are still tried.
    for (const char* name : {"sub", "big.iso", "link.bin"})
        c->setRowSelected(rowOf(c->browser()->entries(), name), true);
    TestApp::await(c->deleteSelectedEntries());
    TestApp::await(c->browser()->listed());
    QVERIFY(QFileInfo(m_root + "/sub/a.bin").exists());
    QVERIFY(!QFileInfo::exists(m_root + "/big.iso"));
    // exists() follows the link, and the target still exists, so only isSymLink() shows the link
    // itself is gone.
    QVERIFY(!QFileInfo(m_root + "/link.bin").isSymLink());
    QVERIFY(QFileInfo::exists(target));  // the link went, not what it points at
    QCOMPARE(rows(c->browser()->entries()), (QStringList{"sub|dir", "small.txt|3.00 B"}));
    // Only the failed folder stays selected. One notice names it and not the deleted entries, and
    // the deleted-folder event fires once for the whole call.
    QCOMPARE(c->selectedCount(), 1);  // the failed entry stays selected
    QCOMPARE(notices.count(), 1);
    QVERIFY(notices.at(0).at(1).toString().contains("sub"));
    QVERIFY(!notices.at(0).at(1).toString().contains("big.iso"));
    QTRY_COMPARE(fired, 1);
}

void FileBrowserTest::deleteSparesRunningTasks() {
    // The busy path is the parent of the opened folder, so a file two levels below it is spared
    // too.
    m_busy = {m_root + "/sub"};
    writeFile(m_root + "/sub/inner/part.bin", 1);
    auto c = open(m_root + "/sub/inner");
    int fired = 0;
    EventManager::instance().on<DownloadTaskSaveDirDeletedEvent>(c.get(), [&] { ++fired; });
    QSignalSpy notices(&Notifier::instance(), &Notifier::shown);
    c->setRowSelected(rowOf(c->browser()->entries(), "part.bin"), true);
    TestApp::await(c->deleteSelectedEntries());
    QVERIFY(QFileInfo::exists(m_root + "/sub/inner/part.bin"));
    QCOMPARE(notices.count(), 1);
    // The short wait lets a queued event arrive before asserting that none fired.
    QTest::qWait(20);
    QCOMPARE(fired, 0);  // nothing was deleted
}

void FileBrowserTest::shareCopiesUrisAndText() {
    auto c = open(m_root);
    c->setRowSelected(rowOf(c->browser()->entries(), "small.txt"), true);
    c->setRowSelected(rowOf(c->browser()->entries(), "big.iso"), true);
    c->shareSelected();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    // URLs and text follow the row order, not the order of selection, and the text is
    // newline-joined with no trailing newline.
    QCOMPARE(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(m_root + "/big.iso"),
                                        QUrl::fromLocalFile(m_root + "/small.txt")}));
    QCOMPARE(data->text(), m_root + "/big.iso\n" + m_root + "/small.txt");
    QCOMPARE(c->selectedCount(), 2);  // the selection stays
}

void FileBrowserTest::routeFollowsTheTaskManager() {
    DownloadManager& manager = DownloadManager::instance();
    // The route binding takes its root from the manager's download folder and its busy paths from
    // the task list. Both are set up before the scope is built.
    api::DownloaderConfig config = manager.downloaderConfig();
    config.downloadDir = m_root;
    manager.setDownloaderConfig(config);
    DownloadTask* running = addTask(m_root + "/sub", DownloadStatus::Downloading);
    addTask(m_root + "/big.iso", DownloadStatus::Paused);
    addTask(m_root + "/small.txt", DownloadStatus::Completed);

    // The route argument is the folder to open; the binding registers a controller in the scope.
    RouteScope scope{QVariant(m_root)};
    FileBrowserBinding().dependencies(scope);
    FileBrowserController* c = scope.find<FileBrowserController>();
    QVERIFY(c);
    TestApp::await(c->browser()->listed());
    QCOMPARE(c->rootPath(), m_root);
    QVERIFY(c->isInDownloadRootDir());
    int fired = 0;
    EventManager::instance().on<DownloadTaskSaveDirDeletedEvent>(c, [&] { ++fired; });

    // Only the downloading task's files are spared.
    c->setRowSelected(rowOf(c->browser()->entries(), "big.iso"), true);
    c->setRowSelected(rowOf(c->browser()->entries(), "small.txt"), true);
    // The selection made at the root survives navigating into "sub", so one delete call covers
    // entries in both folders.
    c->openRow(rowOf(c->browser()->entries(), "sub"));
    TestApp::await(c->browser()->listed());
    c->setRowSelected(rowOf(c->browser()->entries(), "a.bin"), true);
    TestApp::await(c->deleteSelectedEntries());
    QVERIFY(!QFileInfo::exists(m_root + "/big.iso"));
    QVERIFY(!QFileInfo::exists(m_root + "/small.txt"));
    // a.bin sits under the downloading task's save path, so it is spared. The paused and completed
    // tasks don't protect their files.
    QVERIFY(QFileInfo::exists(m_root + "/sub/a.bin"));
    QTRY_COMPARE(fired, 1);

    // Read again at each use: paused, its files may go; another folder is no longer the root.
    running->setStatus(DownloadStatus::Paused);
    // a.bin stayed selected after being spared, so the same call tries it again, now that its task
    // is paused.
    TestApp::await(c->deleteSelectedEntries());
    QVERIFY(!QFileInfo::exists(m_root + "/sub/a.bin"));
    QTRY_COMPARE(fired, 2);
    c->backArrow();
    TestApp::await(c->browser()->listed());
    // Changing the download folder alone makes the current folder stop counting as the root,
    // without any navigation.
    config.downloadDir = m_root + "/sub";
    manager.setDownloaderConfig(config);
    QVERIFY(!c->isInDownloadRootDir());
}

QTEST_MAIN(FileBrowserTest)
#include "tst_file_browser.moc"
