/*
 * Tests the detail page, a DetailController opened through DetailBinding and shown by the Router,
 * against two HTTP doubles. m_service plays the app's web service for the detail, favourite,
 * rating, keyword and search calls. m_engine plays the download engine's API for the task list and
 * magnet resolve. init resets preferences and both scripts and queues one refused resolve, so a
 * resolve fails unless a test scripts otherwise. cleanup releases held replies, routes away, waits
 * for the page to be destroyed, retires every task and fails the test if any coroutine threw an
 * uncaught error. The tests cover reading and rejecting the detail record, time and score wording,
 * resolve retries and abandonment, favourites, ratings, keywords, download tasks, copying the
 * magnet link, the keyword page and plain-text display.
 */
#include "Core/Download/DownloadManager.h"
#include "Core/Download/DownloadTask/DownloadTask.h"
#include "Core/Download/LibDlengine/api/api.h"
#include "Core/Locale/Messages.h"
#include "Global.h"
#include "MyApp.h"
#include "ServiceDouble.h"
#include "TestApp.h"
#include "common/Event/EventManager.h"
#include "common/Event/Events.h"
#include "common/entity/FileModel.h"
#include "pages/DetailScreen/DetailBinding.h"
#include "pages/DetailScreen/DetailController.h"
#include "pages/DetailScreen/DetailProvider.h"
#include "pages/ProfileScreen/ProfileController.h"
#include "pages/SearchScreen/CopySearchScreen/CopySearchScreenController.h"
#include "toolkit/Async.h"
#include "toolkit/Locator.h"
#include "toolkit/Notifier.h"
#include "toolkit/Router.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

// Links the statically built QML plugin so the root window can load its module.
Q_IMPORT_QML_PLUGIN(TarvioPlugin)

namespace {
// Letter case as the service sends it: the copied link keeps it.
const QString hash = QStringLiteral("ABCDEFabcdef0123456789abcdef0123456789ab");
// 2^53 + 1 has no exact double, so a detail id that passed through a double anywhere would fail
// the exact query and body comparisons.
const qint64 detailId = 9007199254740993;  // past 2^53
const QString magnetPrefix = QStringLiteral("magnet:?xt=urn:btih:");

// ServiceDouble reports request values as std::string; this turns them into QString for
// comparison.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

std::string json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Baseline detail record. The markup in filename checks plain-text display, and the empty keyword
// checks ordering. The nulls must read as 0, and a last download 3 h 5 s ago must read as 3 hours.
QJsonObject detail() {
    return {{"statusCode", 200},
            {"magnet", hash},
            {"filename", "<b>Big</b> pack"},
            {"total_size", 3 * 1024 * 1024},
            {"average_rating", 3.2},
            {"last_downloaded_at",
             QDateTime::currentDateTime().addSecs(-3 * 3600 - 5).toString(Qt::ISODate)},
            {"download_count", 7},
            {"num_ratings", 4},
            {"my_rating", QJsonValue::Null},
            {"favourited_count", QJsonValue::Null},
            {"keywords", QJsonArray{"a", "", "b"}}};
}

// Returns a copy with one key replaced; inserting QJsonValue::Undefined removes the key instead.
QJsonObject withValue(QJsonObject object, const QString& key, const QJsonValue& value) {
    object.insert(key, value);
    return object;
}

FileModel file() {
    FileModel model;
    model.id = 1;
    model.detailid = detailId;
    model.filename = QStringLiteral("Big pack");
    // An ext with & and # checks that the filetype query value arrives intact.
    model.ext = QStringLiteral("m&v #1");
    model.ctime = QStringLiteral("2024-01-02");
    return model;
}

// Engine resource JSON with one entry per (name, size); the resource's own size is fixed at 6
// whatever the files add up to.
QJsonObject resource(const QList<std::pair<QString, qint64>>& files) {
    QJsonArray list;
    for (const auto& [name, size] : files)
        list.append(QJsonObject{{"path", ""}, {"name", name}, {"size", size}});
    return {{"name", "pack"}, {"size", 6}, {"range", false}, {"files", list}, {"hash", hash}};
}

// A successful resolve envelope: code 0 with the resource under data.res.
std::string resolved(const QList<std::pair<QString, qint64>>& files) {
    return json(
        {{"code", 0}, {"msg", ""}, {"data", QJsonObject{{"id", "r1"}, {"res", resource(files)}}}});
}

// A resolve answered with HTTP 200 but code 1, which the page counts as a failed attempt.
const std::string refused = R"({"code":1,"msg":"no peers"})";

QStringList fileNames(const ResourceFileModel& files) {
    QStringList names;
    for (const auto& f : files.files()) names << f.name;
    return names;
}

// Builds the expected count phrase the way the page does, a translated pattern with the number as
// its argument.
QString unit(const char* key, int count) {
    return Messages::translateWithArgs(QString::fromUtf8(key), {QString::number(count)});
}
}  // namespace

class DetailTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void detailFillsThePage();
    void unusableDetailShowsNothing_data();
    void unusableDetailShowsNothing();
    void timeDifference_data();
    void timeDifference();
    void scoreWords_data();
    void scoreWords();

    void failingResolveTriesThreeTimes();
    void resolveSucceedingLateFillsOnce();
    void taskWithFilesNeedsNoResolve();
    void closedPageAbandonsItsResolve();
    void ownerGoneAbandonsTheResolve();

    void favouriteWaitsAndHoldsTheIdOnce();
    void ratingSendsOnlyAChange();
    void keywordsAddAndRemove();
    void downloadCreatesTheTaskThenShowsIt();
    void copyKeepsTheHashAsSent();
    void magnetFieldGivesTheHashAlone_data();
    void magnetFieldGivesTheHashAlone();
    void keywordOpensItsOwnPage();
    void pageShowsTextsPlain();

private:
    // Opens the given file's detail page and returns its controller, or null if the router did not
    // land on a detail page.
    DetailController* openPage(const FileModel& model = file());
    void scriptDetail(const QJsonObject& body, int status = 200);
    // An engine with no tasks whose resolves answer `replies` in turn.
    void scriptEngine(const std::vector<ServiceDouble::Reply>& replies);
    // A fresh script for one service call, so that the replies queued before are gone.
    void scriptOnly(const std::string& method, const std::string& path, ServiceDouble::Reply reply);

    // Recreated per test by TestApp::startClean.
    std::optional<QTemporaryDir> m_dir;
    ServiceDouble m_service;
    // The engine API double, separate from m_service so engine and service traffic are counted
    // apart.
    ServiceDouble m_engine;
    // Loaded once in initTestCase and shared by every test.
    TestApp::Root m_root;
    // Filled by the uncaught-error handler; cleanup requires it to stay empty.
    QStringList m_uncaught;
    // Turns null when the page is destroyed; cleanup waits for that.
    QPointer<DetailController> m_page;
};

void DetailTest::initTestCase() {
    // Every uncaught coroutine error is recorded instead of being lost, and cleanup fails the test
    // on any.
    Async::setUncaughtHandler([this](const QString& what) { m_uncaught << what; });
    // Points the engine API client at m_engine's port before any page or task touches it.
    api::init(QStringLiteral("127.0.0.1:%1").arg(m_engine.port()), QStringLiteral("token"));
    m_root = TestApp::loadRoot();
    QVERIFY(m_root.window);
    // Routes are set once; every test navigates within this router and window.
    Router::instance().setRoutes(MyApp::routes());
}

void DetailTest::init() {
    TestApp::startClean(m_dir, qs(m_service.apiUrl()));
    // Drops replies and recorded requests left from the previous test.
    m_service.clear();
    m_uncaught.clear();
    // By default every resolve is refused, so pages that resolve do not fill their file lists.
    scriptEngine({{200, refused}});
}

void DetailTest::scriptEngine(const std::vector<ServiceDouble::Reply>& replies) {
    m_engine.clear();
    // Any engine call without its own script gets a success with null data.
    m_engine.scriptFallback({200, R"({"code":0,"msg":"","data":null})"});
    m_engine.script("GET", "/api/v1/tasks", {200, R"({"code":0,"msg":"","data":[]})"});
    // The resolve replies are queued in the given order, one per request.
    for (const auto& reply : replies) m_engine.script("POST", "/api/v1/resolve", reply);
}

void DetailTest::scriptOnly(const std::string& method, const std::string& path,
                            ServiceDouble::Reply reply) {
    m_service.clear();
    m_service.script(method, path, std::move(reply));
}

void DetailTest::cleanup() {
    // Held replies are released first, so requests still waiting can finish before the page goes.
    m_service.release();
    m_engine.release();
    // Replacing the whole stack with /notFound lets the view drop the detail page.
    Router::instance().replaceAll(QStringLiteral("/notFound"));
    // The page is disposed once the view has let it go; nothing of it may reach the next test.
    QTRY_VERIFY(!m_page);
    // Tasks are retired and the model cleared, so no task from this test matches the next page's
    // hash.
    for (DownloadTask* task : DownloadManager::instance().downloadTasks()) task->retire();
    DownloadManager::instance().taskModel()->clear();
    while (Notifier::instance().isVisible()) Notifier::instance().dismiss();
    QCOMPARE(m_uncaught, QStringList());
}

