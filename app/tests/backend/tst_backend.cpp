/*
 * Tests the admin backend: provider calls whose replies wrap a statusCode, msg and data envelope,
 * the backend page's actions, the active-statistics page, the server list, the SQLite resource
 * store, and syncing newer local rows to a chosen server. One HTTP double, one preferences
 * directory and one spy on Notifier::shown last for the whole run. init resets the profile to
 * token "admin-token", points the base URL at the double, unsets the store variable, reinitialises
 * BackendManager, clears the double, resets the router and drains old notices, so each test sees
 * only its own. Shown notices are compared as a title and a text joined by '|'.
 */
#include "Core/Backend/BackendError.h"
#include "Core/Backend/BackendManager.h"
#include "Core/Backend/SqliteResourceStore.h"
#include "Core/Locale/Messages.h"
#include "Global.h"
#include "MyApp.h"
#include "ServiceDouble.h"
#include "TestApp.h"
#include "common/utils/Secrets.h"
#include "common/utils/storage.h"
#include "pages/ActiveStatisticsScreen/ActiveStatisticsController.h"
#include "pages/Backend/SyncLocalDataScreen/SyncLocalDataController.h"
#include "pages/Backend/SyncLocalDataScreen/SyncLocalDataProvider.h"
#include "pages/BackendScreen/BackendController.h"
#include "pages/BackendScreen/BackendProvider.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Notifier.h"
#include "toolkit/Router.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

#include <functional>

namespace {
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Compact JSON so scripted bodies are single-line.
std::string json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// A body that is not a JSON object yields an empty object.
QJsonObject bodyOf(const ServiceDouble::Request& request) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
}

// msg is "ok" for 200 and "refused" otherwise. Tests spot refusals by a notice ending in
// "|refused".
std::string envelope(int code, const QJsonObject& data = {}) {
    return json({{"statusCode", code}, {"msg", code == 200 ? "ok" : "refused"}, {"data", data}});
}

// Answers every confirmation dialog with `answer` and counts the questions.
class DialogAnswerer : public QObject {
public:
    // Closes every dialog as soon as it is requested, with the fixed answer, and counts how many
    // were requested.
    explicit DialogAnswerer(bool answer) {
        connect(&Dialogs::instance(), &Dialogs::openRequested, this, [this, answer](int id) {
            ++asked;
            Dialogs::instance().close(id, answer);
        });
    }
    int asked = 0;
};

// A resource store file with the given rows.
void writeStore(const QString& path, const QList<ResourceRecord>& rows) {
    // Removed first so CREATE TABLE does not meet an existing table.
    QFile::remove(path);
    sqlite3* db = nullptr;
    // A failing QCOMPARE here returns from this helper only; the failure is still recorded for the
    // calling test.
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db,
                          "CREATE TABLE resources (infohash TEXT, name TEXT, size INTEGER, "
                          "discovered_on INTEGER)",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    for (const auto& row : rows) {
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO resources VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
        const QByteArray hash = row.infohash.toUtf8(), name = row.name.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
        sqlite3_bind_text(insert, 1, hash.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, row.size);
        sqlite3_bind_int64(insert, 4, row.discoveredOn);
        QCOMPARE(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_finalize(insert);
    }
    sqlite3_close(db);
}

// discovered_on values are 100, 200, 300 and 400. Against a server time of 100 the last three are
// newer; against 0 all four are. A bound of 250 counts two rows.
const QList<ResourceRecord> storeRows{
    {"aaaa", "old", 1, 100},
    {"bbbb", "first", 10, 200},
    {"cccc", "second", 20, 300},
    {"dddd", "third", 30, 400},
};

template <class C>
C* current() {
    return qobject_cast<C*>(Router::instance().currentController());
}
}  // namespace

class BackendTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void envelopeCalls_data();
    void envelopeCalls();
    void envelopeWithoutIntegerStatusFails_data();
    void envelopeWithoutIntegerStatusFails();
    void hoursToDays_data();
    void hoursToDays();
    void recentRegistrationsShowTheCount();
    void mailboxPasswordIsMaskedInTheTrace();
    void deleteCurrentUserAsksFirst_data();
    void deleteCurrentUserAsksFirst();
    void mailboxPasswordNeverTravelsOverPlainHttp();
    void unreachableServiceIsShownNotThrown();
    void statistics_data();
    void statistics();
    void serverListStopsAtABadEntry();
    void storeBindsTheTime();
    void syncSendsEveryNewerRecord();
    void syncStopsAtTheFirstRefusal();
    void failedChoiceClearsTheCounts();
    void lastChoiceWins();
    void tokenGoesOnlyToTrustedServers_data();
    void tokenGoesOnlyToTrustedServers();
    void withoutStoreThePageSaysSo();

private:
    BackendController* openBackend();
    SyncLocalDataController* openSync(const QList<ServerListModel::Server>& servers);
    void serveStoreAndAccept(const QTemporaryDir& dir, int latestDataTime);
    QStringList notices();

    // One preferences directory for the whole run, set up in initTestCase.
    QTemporaryDir m_dir;
    ServiceDouble m_service;
    // Created in initTestCase and kept for the run. notices() empties it between checks.
    std::optional<QSignalSpy> m_notices;
};

void BackendTest::initTestCase() {
    TestApp::usePreferences(m_dir);
    Router::instance().setRoutes(MyApp::routes());
    m_notices.emplace(&Notifier::instance(), &Notifier::shown);
}

void BackendTest::init() {
    // Every test starts with a profile whose token is "admin-token", which the token and
    // delete-user tests compare against.
    Global::profile = {};
    Global::profile.token = QStringLiteral("admin-token");
    Global::releaseURL = qs(m_service.apiUrl());
    qunsetenv("TARVIO_RESOURCE_DB");
    // Awaited after unsetting TARVIO_RESOURCE_DB, so the manager starts with no resource store
    // unless a test sets one.
    TestApp::await(BackendManager::instance().init());
    m_service.clear();
    Router::instance().replaceAll(QStringLiteral("/notFound"));
    // Lets the route replacement settle before old notices are drained.
    QCoreApplication::processEvents();
    notices();
}

QStringList BackendTest::notices() {
    // Returns the notices captured since the previous call and empties the spy.
    return TestApp::drainNotifications(*m_notices);
}

BackendController* BackendTest::openBackend() {
    Router::instance().push(QStringLiteral("/backend"));
    return current<BackendController>();
}

SyncLocalDataController* BackendTest::openSync(const QList<ServerListModel::Server>& servers) {
    // The backend page is pushed first and its server list assigned; the sync page is then pushed
    // above it.
    BackendController* admin = openBackend();
    admin->servers()->assign(servers);
    Router::instance().push(QStringLiteral("/syncLocalData"));
    return current<SyncLocalDataController>();
}

// The local store holds storeRows, the service is at latestDataTime and takes the first row.
void BackendTest::serveStoreAndAccept(const QTemporaryDir& dir, int latestDataTime) {
    writeStore(dir.filePath("resources.db"), storeRows);
    // The variable names the store file. BackendManager is reinitialised after setting it so the
    // manager opens that file.
    qputenv("TARVIO_RESOURCE_DB", dir.filePath("resources.db").toUtf8());
    TestApp::await(BackendManager::instance().init());
    m_service.script("GET", "/api/backend/latest_data_time/",
                     {200, envelope(200, {{"latest_data_time", latestDataTime}})});
    m_service.script("POST", "/api/add_new_torrent/", {200, envelope(200)});
}

void BackendTest::envelopeCalls_data() {
    // body holds the exact JSON expected; empty means no body. A double of 0.0 is written as 0.
    // The 1.5-day row is refused by the envelope with 400.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("body");  // exact JSON; empty: no body
    QTest::addColumn<int>("envelopeCode");
    QTest::newRow("add mailbox") << "/api/backend/email/"
                                 << "POST"
                                 << QByteArray(
                                        R"({"email":"box","option":"add","password":"pw12"})")
                                 << 200;
    QTest::newRow("recent days 1.5") << "/api/backend/get_recent_registed_users_count/"
                                     << "POST" << QByteArray(R"({"recent_days":1.5})") << 400;
    QTest::newRow("recent days 0.0") << "/api/backend/get_recent_registed_users_count/"
                                     << "POST" << QByteArray(R"({"recent_days":0})") << 200;
    QTest::newRow("delete user") << "/api/backend/delete_current_user/"
                                 << "POST" << QByteArray() << 200;
    QTest::newRow("latest data time") << "/api/backend/latest_data_time/"
                                      << "GET" << QByteArray() << 200;
}

