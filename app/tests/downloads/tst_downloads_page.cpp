/*
 * Checks the downloads page and its helpers against an in-process engine double, with tasks built
 * directly in the manager's model instead of coming from an engine. Each test adds tasks with
 * addTask, opens the page through the router with openPage, and drives the controller, its filter
 * chips, the file dialog or the row pulses. cleanup routes away, runs pending deferred deletes,
 * clears the model and clears the double, so the next test starts empty. initTestCase points the
 * api layer at the double's port and loads the root window once for all tests.
 */
#include "Core/Download/DownloadManager.h"
#include "Core/Download/DownloadTask/DownloadTask.h"
#include "Core/Download/LibDlengine/api/api.h"
#include "Core/Download/Watch/TaskSnapshot.h"
#include "MyApp.h"
#include "ServiceDouble.h"
#include "TaskSamples.h"
#include "TestApp.h"
#include "pages/DownloadScreen/DownloadController.h"
#include "toolkit/Async.h"
#include "toolkit/Locator.h"
#include "toolkit/Notifier.h"
#include "toolkit/Router.h"
#include "widgets/Animation/StateAnimationState.h"
#include "widgets/Download/DownloadItemController.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <set>

Q_IMPORT_QML_PLUGIN(TarvioPlugin)

using TaskSamples::engineTask;
using TaskSamples::hashOf;
using TaskSamples::twoFiles;

namespace {
// createAt grows by i seconds, so a larger i is newer and appears higher in the newest-first list.
// The manager is the parent, and the name defaults to the hash of i.
DownloadTask* addTask(int i, DownloadStatus status, const QString& name = {}) {
    DownloadTask::Init init;
    init.createAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(i);
    init.name = name.isEmpty() ? hashOf(i) : name;
    init.savepath = QStringLiteral("/tmp/downloads");
    init.status = status;
    init.magnet = QStringLiteral("magnet:?xt=urn:btih:") + hashOf(i);
    auto* task = new DownloadTask(init, &DownloadManager::instance());
    DownloadManager::instance().taskModel()->append(task);
    return task;
}

// The pulses of the rows shown: each is a child of an item below the window's.
QList<StateAnimationState*> pulsesBelow(QQuickItem* item) {
    QList<StateAnimationState*> found =
        item->findChildren<StateAnimationState*>(QString(), Qt::FindDirectChildrenOnly);
    // Recurses through every item, gathering each one's direct StateAnimationState children.
    for (QQuickItem* child : item->childItems()) found << pulsesBelow(child);
    return found;
}

// Each dataChanged emission covers the inclusive row range from its first to its second index; the
// set merges repeats, so a row changed twice counts once.
std::set<int> changedRows(const QSignalSpy& spy) {
    std::set<int> rows;
    for (const auto& args : spy)
        for (int r = args.at(0).toModelIndex().row(); r <= args.at(1).toModelIndex().row(); ++r)
            rows.insert(r);
    return rows;
}
}  // namespace

class DownloadsPageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void chipsFollowTheListRowByRow();
    void highlightMatches_data();
    void highlightMatches();
    void highlightPulsesTheMatchingRow();
    void linkDialogInput();
    void createBodies();
    void dialogCreatesOnceInTheTypedFolder();
    void dialogOfAGoneTaskCreatesNothing();
    void rowTapOpensTheNewestPagesDialog();
    void namesShowAsPlainText();
    void leftPageIgnoresLaterChanges();

private:
    DownloadController* openPage(const QVariant& argument = {});

    // Serves as the preferences folder and as the base for typed download folders.
    QTemporaryDir m_dir;
    TestApp::Root m_root;
    ServiceDouble m_engine;
};

void DownloadsPageTest::initTestCase() {
    TestApp::usePreferences(m_dir);
    api::init(QStringLiteral("127.0.0.1:%1").arg(m_engine.port()), QStringLiteral("token"));
    m_root = TestApp::loadRoot();
    QVERIFY(m_root.window);
    Router::instance().setRoutes(MyApp::routes());
}

void DownloadsPageTest::cleanup() {
    Router::instance().replaceAll(QStringLiteral("/notFound"));
    // Destroys controllers queued for deletion by the route change before the model is cleared
    // under them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DownloadManager::instance().taskModel()->clear();
    m_engine.clear();
}

DownloadController* DownloadsPageTest::openPage(const QVariant& argument) {
    Router::instance().push(QStringLiteral("/download"), argument);
    auto* controller = qobject_cast<DownloadController*>(Router::instance().currentController());
    // nullptr when the controller on top is not a DownloadController.
    return controller;
}