void DetailTest::scriptDetail(const QJsonObject& body, int status) {
    // Scripts the next detail request; status lets a test answer with an HTTP error.
    m_service.script("GET", "/api/detail/", {status, json(body)});
}

DetailController* DetailTest::openPage(const FileModel& model) {
    DetailBinding::open(model);
    // currentController is whatever the router shows now, so the cast also checks that the detail
    // route was reached.
    m_page = qobject_cast<DetailController*>(Router::instance().currentController());
    return m_page;
}

void DetailTest::detailFillsThePage() {
    scriptDetail(detail());
    DetailController* page = openPage();
    QVERIFY(page);
    // The download button follows the hash as well as the task.
    QSignalSpy state(page, &DetailController::downloadStateChanged);
    QTRY_COMPARE(page->fileName(), QStringLiteral("<b>Big</b> pack"));
    QVERIFY(!page->isLoading());
    QCOMPARE(page->downloadState(), DetailController::DownloadState::Ready);
    QCOMPARE(state.count(), 1);

    const auto asked = m_service.requests("GET", "/api/detail/");
    QCOMPARE(asked.size(), size_t(1));
    // The id arrives as sent, all digits intact.
    QCOMPARE(qs(*asked[0].queryValue("detailid")), QString::number(detailId));
    // The file's ext goes out as filetype, & and # included.
    QCOMPARE(qs(*asked[0].queryValue("filetype")), QStringLiteral("m&v #1"));

    QCOMPARE(page->infoHash(), hash);
    QCOMPARE(page->totalSize(), 3.0 * 1024 * 1024);
    QCOMPARE(page->downloadCount(), 7);
    QCOMPARE(page->numRatings(), 4);
    // Null my_rating and favourited_count read as 0.
    QCOMPARE(page->myRating(), 0);
    QCOMPARE(page->favouritedCount(), 0);
    QCOMPARE(page->selectedRating(), 0);
    // The empty keyword is kept but moved after the others.
    QCOMPARE(page->keywords(), (QStringList{"a", "b", ""}));
    // 3 h 5 s ago gives 3 hours, since the page counts only whole units.
    QCOMPARE(page->lastDownloadedText(),
             Messages::translateWithArgs(QStringLiteral("%s前有人下载"), {unit("%s小时", 3)}));
    // The summary is the score word for 3.2, then the average and the count of ratings in
    // parentheses.
    QCOMPARE(page->ratingSummary(),
             Messages::translate(QStringLiteral("一般")) + QStringLiteral(" (3.2, 4)"));
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/detail"));
}

void DetailTest::unusableDetailShowsNothing_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QJsonObject>("body");
    // Each row is an HTTP error or one malformed field. Any of them must leave the whole record
    // unshown rather than partly shown.
    QTest::newRow("status 500") << 500 << detail();
    QTest::newRow("status 403") << 403 << detail();
    QTest::newRow("keyword not a text")
        << 200 << withValue(detail(), "keywords", QJsonArray{"a", 3});
    QTest::newRow("rating as text") << 200 << withValue(detail(), "my_rating", "5");
    // Undefined removes the filename key from the record.
    QTest::newRow("no file name") << 200 << withValue(detail(), "filename", QJsonValue::Undefined);
    QTest::newRow("unreadable date") << 200 << withValue(detail(), "last_downloaded_at", "soon");
}

void DetailTest::unusableDetailShowsNothing() {
    QFETCH(int, status);
    QFETCH(QJsonObject, body);
    scriptDetail(body, status);
    DetailController* page = openPage();
    QVERIFY(page);
    // The request has gone out once before the page is inspected.
    QTRY_COMPARE(m_service.requests("GET", "/api/detail/").size(), size_t(1));
    QTRY_VERIFY(!page->isLoading());
    // A short pause lets any late update land before the fields are checked.
    QTest::qWait(50);
    QCOMPARE(page->fileName(), QString());
    QCOMPARE(page->infoHash(), QString());
    QCOMPARE(page->numRatings(), 0);
    // With no record the keyword list holds a single empty string.
    QCOMPARE(page->keywords(), QStringList{QString()});
    // The file list keeps its fetching status text.
    QCOMPARE(page->fileListStatus(), Messages::translate(QStringLiteral("获取中")));
    QCOMPARE(page->downloadState(), DetailController::DownloadState::NoHash);
    // Without a hash nothing is resolved.
    QVERIFY(m_engine.requests("POST", "/api/v1/resolve").empty());
}