void BackendTest::envelopeCalls() {
    QFETCH(QString, path);
    QFETCH(QString, method);
    QFETCH(QByteArray, body);
    QFETCH(int, envelopeCode);
    // The HTTP status is not what the caller sees: the envelope's code is.
    m_service.script(method.toStdString(), path.toStdString(), {201, envelope(envelopeCode)});
    BackendProvider admin;
    SyncLocalDataProvider sync;
    const QString tag = QTest::currentDataTag();
    Reply reply;
    // The data tag selects the call because each row exercises a different provider method.
    if (tag == "add mailbox")
        reply = TestApp::await(admin.operateMail("add", "box", "pw12"));
    else if (tag == "recent days 1.5")
        reply = TestApp::await(admin.getRecentRegistedUserCount(1.5));
    else if (tag == "recent days 0.0")
        reply = TestApp::await(admin.getRecentRegistedUserCount(0.0));
    else if (tag == "delete user")
        reply = TestApp::await(admin.deleteCurrentUser());
    else
        reply = TestApp::await(sync.getTargetServerLatestData());

    QCOMPARE(reply.status, std::optional<int>(envelopeCode));
    QVERIFY(reply.headers.isEmpty());
    const auto requests = m_service.requests();
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(qs(requests[0].method), method);
    QCOMPARE(qs(requests[0].path), path);
    QCOMPARE(QByteArray::fromStdString(requests[0].body), body);
    // content-type is checked only for calls that send a body.
    if (!body.isEmpty())
        QCOMPARE(qs(*requests[0].header("content-type")), "application/json; charset=utf-8");
    // A refusal is shown once, through the shared reply checks.
    QCOMPARE(notices().size(), envelopeCode == 200 ? 0 : 1);
}

void BackendTest::envelopeWithoutIntegerStatusFails_data() {
    // Envelopes whose statusCode is missing, a string or a fraction, and bodies that are not JSON,
    // must all fail.
    QTest::addColumn<std::string>("body");
    QTest::newRow("missing") << std::string(R"({"msg":"x","data":{}})");
    QTest::newRow("string") << std::string(R"({"statusCode":"200","data":{}})");
    QTest::newRow("fraction") << std::string(R"({"statusCode":200.5})");
    QTest::newRow("no JSON") << std::string("<html>");
}

void BackendTest::envelopeWithoutIntegerStatusFails() {
    QFETCH(std::string, body);
    // The fallback answers every request regardless of path, so all three calls below get this
    // body.
    m_service.scriptFallback({200, body});
    BackendProvider admin;
    QVERIFY_THROWS_EXCEPTION(BackendError, TestApp::await(admin.deleteCurrentUser()));
    SyncLocalDataProvider sync;
    QVERIFY_THROWS_EXCEPTION(BackendError, TestApp::await(sync.getTargetServerLatestData()));
    // The statistics need both the HTTP and the envelope's 200.
    QVERIFY_THROWS_EXCEPTION(BackendError,
                             TestApp::await(BackendManager::instance().getActiveStatistics()));
    // Drains whatever notices the failures produced so they do not reach the next row.
    notices();
}