void DownloadsPageTest::chipsFollowTheListRowByRow() {
    QList<DownloadTask*> tasks;
    for (int i = 0; i < 1000; ++i) tasks << addTask(i, DownloadStatus::Downloading);
    DownloadController* page = openPage();
    QVERIFY(page);
    DownloadFilterModel* all = page->chip(0);
    DownloadFilterModel* downloading = page->chip(1);
    QCOMPARE(all->count(), 1000);
    QCOMPARE(downloading->count(), 1000);
    // Task 999 is the newest, so it sits at row 0; task i sits at row 999 - i.
    QCOMPARE(all->taskAt(0), tasks.last());  // newest first

    QSignalSpy changed(downloading, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(downloading, &QAbstractItemModel::modelReset);
    QSignalSpy layouts(downloading, &QAbstractItemModel::layoutChanged);
    QSignalSpy removed(downloading, &QAbstractItemModel::rowsRemoved);
    // A tick that pauses ten tasks changes their ten rows, the oldest ten, shown last (a row's
    // bytes and speed are read off its task, not its row).
    QList<api::Task> answer;
    for (int i = 0; i < 10; ++i) {
        api::Task paused = engineTask(i, 500, 10);
        paused.status = api::Status::pause;
        answer << paused;
    }
    const TaskSnapshot snapshot(answer);
    // Tasks 0 to 9 are the oldest, at rows 999 down to 990, and only those rows may change, with
    // no reset, relayout or removal.
    for (int i = 0; i < 10; ++i) tasks[i]->applySnapshot(snapshot);
    QCOMPARE(changedRows(changed),
             (std::set<int>{990, 991, 992, 993, 994, 995, 996, 997, 998, 999}));
    QCOMPARE(resets.count() + layouts.count() + removed.count(), 0);

    changed.clear();
    // Paused tasks stay in chip 1, so its count holds at 1000 and continue-all becomes available.
    for (DownloadTask* task : tasks) task->setStatus(DownloadStatus::Paused);
    QCOMPARE(resets.count() + layouts.count() + removed.count(), 0);
    QCOMPARE(downloading->count(), 1000);
    QVERIFY(page->canContinueAll());

    // A completed task leaves chip 1 for chip 2, and a recycled one leaves chip 0 for chip 3, each
    // without a model reset.
    tasks[5]->setStatus(DownloadStatus::Completed);
    QCOMPARE(downloading->count(), 999);  // at once, without a store
    QCOMPARE(page->chip(2)->count(), 1);
    tasks[6]->setStatus(DownloadStatus::InRecycleBin);
    QCOMPARE(all->count(), 999);
    QCOMPARE(page->chip(3)->count(), 1);
    QCOMPARE(resets.count(), 0);
}

void DownloadsPageTest::highlightMatches_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("match");
    const QString hash = hashOf(0xabc);
    const QString magnet = "magnet:?xt=urn:btih:" + hash;
    QTest::newRow("whole magnet") << magnet << magnet << true;
    // A bare hash matches a magnet key whatever its case; an empty key or the text "null" matches
    // nothing.
    QTest::newRow("bare hash of a magnet task") << hash << magnet << true;
    QTest::newRow("upper-case hash") << hash.toUpper() << magnet << true;
    QTest::newRow("torrent task by hash") << hash << hash << true;
    QTest::newRow("other hash") << hashOf(1) << magnet << false;
    QTest::newRow("url task matches nothing") << ""
                                              << "" << false;
    QTest::newRow("missing argument") << "null" << magnet << false;
}

void DownloadsPageTest::highlightMatches() {
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(bool, match);
    QCOMPARE(DownloadController::matchesHighlight(text, key), match);
}

void DownloadsPageTest::highlightPulsesTheMatchingRow() {
    addTask(1, DownloadStatus::Paused);
    addTask(2, DownloadStatus::Paused);
    // The hash of task 1 is passed as the route argument and becomes the highlight key.
    DownloadController* page = openPage(hashOf(1));
    QVERIFY(page);
    // Each row has its own pulse; a pulse that ran has counted half-cycles.
    QList<StateAnimationState*> pulses;
    QTRY_COMPARE((pulses = pulsesBelow(m_root.window->contentItem())).size(), 2);
    const auto pulsed = [&] {
        QList<StateAnimationState*> ran;
        for (StateAnimationState* pulse : pulses)
            if (pulse->count() > 0) ran << pulse;
        return ran;
    };
    QTRY_COMPARE(pulsed().size(), 1);
    StateAnimationState* matched = pulsed().front();
    // The matched pulse runs four half-cycles and stops there.
    QTRY_COMPARE_WITH_TIMEOUT(matched->count(), 4, 10000);
    // The same key set again pulses the same row again, and only it.
    QSignalSpy again(matched, &StateAnimationState::countChanged);
    page->setHighlightKey(hashOf(1));
    // It must count again and settle back at 4, showing it restarted.
    QTRY_COMPARE_WITH_TIMEOUT(again.count() > 1 && matched->count() == 4, true, 10000);
    QCOMPARE(pulsed(), QList<StateAnimationState*>{matched});
}