void DetailTest::timeDifference_data() {
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("expected");
    const qint64 minute = 60, hour = 3600, day = 86400;
    // Worked cases, whole units rounded down. 45 s gives 0 minutes. 3 h 59 min gives 3 hours.
    // Months count 30 days, so 364 days gives 12 months. Years count 365 days, so 800 days gives 2
    // years. Ten years gives an empty text.
    QTest::newRow("45 s") << qint64(45) << unit("%s分钟", 0);
    QTest::newRow("59 min") << 59 * minute << unit("%s分钟", 59);
    QTest::newRow("60 min") << 60 * minute << unit("%s小时", 1);
    QTest::newRow("3 h 59 min") << 3 * hour + 59 * minute << unit("%s小时", 3);
    QTest::newRow("29 d") << 29 * day << unit("%s天", 29);
    QTest::newRow("30 d") << 30 * day << unit("%s月", 1);
    QTest::newRow("364 d") << 364 * day << unit("%s月", 12);
    QTest::newRow("365 d") << 365 * day << unit("%s年", 1);
    QTest::newRow("800 d") << 800 * day << unit("%s年", 2);
    QTest::newRow("ten years") << 3650 * day << QString();
    // A time in the future reads as 0 minutes.
    QTest::newRow("in the future") << -5 * hour << unit("%s分钟", 0);
}

void DetailTest::timeDifference() {
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, expected);
    // A fixed "now" keeps the results independent of the clock.
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0));
    QCOMPARE(DetailController::timeDifference(now.addSecs(-secondsAgo), now), expected);
}

void DetailTest::scoreWords_data() {
    QTest::addColumn<double>("average");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("text");
    // Each row pins the score word at a band edge: 4, 3.5 and 3.49 sit on either side of 3.5, and
    // 2.0 and 1.9 on either side of 2. NaN falls to the lowest word.
    QTest::newRow("4") << 4.0 << "超赞"
                       << "4.0";
    QTest::newRow("3.5") << 3.5 << "赞"
                         << "3.5";
    QTest::newRow("3.49") << 3.49 << "一般"
                          << "3.49";
    QTest::newRow("2.0") << 2.0 << "差劲"
                         << "2.0";
    QTest::newRow("1.9") << 1.9 << "糟糕"
                         << "1.9";
    QTest::newRow("not a number") << qQNaN() << "糟糕"
                                  << "nan";
}

void DetailTest::scoreWords() {
    QFETCH(double, average);
    QFETCH(QString, word);
    QFETCH(QString, text);
    QCOMPARE(DetailController::getScoreDesc(average), Messages::translate(word));
    QCOMPARE(DetailController::ratingText(average), text);
}

void DetailTest::failingResolveTriesThreeTimes() {
    scriptDetail(detail());
    DetailController* page = openPage();
    QVERIFY(page);
    // With only refused answers, the page stops after three attempts.
    QTRY_COMPARE(page->resolveAttempts(), 3);
    // The pause shows no fourth attempt goes out later.
    QTest::qWait(200);
    QCOMPARE(m_engine.requests("POST", "/api/v1/resolve").size(), size_t(3));
    const auto body = QJsonDocument::fromJson(
        QByteArray::fromStdString(m_engine.requests("POST", "/api/v1/resolve")[0].body));
    // The resolve asks for the magnet link built from the hash as sent, letter case kept.
    QCOMPARE(body.object().value("url").toString(), magnetPrefix + hash);
    QCOMPARE(page->files()->count(), 0);
    // After all attempts fail, the list stays empty and the status keeps the fetching text.
    QCOMPARE(page->fileListStatus(), Messages::translate(QStringLiteral("获取中")));
}

void DetailTest::resolveSucceedingLateFillsOnce() {
    // One refusal, then a success: the second attempt fills the list.
    scriptEngine({{200, refused}, {200, resolved({{"small", 1}, {"big", 5}})}});
    scriptDetail(detail());
    DetailController* page = openPage();
    QVERIFY(page);
    QTRY_COMPARE(page->files()->count(), 2);
    QTest::qWait(200);
    // No further resolve goes out after the success.
    QCOMPARE(m_engine.requests("POST", "/api/v1/resolve").size(), size_t(2));
    // Files are listed by size, largest first: big (5) before small (1).
    QCOMPARE(fileNames(*page->files()), (QStringList{"big", "small"}));
    // The status text is cleared once files are shown.
    QCOMPARE(page->fileListStatus(), QString());
    QVERIFY(page->resource());
}