void BackendTest::hoursToDays_data() {
    QTest::addColumn<QString>("hours");
    // Expected days are hours/24 reduced to one decimal: 36 gives 1.5, 25 (about 1.04) gives 1.0,
    // and 1 (about 0.04) gives 0.0. A value beyond 32 bits still converts. Empty text, letters and
    // a value beyond 64 bits send nothing and leave the count at 0.
    QTest::addColumn<double>("days");  // negative: nothing is sent
    QTest::newRow("36") << "36" << 1.5;
    QTest::newRow("25") << "25" << 1.0;
    QTest::newRow("48") << "48" << 2.0;
    QTest::newRow("1") << "1" << 0.0;
    QTest::newRow("beyond 32 bits") << "4800000000" << 200000000.0;
    QTest::newRow("empty") << "" << -1.0;
    QTest::newRow("letters") << "abc" << -1.0;
    QTest::newRow("beyond 64 bits") << "99999999999999999999999" << -1.0;
}

void BackendTest::hoursToDays() {
    QFETCH(QString, hours);
    QFETCH(double, days);
    m_service.script("POST", "/api/backend/get_recent_registed_users_count/",
                     {200, envelope(200, {{"recent_registed_users_count", 7}})});
    BackendController* controller = openBackend();
    TestApp::await(controller->getRecentRegistedUserCount(hours));
    const auto sent = m_service.requests();
    if (days < 0) {
        QCOMPARE(sent.size(), size_t(0));
        QCOMPARE(controller->recentRegistrations(), 0);
        return;
    }
    QCOMPARE(sent.size(), size_t(1));
    const QJsonValue value = bodyOf(sent[0]).value("recent_days");
    // Checks that a JSON number is sent, not the hours text.
    QVERIFY(value.isDouble());
    QCOMPARE(value.toDouble(), days);
}

void BackendTest::recentRegistrationsShowTheCount() {
    m_service.script("POST", "/api/backend/get_recent_registed_users_count/",
                     {200, envelope(200, {{"recent_registed_users_count", qint64(5000000000)}})});
    m_service.script("POST", "/api/backend/get_recent_registed_users_count/", {200, envelope(403)});
    BackendController* controller = openBackend();
    QSignalSpy changed(controller, &BackendController::recentRegistrationsChanged);
    TestApp::await(controller->getRecentRegistedUserCount("48"));
    QCOMPARE(controller->recentRegistrations(), 5000000000);
    // A refusal keeps the count shown.
    TestApp::await(controller->getRecentRegistedUserCount("48"));
    QCOMPARE(controller->recentRegistrations(), 5000000000);
    // Only the first, successful call changes the count; the refusal emits no change and adds one
    // notice.
    QCOMPARE(changed.size(), 1);
    const QStringList shown = notices();
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown[0].endsWith("|refused"));
}

void BackendTest::mailboxPasswordIsMaskedInTheTrace() {
    m_service.script(
        "POST", "/api/backend/email/",
        {200, json({{"statusCode", 200}, {"data", QJsonObject{{"password", "s3cr3t-pw"}}}})});
    BackendController* controller = openBackend();
    controller->setMailboxName("box");
    controller->setPassword("s3cr3t-pw");
    TestApp::await(controller->operateMail("add", "box", "s3cr3t-pw"));
    // The password goes over the wire as typed. The Secrets helpers then must not echo it in text
    // or in JSON.
    QCOMPARE(bodyOf(m_service.last()).value("password").toString(), "s3cr3t-pw");
    QVERIFY(!Secrets::redact("mailbox s3cr3t-pw").contains("s3cr3t-pw"));
    QVERIFY(!Secrets::redactJson(R"({"password":"other-pw"})").contains("other-pw"));

    // Deleting a mailbox never sends the typed password.
    TestApp::await(controller->operateMail("delete", controller->mailboxName(), {}));
    QCOMPARE(bodyOf(m_service.last()),
             (QJsonObject{{"option", "delete"}, {"email", "box"}, {"password", ""}}));
}

void BackendTest::deleteCurrentUserAsksFirst_data() {
    // Declining sends nothing. Confirming with envelope 200 signs out: the stored token is emptied
    // and the stack becomes /signin. Confirming with a refusal keeps the session.
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<int>("envelopeCode");
    QTest::addColumn<bool>("signedOut");
    QTest::newRow("declined") << false << 200 << false;
    QTest::newRow("confirmed, done") << true << 200 << true;
    QTest::newRow("confirmed, refused") << true << 400 << false;
}