void DownloadsPageTest::linkDialogInput() {
    DownloadController* page = openPage();
    QVERIFY(page);
    page->openLinkDialog();
    // This magnet is refused and the error shows; the next link is refused too, and reopening the
    // dialog hides the error.
    QVERIFY(!TestApp::await(
        page->addLink(QStringLiteral("magnet:?xt=urn:btih:ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"))));
    QVERIFY(!page->linkErrorHidden());
    QVERIFY(!TestApp::await(page->addLink(QStringLiteral("HTTP://127.0.0.1/a.iso"))));
    page->openLinkDialog();
    QVERIFY(page->linkErrorHidden());
}

void DownloadsPageTest::createBodies() {
    api::ResolveResult result;
    result.res.name = QStringLiteral("../pack");
    api::FileInfo a;
    a.name = QStringLiteral("a.iso");
    a.path = QStringLiteral("disc/../one");
    a.size = 3;
    a.req = api::Request::forLink(QStringLiteral("http://127.0.0.1/a.iso"));
    api::FileInfo b = a;
    b.name = QStringLiteral("b.iso");
    b.path = QString();
    b.req = api::Request::forLink(QStringLiteral("http://127.0.0.1/b.iso"));
    result.res.files = {a, b};

    // Per file: each its own request, under the resource's folder, nothing
    // climbing out.
    const auto perFile = DownloadTask::createBodies(result, {1, 0}, "pack", "/d", {});
    QCOMPARE(perFile.size(), 2);
    QCOMPARE(perFile[0].req->url, QStringLiteral("http://127.0.0.1/b.iso"));
    QCOMPARE(perFile[0].opt.path, QStringLiteral("/d/pack"));
    QCOMPARE(perFile[0].opt.name, QStringLiteral("b.iso"));
    QCOMPARE(perFile[1].opt.path, QStringLiteral("/d/pack/disc/one"));
    QVERIFY(perFile[1].opt.selectFiles.isEmpty());
    QVERIFY(!perFile[0].rid);

    result.id = QStringLiteral("r1");
    // With an id there is a single body that carries the selection and the bare folder.
    const auto byId = DownloadTask::createBodies(result, {1, 0}, "pack", "/d", {});
    QCOMPARE(byId.size(), 1);
    QCOMPARE(byId[0].rid, QStringLiteral("r1"));
    QCOMPARE(byId[0].opt.selectFiles, (QList<qint64>{1, 0}));
    QCOMPARE(byId[0].opt.path, QStringLiteral("/d"));
    QCOMPARE(byId[0].toJson().value("opt").toObject().value("extra").toObject(),
             (QJsonObject{{"connections", 0}, {"autoTorrent", true}}));

    result.id.clear();
    result.res.files[0].req.reset();
    // Without an id, a file lacking its request makes the call throw.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             DownloadTask::createBodies(result, {1, 0}, "pack", "/d", {}));
}

void DownloadsPageTest::dialogCreatesOnceInTheTypedFolder() {
    DownloadTask* task = addTask(1, DownloadStatus::FetchMetadataSuccess);
    task->setResolveResult(twoFiles());
    DownloadController* page = openPage();
    QVERIFY(page);
    Async::runDetached(page->showResolveDialog(task));
    QCOMPARE(page->fileTree()->selectedCount(), 2);

    const QString typed = m_dir.filePath(QStringLiteral("typed"));
    page->setDownloadDirText(typed);
    // The final flag holds the reply until release(), so the second tap lands while the first
    // request is still open.
    m_engine.script("POST", "/api/v1/tasks",
                    {200, R"({"code":0,"data":"r1"})", "application/json", true});
    QSignalSpy finished(page, &DownloadController::resolveFinished);
    page->startResolvedDownload();
    page->startResolvedDownload();  // a second tap while the first is on its way
    QTRY_COMPARE(m_engine.requests("POST", "/api/v1/tasks").size(), size_t(1));
    m_engine.release();
    QTRY_COMPARE(finished.count(), 1);
    // Gives a late second request time to show up before the count is checked.
    QTest::qWait(100);
    const auto sent = m_engine.requests("POST", "/api/v1/tasks");
    QCOMPARE(sent.size(), size_t(1));
    const QJsonObject body =
        QJsonDocument::fromJson(QByteArray::fromStdString(sent[0].body)).object();
    QCOMPARE(body.value("rid").toString(), QStringLiteral("r1"));
    QCOMPARE(body.value("opt").toObject().value("path").toString(), typed);
    QCOMPARE(task->status(), DownloadStatus::Downloading);
    QCOMPARE(task->savepath(), typed);

    // A relative folder is refused with a notice; nothing goes to the engine.
    m_engine.clear();
    page->setDownloadDirText(QStringLiteral("relative/folder"));
    // A relative folder is refused, and nothing reaches the engine.
    QVERIFY(!TestApp::await(page->createResolvedDownload()));
    QVERIFY(m_engine.requests().empty());
}