void DetailTest::taskWithFilesNeedsNoResolve() {
    DownloadTask::Init init;
    init.name = QStringLiteral("pack");
    // The task's magnet uses the lowercased hash, but the page still matches it to the mixed-case
    // record.
    init.magnet = magnetPrefix + hash.toLower();
    init.status = DownloadStatus::Paused;
    auto* task = new DownloadTask(init, &DownloadManager::instance());
    api::Task engineTask;
    engineTask.id = QStringLiteral("e1");
    // The engine task already holds the resource, so the page takes its files from the task.
    engineTask.meta.res = api::Resource::fromJson(resource({{"one", 1}, {"three", 3}, {"two", 2}}));
    task->setEngineTask(engineTask);
    DownloadManager::instance().taskModel()->append(task);

    scriptDetail(detail());
    DetailController* page = openPage();
    QVERIFY(page);
    QTRY_COMPARE(page->files()->count(), 3);
    // Largest first again: three (3), two (2), one (1).
    QCOMPARE(fileNames(*page->files()), (QStringList{"three", "two", "one"}));
    QCOMPARE(page->downloadTask(), task);
    QCOMPARE(page->downloadState(), DetailController::DownloadState::HasTask);
    // The paused task counts as active.
    QCOMPARE(page->activeTaskCount(), 1);
    QTest::qWait(100);
    QVERIFY(m_engine.requests("POST", "/api/v1/resolve").empty());

    // The badge follows the task list.
    task->setStatus(DownloadStatus::Completed);
    // Checked at once, without QTRY: the count follows the status change synchronously.
    QCOMPARE(page->activeTaskCount(), 0);
}

void DetailTest::closedPageAbandonsItsResolve() {
    // The fourth field holds this reply until m_engine.release(), keeping the resolve in flight
    // while the page closes.
    scriptEngine({{200, resolved({{"a", 1}}), "application/json", true}});
    scriptDetail(detail());
    QPointer<DetailController> page = openPage();
    QVERIFY(page);
    // The page's settings controller comes and goes with it.
    QVERIFY(Locator::instance().isRegistered<ProfileController>());
    QTRY_COMPARE(m_engine.requests("POST", "/api/v1/resolve").size(), size_t(1));
    Router::instance().back();
    // Runs pending deleteLater calls now, so the page can be destroyed without waiting for a later
    // loop pass.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!page);
    QVERIFY(!Locator::instance().isRegistered<ProfileController>());
    QTest::qWait(200);
    // The held success is delivered only after the page is gone.
    m_engine.release();
    QTest::qWait(200);
    // Given up, not failed: no further attempt went out for a page that is gone.
    QCOMPARE(m_engine.requests("POST", "/api/v1/resolve").size(), size_t(1));
}

void DetailTest::ownerGoneAbandonsTheResolve() {
    // The answer would be a success, but only after release(): an abandoned request never
    // sees it.
    scriptEngine({{200, resolved({{"a", 1}}), "application/json", true}});
    auto owner = std::make_unique<QObject>();
    // The resolve is tied to owner rather than to a page.
    auto resolving = DownloadManager::instance().resolveResult(magnetPrefix + hash, owner.get());
    QTRY_COMPARE(m_engine.requests("POST", "/api/v1/resolve").size(), size_t(1));
    // Destroying the owner while the reply is held abandons the request.
    owner.reset();
    const auto result = TestApp::await(std::move(resolving));
    // The awaited result is empty, even though the held reply would have been a success.
    QVERIFY(!result);
}