void BackendTest::deleteCurrentUserAsksFirst() {
    QFETCH(bool, confirmed);
    QFETCH(int, envelopeCode);
    QFETCH(bool, signedOut);
    // A stored record gives sign-out a token to empty and the other rows a token to keep.
    TestApp::await(StorageUtil::instance().SetJson(
        SignInResultModel{0, "admin-token", "admin", 1, {}, {}}.toJson()));
    m_service.script("POST", "/api/backend/delete_current_user/", {200, envelope(envelopeCode)});
    BackendController* controller = openBackend();
    DialogAnswerer answerer(confirmed);
    TestApp::await(controller->deleteCurrentUserTask());
    // The confirmation is asked exactly once in every row, including when the answer is no.
    QCOMPARE(answerer.asked, 1);
    QCOMPARE(m_service.requests().size(), size_t(confirmed ? 1 : 0));
    if (signedOut) {
        QTRY_COMPARE(Router::instance().stackNames(), QStringList{"/signin"});
        QCOMPARE(StorageUtil::instance().GetJson()->value("token").toString(), QString());
    } else {
        // Flush so a navigation that should not happen would already show before the route check.
        QCoreApplication::processEvents();
        QCOMPARE(Router::instance().currentRoute(), "/backend");
        QCOMPARE(StorageUtil::instance().GetJson()->value("token").toString(), "admin-token");
    }
    notices();
}

void BackendTest::mailboxPasswordNeverTravelsOverPlainHttp() {
    BackendController* controller = openBackend();
    // A plain-http base URL: sending a password must be refused locally with status 400 and a
    // single Error notice.
    Global::releaseURL = QStringLiteral("http://0.0.0.0:9/api");
    // The page uses the provider found through Locator, so its base URL is changed too and the
    // page's add takes the same refusal path.
    Locator::instance().find<BackendProvider>()->setBaseUrl(Global::releaseURL);
    BackendProvider insecure;
    const Reply reply = TestApp::await(insecure.operateMail("add", "box", "pw12"));
    QCOMPARE(reply.status, std::optional<int>(400));
    const QString notice = Messages::translate(QStringLiteral("连接不安全,未发送密码或验证码"));
    QCOMPARE(notices(), QStringList{Messages::translate(QStringLiteral("Error")) + '|' + notice});
    // The page's add goes the same way: one notice, nothing sent.
    TestApp::await(controller->operateMail("add", "box", "pw12"));
    QCOMPARE(notices(), QStringList{Messages::translate(QStringLiteral("Error")) + '|' + notice});
}

void BackendTest::unreachableServiceIsShownNotThrown() {
    BackendController* controller = openBackend();
    Global::releaseURL = QStringLiteral("http://127.0.0.1:9/api");
    BackendProvider closed;
    // A fresh provider lets the BackendError escape; the page's own call must catch it and show
    // one non-empty notice instead.
    QVERIFY_THROWS_EXCEPTION(BackendError, TestApp::await(closed.operateMail("add", "a", "b")));
    // The page's own call catches it and says why.
    Locator::instance().find<BackendProvider>()->setBaseUrl(Global::releaseURL);
    TestApp::await(controller->operateMail("add", "a", "b"));
    const QStringList shown = notices();
    QCOMPARE(shown.size(), 1);
    QVERIFY(!shown[0].isEmpty());
}

void BackendTest::statistics_data() {
    // loaded needs HTTP 200, envelope 200 and all four periods. A server error, an envelope
    // refusal or a missing this_month all leave every figure at 0.
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<std::string>("body");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<qint64>("users");
    const QJsonObject period{{"new_user_count", 3}, {"active_user_count", 9}};
    const QJsonObject zero{{"new_user_count", 0}, {"active_user_count", 0}};
    QTest::newRow("figures") << 200
                             << envelope(200, {{"user_count", 1200},
                                               {"today", period},
                                               {"yesterday", period},
                                               {"last_7_days", period},
                                               {"this_month", period}})
                             << true << qint64(1200);
    QTest::newRow("all zero") << 200
                              << envelope(200, {{"user_count", 0},
                                                {"today", zero},
                                                {"yesterday", zero},
                                                {"last_7_days", zero},
                                                {"this_month", zero}})
                              << true << qint64(0);
    QTest::newRow("server error") << 500 << std::string() << false << qint64(0);
    QTest::newRow("refused envelope") << 200 << envelope(403) << false << qint64(0);
    // Half a reply shows nothing of it.
    QTest::newRow("no this_month") << 200
                                   << envelope(200, {{"user_count", 5},
                                                     {"today", period},
                                                     {"yesterday", period},
                                                     {"last_7_days", period}})
                                   << false << qint64(0);
}