void DownloadsPageTest::dialogOfAGoneTaskCreatesNothing() {
    // QPointer becomes null on delete, so the dialog holds no dangling task.
    QPointer<DownloadTask> task = addTask(1, DownloadStatus::FetchMetadataSuccess);
    task->setResolveResult(twoFiles());
    DownloadController* page = openPage();
    QVERIFY(page);
    Async::runDetached(page->showResolveDialog(task));
    page->setDownloadDirText(m_dir.filePath(QStringLiteral("typed")));
    // Deleted for good while its dialog is open: no engine task may start unseen.
    DownloadManager::instance().taskModel()->remove(task);
    delete task;
    m_engine.clear();
    // Creating from the dialog of the deleted task returns false and sends no request.
    QVERIFY(!TestApp::await(page->createResolvedDownload()));
    QVERIFY(m_engine.requests().empty());
}

void DownloadsPageTest::rowTapOpensTheNewestPagesDialog() {
    DownloadTask* task = addTask(1, DownloadStatus::FetchMetadataSuccess);
    api::ResolveResult result;
    result.res.name = QStringLiteral("pack");
    api::FileInfo f;
    f.name = QStringLiteral("a.iso");
    // Three copies of one file; the dialog must select all three.
    result.res.files = {f, f, f};
    task->setResolveResult(result);
    // The page pushed twice: only the one on top opens the dialog.
    DownloadController* below = openPage();
    DownloadController* top = openPage();
    QVERIFY(below && top && below != top);
    // Only the page on top fills its tree and name; the one below stays empty.
    DownloadItemController::instance().tapRow(task);
    QTRY_COMPARE(top->fileTree()->selectedCount(), 3);
    QCOMPARE(top->taskName(), QStringLiteral("pack"));
    QCOMPARE(below->fileTree()->selectedCount(), 0);
    QVERIFY(below->taskName().isEmpty());
}

void DownloadsPageTest::namesShowAsPlainText() {
    ServiceDouble pixel;
    // Answers any request with a small image, so any fetch of the img source would be recorded.
    pixel.scriptFallback({200, "GIF89a", "image/gif"});
    const QString img = QStringLiteral("<img src=\"http://127.0.0.1:%1/px\">").arg(pixel.port());
    addTask(1, DownloadStatus::Paused, img + QStringLiteral("name"));
    DownloadController* page = openPage();
    QVERIFY(page);
    Notifier::instance().show(img, img);
    QTRY_VERIFY(m_root.window->findChildren<QQuickItem*>().size() > 0);
    // After the wait, no request reached the pixel server, so neither the task name nor the notice
    // loaded the image.
    QTest::qWait(800);  // long enough for an image fetch to go out
    QVERIFY(pixel.requests().empty());
    Notifier::instance().dismiss();
}

void DownloadsPageTest::leftPageIgnoresLaterChanges() {
    DownloadTask* task = addTask(1, DownloadStatus::Downloading);
    QPointer<DownloadController> page = openPage();
    QVERIFY(page);
    Router::instance().replaceAll(QStringLiteral("/notFound"));
    // Waits until the page object is destroyed.
    QTRY_VERIFY(!page);
    task->setStatus(DownloadStatus::Paused);
    // Later changes, a store signal and a removal reach no page, and no DownloadController stays
    // registered.
    emit DownloadManager::instance().tasksStored();
    DownloadManager::instance().taskModel()->remove(task);
    QVERIFY(!Locator::instance().isRegistered<DownloadController>());
    QCOMPARE(DownloadManager::instance().taskModel()->count(), 0);
}

QTEST_MAIN(DownloadsPageTest)
#include "tst_downloads_page.moc"