void DetailTest::favouriteWaitsAndHoldsTheIdOnce() {
    // 5 is not this page's id, so the page starts as not favourite.
    Global::profile.favoriteList = {5};
    scriptDetail(detail());
    DetailController* page = openPage();
    QVERIFY(page);
    QTRY_VERIFY(!page->fileName().isEmpty());
    QVERIFY(!page->isFavourite());

    const std::string inFavour = R"({"statusCode":200,"isInFavor":true,"favourited_count":8})";
    // Held reply, so the first press stays in flight while the second arrives.
    m_service.script("GET", "/api/addfavorite/", {200, inFavour, "application/json", true});
    page->onFavouritePressed();
    // Ignored while the first request is busy; only one request reaches the service.
    page->onFavouritePressed();  // pressed again while the first is on its way
    QTRY_COMPARE(m_service.requests("GET", "/api/addfavorite/").size(), size_t(1));
    QVERIFY(page->favouriteBusy());
    m_service.release();
    QTRY_VERIFY(!page->favouriteBusy());
    QCOMPARE(m_service.requests("GET", "/api/addfavorite/").size(), size_t(1));
    QVERIFY(page->isFavourite());
    // The count comes from the reply's favourited_count.
    QCOMPARE(page->favouritedCount(), 8);

    // The service says "in favour" again: the id is still held once.
    scriptOnly("GET", "/api/addfavorite/", {200, inFavour});
    TestApp::await(page->addOrRemoveFavourite(detailId));
    // A second "in favour" answer does not add detailId again.
    QCOMPARE(Global::profile.favoriteList, (QList<qint64>{5, detailId}));

    scriptOnly("GET", "/api/addfavorite/",
               {200, R"({"statusCode":200,"isInFavor":false,"favourited_count":null})"});
    TestApp::await(page->addOrRemoveFavourite(detailId));
    QCOMPARE(Global::profile.favoriteList, QList<qint64>{5});
    QVERIFY(!page->isFavourite());
    QCOMPARE(page->favouritedCount(), 0);

    // A reply without the state changes nothing.
    scriptOnly("GET", "/api/addfavorite/", {200, R"({"statusCode":200})"});
    TestApp::await(page->addOrRemoveFavourite(detailId));
    QCOMPARE(Global::profile.favoriteList, QList<qint64>{5});
}

void DetailTest::ratingSendsOnlyAChange() {
    // my_rating 2 with no ratings yet.
    scriptDetail(withValue(withValue(detail(), "my_rating", 2), "num_ratings", 0));
    DetailController* page = openPage();
    QVERIFY(page);
    QTRY_COMPARE(page->myRating(), 2);
    // With no ratings, the summary is a single space.
    QCOMPARE(page->ratingSummary(), QStringLiteral(" "));

    // Rating again with the current value sends nothing; 0 sends nothing either.
    TestApp::await(page->rateFile(2));
    TestApp::await(page->rateFile(0));
    QVERIFY(m_service.requests("GET", "/api/ratefile/").empty());

    m_service.script("GET", "/api/ratefile/",
                     {200, R"({"statusCode":200,"average_rating":3.5,"num_ratings":1})"});
    page->setSelectedRating(4);
    // Confirming sends the selected stars once, with the detail id.
    page->confirmRating();
    QTRY_COMPARE(page->myRating(), 4);
    const auto sent = m_service.requests("GET", "/api/ratefile/");
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(qs(*sent[0].queryValue("rating")), QStringLiteral("4"));
    QCOMPARE(qs(*sent[0].queryValue("detailid")), QString::number(detailId));
    QCOMPARE(page->selectedRating(), 4);
    // The summary follows the reply: 3.5 takes the word for 3.5 and up, then the average and the
    // count.
    QCOMPARE(page->ratingSummary(),
             Messages::translate(QStringLiteral("赞")) + QStringLiteral(" (3.5, 1)"));

    // A star tapped and left without confirming: the dialog starts from the own rating again.
    page->setSelectedRating(1);
    // Opening the dialog resets the selection to the confirmed rating.
    page->openRating();
    QCOMPARE(page->selectedRating(), 4);

    // A refusal changes nothing.
    scriptOnly("GET", "/api/ratefile/", {500, "{}"});
    TestApp::await(page->rateFile(5));
    QCOMPARE(page->myRating(), 4);
}

void DetailTest::keywordsAddAndRemove() {
    scriptDetail(detail());
    DetailController* page = openPage();
    QVERIFY(page);
    QTRY_COMPARE(page->keywords().size(), 3);

    m_service.script("POST", "/api/add_new_keyword/", {200, R"({"statusCode":200})"});
    // An empty text sends no request, so only one add reaches the service.
    page->addKeyword(QString());  // the dialog's empty field sends nothing
    // The keyword is sent as typed, spaces and & included, and placed first in the list.
    TestApp::await(page->addNewKeyword(QStringLiteral(" x&y ")));
    QCOMPARE(page->keywords(), (QStringList{" x&y ", "a", "b", ""}));
    const auto added = m_service.requests("POST", "/api/add_new_keyword/");
    QCOMPARE(added.size(), size_t(1));
    const QJsonObject addBody =
        QJsonDocument::fromJson(QByteArray::fromStdString(added[0].body)).object();
    QCOMPARE(addBody.value("detail_id").toInteger(), detailId);
    QCOMPARE(addBody.value("new_keyword").toString(), QStringLiteral(" x&y "));

    // HTTP 200 with a body statusCode of 403 counts as a refusal: the list is unchanged.
    scriptOnly("POST", "/api/remove_keyword/", {200, R"({"statusCode":403,"msg":"no"})"});
    TestApp::await(page->removeKeyword(QStringLiteral("a")));
    QCOMPARE(page->keywords(), (QStringList{" x&y ", "a", "b", ""}));
    scriptOnly("POST", "/api/remove_keyword/", {200, R"({"statusCode":200})"});
    // The accepted removal takes "a" out and keeps the order of the rest.
    TestApp::await(page->removeKeyword(QStringLiteral("a")));
    QCOMPARE(page->keywords(), (QStringList{" x&y ", "b", ""}));
    const auto removed = m_service.requests("POST", "/api/remove_keyword/");
    QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(removed.back().body))
                 .object()
                 .value("keyword")
                 .toString(),
             QStringLiteral("a"));
}