void BackendTest::statistics() {
    QFETCH(int, httpStatus);
    QFETCH(std::string, body);
    QFETCH(bool, loaded);
    QFETCH(qint64, users);
    m_service.script("GET", "/api/backend/active_statistics", {httpStatus, body});
    Router::instance().push(QStringLiteral("/activeStatistics"));
    auto* controller = current<ActiveStatisticsController>();
    QVERIFY(controller);
    // Waits until the single request was made and loading has ended before reading results.
    QTRY_VERIFY(m_service.requests().size() == 1 && !controller->loading());
    QCOMPARE(controller->loaded(), loaded);
    QCOMPARE(controller->userCount(), users);
    // error is empty exactly when the figures loaded.
    QCOMPARE(controller->error().isEmpty(), loaded);
    // 9 and 3 come from period, used only by the figures row, which is also the only loaded row
    // with a non-zero user count.
    QCOMPARE(controller->thisMonth()->activeUserCount(), loaded && users ? 9 : 0);
    QCOMPARE(controller->today()->newUserCount(), loaded && users ? 3 : 0);
    notices();

    // The refresh action fetches again.
    m_service.clear();
    const QJsonObject one{{"new_user_count", 1}, {"active_user_count", 1}};
    m_service.script("GET", "/api/backend/active_statistics",
                     {200, envelope(200, {{"user_count", 1},
                                          {"today", one},
                                          {"yesterday", one},
                                          {"last_7_days", one},
                                          {"this_month", one}})});
    controller->refresh();
    QTRY_COMPARE(controller->userCount(), 1);
    QVERIFY(controller->loaded());
    QVERIFY(controller->error().isEmpty());
}

void BackendTest::serverListStopsAtABadEntry() {
    QTemporaryDir dir;
    QFile file(dir.filePath("servers.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"servers":[{"name":"a","url":"https://a.example/api"},{"name":"b"},
                  {"name":"c","url":"https://c.example/api"}]})");
    file.close();
    ServerListModel servers;
    // Loading stops at entry "b", which has no url. It returns false and keeps only the entries
    // before it, so "c" is never read.
    QVERIFY(!servers.load(file.fileName()));
    QCOMPARE(servers.rowCount(), 1);
    QCOMPARE(servers.urlAt(0), "https://a.example/api");

    // The compiled list holds the service's two endpoints of this build.
    ServerListModel compiled;
    // With no argument the built-in list is loaded.
    QVERIFY(compiled.load());
    QCOMPARE(compiled.rowCount(), 2);
    QVERIFY(compiled.urlAt(0).endsWith("/api"));
}

void BackendTest::storeBindsTheTime() {
    QTemporaryDir dir;
    const QString path = dir.filePath("resources.db");
    writeStore(path, storeRows);
    SqliteResourceStore store(path);
    // The bound is strict: the row at exactly 100 is excluded. 0 counts all four rows and 250
    // counts two.
    QCOMPARE(TestApp::await(store.rowsLaterThan(100)), storeRows.mid(1));
    QCOMPARE(TestApp::await(store.countLaterThan(250)), 2);
    QCOMPARE(TestApp::await(store.countLaterThan(0)), 4);
    SqliteResourceStore missing(dir.filePath("none.db"));
    // A missing file fails when queried, with BackendError.
    QVERIFY_THROWS_EXCEPTION(BackendError, TestApp::await(missing.rowsLaterThan(0)));
}