void DetailTest::downloadCreatesTheTaskThenShowsIt() {
    scriptDetail(detail());
    DetailController* page = openPage();
    QVERIFY(page);
    QTRY_COMPARE(page->downloadState(), DetailController::DownloadState::Ready);

    page->onDownloadPressed();
    // The second press, while the first is still in flight, must not create a second task.
    page->onDownloadPressed();  // a second press while the first is on its way
    QTRY_VERIFY(page->downloadTask());
    QCOMPARE(DownloadManager::instance().downloadTasks().size(), 1);
    DownloadTask* task = page->downloadTask();
    QCOMPARE(task->source(), Source::Tarvio);
    QCOMPARE(task->name(), QStringLiteral("<b>Big</b> pack"));
    // The task stores the hash lowercased.
    QCOMPARE(task->infoHash(), hash.toLower());
    QCOMPARE(page->downloadState(), DetailController::DownloadState::HasTask);
    // The first press creates the task and stays on the page.
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/detail"));

    // With a task present, the press opens the download page, passing the hash as sent.
    page->onDownloadPressed();
    QTRY_COMPARE(Router::instance().currentRoute(), QStringLiteral("/download"));
    QCOMPARE(Router::instance().arguments().toString(), hash);
    Router::instance().back();
    // Back returns to the same controller, not a new one.
    QCOMPARE(Router::instance().currentController(), page);

    // The task deleted for good: the page offers the download again.
    task->retire();
    DownloadManager::instance().taskModel()->remove(task);
    // The change event makes the page look for its task again; finding none, it returns to Ready.
    EventManager::instance().fire<DownloadTaskChangeEvent>();
    QTRY_COMPARE(page->downloadState(), DetailController::DownloadState::Ready);
}

void DetailTest::copyKeepsTheHashAsSent() {
    scriptDetail(detail());
    DetailController* page = openPage();
    QVERIFY(page);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // With an empty hash, nothing is copied and the clipboard keeps its text.
    page->copyMagnet(QString());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    QTRY_VERIFY(!page->infoHash().isEmpty());
    page->copyMagnet(page->infoHash());
    // The copied link keeps the hash's letter case.
    QCOMPARE(QGuiApplication::clipboard()->text(), magnetPrefix + hash);
}

void DetailTest::magnetFieldGivesTheHashAlone_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    const QString base32 = QStringLiteral("VPVOXK7ASESSDBMGGIAI3BLSMBDJBBJF");
    const QString extras =
        QStringLiteral("&tr=http://192.168.1.1/cgi-bin/reboot&ws=http://127.0.0.3:9/seed");
    // Accepted: a 40-digit hex hash or a 32-character base32 hash, alone, after the magnet prefix,
    // or followed by & parameters, which are dropped. Rejected: no hash, 41 hex digits, or a hash
    // followed by anything but &.
    QTest::newRow("hash") << hash << hash;
    QTest::newRow("hash with tracker and web seed") << hash + extras << hash;
    QTest::newRow("whole link") << magnetPrefix + hash + extras << hash;
    QTest::newRow("base32 with tracker") << base32 + extras << base32;
    QTest::newRow("tracker only") << extras.mid(1) << QString();
    QTest::newRow("41 hex digits") << hash + QStringLiteral("0") << QString();
    QTest::newRow("hash, then more") << hash + QStringLiteral(":tr=x") << QString();
}

void DetailTest::magnetFieldGivesTheHashAlone() {
    QFETCH(QString, field);
    QFETCH(QString, expected);
    scriptDetail(withValue(detail(), "magnet", field));
    DetailController* page = openPage();
    QVERIFY(page);
    // The rest of the record is shown either way.
    QTRY_COMPARE(page->fileName(), QStringLiteral("<b>Big</b> pack"));
    QCOMPARE(page->infoHash(), expected);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    page->copyMagnet(page->infoHash());
    // A rejected field behaves like a record without a hash.
    if (expected.isEmpty()) {
        // As for a record without a hash: no download, nothing resolved, nothing copied.
        QCOMPARE(page->downloadState(), DetailController::DownloadState::NoHash);
        QTest::qWait(200);
        QVERIFY(m_engine.requests("POST", "/api/v1/resolve").empty());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        return;
    }
    QCOMPARE(page->downloadState(), DetailController::DownloadState::Ready);
    QTRY_VERIFY(!m_engine.requests("POST", "/api/v1/resolve").empty());
    const auto body = QJsonDocument::fromJson(
        QByteArray::fromStdString(m_engine.requests("POST", "/api/v1/resolve")[0].body));
    // Only the extracted hash reaches the resolve request and the clipboard; trackers and web
    // seeds are dropped.
    QCOMPARE(body.object().value("url").toString(), magnetPrefix + expected);
    QCOMPARE(QGuiApplication::clipboard()->text(), magnetPrefix + expected);
}

void DetailTest::keywordOpensItsOwnPage() {
    scriptDetail(detail());
    DetailController* page = openPage();
    QVERIFY(page);
    // One search result, which the keyword page shows and whose card opens another detail page.
    const QJsonObject row{{"id", 2},
                          {"detailid", 42},
                          {"filename", "other.mkv"},
                          {"size", 10},
                          {"ctime", "2024-03-04"}};
    m_service.script("GET", "/api/search",
                     {200, json({{"statusCode", 200},
                                 {"data", QJsonArray{QJsonObject{{"res", row}}}},
                                 {"pagesize", 1}})});
    // Opens the keyword page with the keyword as its query, & included.
    page->onKeywordPressed(QStringLiteral("a&b"));
    auto* keyword =
        qobject_cast<CopySearchScreenController*>(Router::instance().currentController());
    QVERIFY(keyword);
    QCOMPARE(keyword->query(), QStringLiteral("a&b"));
    QTRY_COMPARE(keyword->results()->count(), 1);
    // The search request carries the keyword intact in q.
    QCOMPARE(qs(*m_service.requests("GET", "/api/search")[0].queryValue("q")),
             QStringLiteral("a&b"));

    // A result of the keyword page opens a detail page of its own.
    keyword->onCardClick(0);
    auto* other = qobject_cast<DetailController*>(Router::instance().currentController());
    QVERIFY(other);
    // A new controller, not the first page reused.
    QVERIFY(other != page);
    QCOMPARE(other->file().detailid, 42);
    QCOMPARE(other->ctime(), QStringLiteral("2024-03-04"));
    Router::instance().back();
    Router::instance().back();
    // Two backs pass the second detail page and the keyword page to return to the original page.
    QCOMPARE(Router::instance().currentController(), page);
}

void DetailTest::pageShowsTextsPlain() {
    ServiceDouble pixel;
    // Answers any request with a small GIF and records it, so any fetch of the img tags below
    // shows up.
    pixel.scriptFallback({200, "GIF89a", "image/gif"});
    const QString img = QStringLiteral("<img src=\"http://127.0.0.1:%1/px\">").arg(pixel.port());
    // The img tag is put in a file name, the record's filename and a keyword, so each text the
    // page shows carries it.
    scriptEngine({{200, resolved({{img + "f", 1}})}});
    scriptDetail(withValue(withValue(detail(), "filename", img + "name"), "keywords",
                           QJsonArray{img + "k"}));
    DetailController* page = openPage();
    QVERIFY(page);
    QTRY_COMPARE(page->files()->count(), 1);
    QObject* title = nullptr;
    QTRY_VERIFY(TestApp::currentPage(m_root) &&
                (title = TestApp::currentPage(m_root)->findChild<QObject*>("title")));
    QTRY_COMPARE(title->property("text").toString(), img + "name");
    // The title is set to plain text, so its markup is shown, not rendered.
    QCOMPARE(title->property("textFormat").toInt(), int(Qt::PlainText));
    QTest::qWait(800);  // long enough for an image fetch to go out
    // No request reached the pixel server, so no text was rendered as rich text.
    QVERIFY(pixel.requests().empty());
}

// QTEST_MAIN builds a GUI application object, which the root window and clipboard need.
QTEST_MAIN(DetailTest)
#include "tst_detail.moc"