void BackendTest::syncSendsEveryNewerRecord() {
    QTemporaryDir dir;
    // Server time 100 makes three rows newer. Only one accept is scripted, yet three POSTs must
    // succeed, so a script's reply is reused until another is queued.
    serveStoreAndAccept(dir, 100);

    SyncLocalDataController* controller = openSync({{"double", qs(m_service.apiUrl())}});
    QVERIFY(controller);
    QCOMPARE(controller->selectedURL(), qs(m_service.apiUrl()));
    // Choosing a server fetches its latest data time, and aheadCount follows once the reply lands.
    controller->choose(controller->selectedURL());
    QTRY_COMPARE(controller->aheadCount(), 3);
    QCOMPARE(controller->targetTimeText(),
             QDateTime::fromSecsSinceEpoch(100).toString("yyyy-MM-dd HH:mm:ss"));

    TestApp::await(controller->startSync());
    QCOMPARE(controller->syncedCount(), 3);
    const auto sent = m_service.requests("POST", "/api/add_new_torrent/");
    QCOMPARE(sent.size(), size_t(3));
    // Rows are sent one per request in discovered_on order, each body being the record's toJson.
    QCOMPARE(bodyOf(sent[0]), storeRows[1].toJson());
    QCOMPARE(bodyOf(sent[2]),
             (QJsonObject{
                 {"infohash", "dddd"}, {"name", "third"}, {"size", 30}, {"discovered_on", 400}}));
    // Unset so a later test that does not call init cannot see this store.
    qunsetenv("TARVIO_RESOURCE_DB");
}

void BackendTest::syncStopsAtTheFirstRefusal() {
    QTemporaryDir dir;
    // Server time 0 makes all four rows newer. The queued 409 follows the accept that
    // serveStoreAndAccept scripted, so the first row succeeds and the second is refused.
    serveStoreAndAccept(dir, 0);
    m_service.script("POST", "/api/add_new_torrent/", {200, envelope(409)});

    SyncLocalDataController* controller = openSync({{"double", qs(m_service.apiUrl())}});
    controller->choose(controller->selectedURL());
    QTRY_COMPARE(controller->aheadCount(), 4);
    // Drains notices from choosing the server so the one refusal notice can be counted alone.
    notices();
    TestApp::await(controller->startSync());
    QCOMPARE(controller->syncedCount(), 1);
    // Two requests, not four: sync stops at the refusal, counts one row, shows one notice and
    // turns syncing off.
    QCOMPARE(m_service.requests("POST", "/api/add_new_torrent/").size(), size_t(2));
    const QStringList shown = notices();
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown[0].endsWith("|refused"));
    QVERIFY(!controller->syncing());
    qunsetenv("TARVIO_RESOURCE_DB");
}

void BackendTest::failedChoiceClearsTheCounts() {
    QTemporaryDir dir;
    serveStoreAndAccept(dir, 100);
    const QString down = QStringLiteral("http://127.0.0.1:9/api");
    SyncLocalDataController* controller =
        openSync({{"double", qs(m_service.apiUrl())}, {"down", down}});
    controller->choose(controller->selectedURL());
    QTRY_COMPARE(controller->aheadCount(), 3);
    TestApp::await(controller->startSync());
    QCOMPARE(controller->syncedCount(), 3);
    notices();

    // The server that cannot be reached shows none of the other server's counts and gets
    // none of its rows.
    controller->choose(down);
    QCOMPARE(controller->aheadCount(), 0);
    QCOMPARE(controller->syncedCount(), 0);
    TestApp::await(controller->getTargetServerLatestData());
    TestApp::await(controller->startSync());
    QCOMPARE(controller->aheadCount(), 0);
    QCOMPARE(controller->syncedCount(), 0);
    QCOMPARE(m_service.requests("POST", "/api/add_new_torrent/").size(), size_t(3));
    notices();
    qunsetenv("TARVIO_RESOURCE_DB");
}

void BackendTest::lastChoiceWins() {
    ServiceDouble slow;
    // The test expects slow's reply to arrive only after release(). Choosing fast in the meantime
    // must make slow's late 1000 be ignored.
    slow.script("GET", "/api/backend/latest_data_time/",
                {200, envelope(200, {{"latest_data_time", 1000}}), {}, true});
    m_service.script("GET", "/api/backend/latest_data_time/",
                     {200, envelope(200, {{"latest_data_time", 2000}})});
    SyncLocalDataController* controller =
        openSync({{"slow", qs(slow.apiUrl())}, {"fast", qs(m_service.apiUrl())}});
    controller->choose(qs(slow.apiUrl()));
    QTRY_COMPARE(slow.requests().size(), size_t(1));
    controller->choose(qs(m_service.apiUrl()));
    QTRY_COMPARE(controller->latestDataTime(), 2000);
    slow.release();
    // Gives the released late reply time to land before the test checks it changed nothing.
    QTest::qWait(300);
    QCOMPARE(controller->latestDataTime(), 2000);
    QCOMPARE(controller->targetTimeText(),
             QDateTime::fromSecsSinceEpoch(2000).toString("yyyy-MM-dd HH:mm:ss"));
    QCOMPARE(controller->selectedURL(), qs(m_service.apiUrl()));
    notices();
}

void BackendTest::tokenGoesOnlyToTrustedServers_data() {
    // The Authorization header goes out only when the server is both in the list and equal to
    // TARVIO_FALLBACK_URL. The double's plain-http URL, listed but not the fallback, or the
    // fallback when not listed, gets no token.
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("ownEndpoint");
    QTest::addColumn<bool>("withToken");
    QTest::newRow("listed plain-http server") << true << false << false;
    QTest::newRow("listed own endpoint") << true << true << true;
    QTest::newRow("unlisted own endpoint") << false << true << false;
}

void BackendTest::tokenGoesOnlyToTrustedServers() {
    QFETCH(bool, listed);
    QFETCH(bool, ownEndpoint);
    QFETCH(bool, withToken);
    const QString url = qs(m_service.apiUrl());
    // Marks the double's URL as the app's own endpoint for this row.
    if (ownEndpoint) qputenv("TARVIO_FALLBACK_URL", url.toUtf8());
    m_service.scriptFallback({200, envelope(200, {{"latest_data_time", 1}})});
    SyncLocalDataController* controller = openSync(
        listed ? QList<ServerListModel::Server>{{"s", url}} : QList<ServerListModel::Server>{});
    QVERIFY(controller);
    controller->choose(url);
    QTRY_COMPARE(m_service.requests().size(), size_t(1));
    const ServiceDouble::Request sent = m_service.last();
    // header() returns null when the header is absent.
    const std::string* token = sent.header("authorization");
    QCOMPARE(token != nullptr, withToken);
    if (token) QCOMPARE(qs(*token), "admin-token");
    // Set to a fixed value after each row so the next row does not start with the double's URL.
    qputenv("TARVIO_FALLBACK_URL", "http://127.0.0.1:9/api");
    notices();
}

void BackendTest::withoutStoreThePageSaysSo() {
    m_service.script("GET", "/api/backend/latest_data_time/",
                     {200, envelope(200, {{"latest_data_time", 0}})});
    SyncLocalDataController* controller = openSync({{"double", qs(m_service.apiUrl())}});
    // init unset TARVIO_RESOURCE_DB, so there is no store here.
    QVERIFY(!controller->hasResourceStore());
    controller->choose(controller->selectedURL());
    // Choosing still fetches the server's time. The missing store must then be reported in one
    // notice that names the variable, and nothing is counted or sent.
    QTRY_VERIFY(!controller->targetTimeText().isEmpty());
    QTRY_VERIFY(!m_notices->isEmpty());
    const QStringList shown = notices();
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown[0].contains("TARVIO_RESOURCE_DB"));
    QCOMPARE(controller->aheadCount(), 0);
    // Nothing counted: nothing is sent.
    TestApp::await(controller->startSync());
    QCOMPARE(m_service.requests("POST", "/api/add_new_torrent/").size(), size_t(0));
    notices();
}

QTEST_MAIN(BackendTest)
#include "tst_backend.moc"
