/*
 * Tests the profile page's controller against two in-process HTTP doubles: m_service stands in for
 * the app's API and m_engine for the download engine. The tests cover changing the language
 * (stored, posted and retranslated), sending auto-recommend changes one at a time so that the last
 * one wins, finding a 40-digit info hash in text, the share dialog, passing the running-task count
 * to the engine, the back rule and the order of sign-out. initTestCase points the app at the
 * doubles, sets a signed-in profile and starts DownloadManager with one running task. init clears
 * both doubles, scripts them again and resets the router to /notFound, so each test opens /profile
 * afresh. Only the last test loads a window and changes the locale.
 */
#include "Core/Download/DownloadManager.h"
#include "Core/Locale/Messages.h"
#include "EngineDouble.h"
#include "Global.h"
#include "MyApp.h"
#include "ServiceDouble.h"
#include "TestApp.h"
#include "WindowDriver.h"
#include "common/utils/storage.h"
#include "pages/ProfileScreen/ProfileController.h"
#include "pages/SignIn/SignInController.h"
#include "toolkit/Notifier.h"
#include "toolkit/Router.h"
#include "toolkit/Translation.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(TarvioPlugin)

namespace {
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// If the text does not parse, fromJson gives a null document whose object() is empty, so the
// checks that follow fail on missing values.
QJsonObject json(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// The profile object the client sent, taken from a request body such as a POST to /api/profile/.
QJsonObject sentProfile(const ServiceDouble::Request& request) {
    return json(request.body).value("profile").toObject();
}

const std::string profileOk = R"({"statusCode":200,"msg":"ok","data":{}})";
const QString magnetPrefix = QStringLiteral("magnet:?xt=urn:btih:");
// Upper case on purpose: the controller is expected to hand hashes on in lower case.
const QString hash40 = QStringLiteral("AABBCCDDEEFF00112233445566778899AABBCCDD");
// Info hash of the one running task, t-r, that the engine double lists and the manager adds in
// initTestCase.
const QString runningHash = QStringLiteral("3333333333333333333333333333333333333333");

// Gives a null QString when nothing is stored, so a signed-out state compares equal to QString().
QString storedToken() {
    const auto stored = StorageUtil::instance().GetJson();
    return stored ? stored->value("token").toString() : QString();
}
}  // namespace

// QTest runs each _data function before its test, and repeats the test once per row.
class ProfileTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void changeLanguage_data();
    void changeLanguage();
    void lastRecommendationWinsOverASlowReply();
    void infoHashIn_data();
    void infoHashIn();
    void clipboardPrefillsTheShareField();
    void doubleConfirmSharesOnce();
    void badShareInputKeepsTheDialogOpen();
    void downloadTasksReachTheEngine_data();
    void downloadTasksReachTheEngine();
    void backRule_data();
    void backRule();
    void signOutPausesBeforeTheTokenGoes();
    void signOutThroughTheWindowEmptiesTheStoredToken();

private:
    // Pushes /profile on top of whatever is on the stack and returns its controller, or null if
    // the top one is not a ProfileController.
    ProfileController* open();
    void scriptEngine();

    // Shared by HOME, the preferences, the download database and the engine's configured
    // directory.
    QTemporaryDir m_dir;
    ServiceDouble m_service;
    ServiceDouble m_engine;
    TestApp::Root m_root;
};

// Engine requests without a script of their own get the fallback success reply; the task list
// holds one running task, t-r, which the sign-out test pauses.
void ProfileTest::scriptEngine() {
    m_engine.scriptFallback({200, EngineDouble::ok()});
    m_engine.script("GET", "/api/v1/config", {200, EngineDouble::config(m_dir.path(), 3)});
    m_engine.script("GET", "/api/v1/tasks",
                    {200, EngineDouble::listReply(
                              {EngineDouble::task("t-r", magnetPrefix + runningHash, runningHash,
                                                  "running", 10, 1000, "r", m_dir.path())})});
}

void ProfileTest::initTestCase() {
    // HOME, the preferences and a signed-in profile with a token are all set before the download
    // manager or any page reads them.
    qputenv("HOME", m_dir.path().toUtf8());
    TestApp::usePreferences(m_dir);
    Global::releaseURL = qs(m_service.apiUrl());
    Global::profile.username = QStringLiteral("reader");
    Global::profile.token = QStringLiteral("t0k3n");
    DownloadManager::setDbPath(m_dir.filePath(QStringLiteral("_downloads.db")));
    scriptEngine();
    EngineDouble::useStandIn(m_engine);
    TestApp::await(DownloadManager::instance().init());
    // Adds a task for the running hash, matching the engine's t-r, so that sign-out has a running
    // task to pause.
    TestApp::await(DownloadManager::instance().downloadWithMagnet(
        magnetPrefix + runningHash, QStringLiteral("r"), Source::Other));
    Router::instance().setRoutes(MyApp::routes());
}

// Both doubles drop their recorded requests and scripts; the scripts are then added again, so each
// test sees the same replies and counts requests from zero.
void ProfileTest::init() {
    m_service.clear();
    m_engine.clear();
    scriptEngine();
    m_service.script("POST", "/api/profile/", {200, profileOk});
    // Leaves a stack of just /notFound, which is why every list in backRule begins with it.
    Router::instance().replaceAll(QStringLiteral("/notFound"));
}

ProfileController* ProfileTest::open() {
    Router::instance().push(QStringLiteral("/profile"));
    return qobject_cast<ProfileController*>(Router::instance().currentController());
}

void ProfileTest::changeLanguage_data() {
    QTest::addColumn<QString>("value");
    // One row per language the controller offers, named by its value.
    for (const auto& language : ProfileController::languageList())
        QTest::newRow(qPrintable(language.value)) << language.value;
}

void ProfileTest::changeLanguage() {
    QFETCH(QString, value);
    ProfileController* controller = open();
    QVERIFY(controller);
    // Awaited, so the stored record and the POST are both done before they are checked.
    TestApp::await(controller->changeLanguageTask(value));

    QCOMPARE(controller->locale(), value);
    QCOMPARE(ProfileController::languageList().at(controller->localeIndex()).value, value);
    const auto stored = StorageUtil::instance().GetJson();
    QVERIFY(stored);
    QCOMPARE(stored->value("profile").toObject().value("locale").toString(), value);
    const auto posts = m_service.requests("POST", "/api/profile/");
    QCOMPARE(posts.size(), size_t(1));
    QCOMPARE(sentProfile(posts.front()).value("locale").toString(), value);

    // The texts follow: "我的" reads as the table's text of that language.
    const QString language = value.section(u'_', 0, 0);
    QString table;
    for (const QString& locale : Messages::locales())
        if (locale.section(u'_', 0, 0) == language) table = locale;
    QVERIFY2(!table.isEmpty(), qPrintable(value));
    QCOMPARE(Messages::translate(QStringLiteral("我的")),
             Messages::keys().value(table).value(QStringLiteral("我的")));
}

// The first profile POST is scripted to hang until release(), so the second change must wait
// behind it.
void ProfileTest::lastRecommendationWinsOverASlowReply() {
    m_service.clear();
    m_service.script("POST", "/api/profile/", {200, profileOk, {}, true});
    m_service.script("POST", "/api/profile/", {200, profileOk});
    ProfileController* controller = open();
    // With start = false, the calls send nothing for the unchanged value, then true, then false;
    // only the true is sent while the reply hangs.
    const bool start = controller->autoRecommend();
    controller->setAutoRecommend(start);  // unchanged: nothing to send
    controller->setAutoRecommend(!start);
    controller->setAutoRecommend(start);
    QTRY_COMPARE(m_service.requests("POST", "/api/profile/").size(), size_t(1));
    // Still one request after 200 ms: the second change is held back while the first is in flight.
    QTest::qWait(200);
    QCOMPARE(m_service.requests("POST", "/api/profile/").size(), size_t(1));
    m_service.release();
    QTRY_COMPARE(m_service.requests("POST", "/api/profile/").size(), size_t(2));
    const auto posts = m_service.requests("POST", "/api/profile/");
    QCOMPARE(sentProfile(posts.at(0)).value("autoRecommend").toBool(), !start);
    QCOMPARE(sentProfile(posts.at(1)).value("autoRecommend").toBool(), start);
    // After release, the stored profile ends on the last value set, not on the slower first reply.
    QCOMPARE(Global::profile.profile.autoRecommend, start);
    QTest::qWait(200);
    QCOMPARE(m_service.requests("POST", "/api/profile/").size(), size_t(2));
}

// A null hash means no match; a match comes back in lower case, needs exactly 40 hex digits not
// inside a longer run, and the value after btih wins over an earlier 40-character run.
void ProfileTest::infoHashIn_data() {
    const QString lower = hash40.toLower();
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hash");  // null: none
    QTest::newRow("magnet") << "magnet:?xt=urn:btih:" + hash40 + "&dn=x" << lower;
    QTest::newRow("bare") << hash40 << lower;
    QTest::newRow("in a sentence") << "hash: " + lower + ", thanks" << lower;
    QTest::newRow("btih wins over an earlier run")
        << "magnet:?dn=" + QString(40, u'f') + "&xt=urn:btih:" + hash40 << lower;
    // Appending "A" makes a run of 41 hex digits, which is not a hash.
    QTest::newRow("41 digits") << hash40 + "A" << QString();
    QTest::newRow("39 digits") << hash40.left(39) << QString();
    QTest::newRow("inside a longer run") << "0" + hash40 + "0" << QString();
    QTest::newRow("a web address") << "https://example.org/file.zip" << QString();
    QTest::newRow("empty") << "" << QString();
}

void ProfileTest::infoHashIn() {
    QFETCH(QString, text);
    QFETCH(QString, hash);
    const auto found = ProfileController::infoHashIn(text);
    // A result is expected exactly when the row's hash is not null.
    QCOMPARE(found.has_value(), !hash.isNull());
    if (found) QCOMPARE(*found, hash);
}

void ProfileTest::clipboardPrefillsTheShareField() {
    ProfileController* controller = open();
    // A hash inside a sentence on the clipboard fills the field as a lower-case magnet link;
    // clipboard text without one leaves the field empty.
    QGuiApplication::clipboard()->setText("see " + hash40 + " here");
    controller->openShareDialog();
    QVERIFY(controller->shareDialogOpen());
    QCOMPARE(controller->shareText(), magnetPrefix + hash40.toLower());
    controller->cancelShare();
    QGuiApplication::clipboard()->setText(QStringLiteral("nothing to see"));
    controller->openShareDialog();
    QCOMPARE(controller->shareText(), QString());
    controller->cancelShare();
    QVERIFY(!controller->shareDialogOpen());
}

void ProfileTest::doubleConfirmSharesOnce() {
    // ENGINE_SAMPLES_DIR is fixed at build time; the resolve reply hangs, so the second confirm
    // arrives while the first share is still running.
    QFile sample(QStringLiteral(ENGINE_SAMPLES_DIR "/resolve_result.json"));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    m_engine.script("POST", "/api/v1/resolve", {200, sample.readAll().toStdString(), {}, true});
    m_service.script("POST", "/api/add_new_torrent/", {200, R"({"statusCode":200,"msg":""})"});
    ProfileController* controller = open();
    controller->openShareDialog();
    controller->setShareText("magnet:?xt=urn:btih:" + hash40);
    controller->confirmShare();
    QVERIFY(controller->sharing());
    // A confirm while sharing() is true starts no second resolve.
    controller->confirmShare();
    QTRY_COMPARE(m_engine.requests("POST", "/api/v1/resolve").size(), size_t(1));
    // Cancel closes the dialog at once; the share goes on and is sent once.
    controller->cancelShare();
    QVERIFY(!controller->shareDialogOpen());
    QVERIFY(!controller->sharing());
    m_engine.release();
    QCOMPARE(m_engine.requests("POST", "/api/v1/resolve").size(), size_t(1));
    // The engine is sent the magnet link with its hash in lower case.
    QCOMPARE(json(m_engine.last().body).value("url").toString(), magnetPrefix + hash40.toLower());
    QTRY_COMPARE(m_service.requests("POST", "/api/add_new_torrent/").size(), size_t(1));
    const auto shares = m_service.requests("POST", "/api/add_new_torrent/");
    // The service receives the bare info hash in lower case.
    QCOMPARE(json(shares.front().body).value("infohash").toString(),
             QStringLiteral("aabbccddeeff00112233445566778899aabbccdd"));
}

// A web address holds no hash: the error shows, the dialog stays open and the engine is never
// asked.
void ProfileTest::badShareInputKeepsTheDialogOpen() {
    ProfileController* controller = open();
    controller->openShareDialog();
    controller->setShareText(QStringLiteral("https://example.org/file.zip"));
    QVERIFY(controller->shareErrorHidden());
    TestApp::await(controller->confirmShareTask());
    QVERIFY(controller->shareDialogOpen());
    QVERIFY(!controller->shareErrorHidden());
    QVERIFY(m_engine.requests("POST", "/api/v1/resolve").empty());
}

// Going by the rows, the value is clamped so that 0 becomes 1 and 999 becomes 256, and an empty
// field changes nothing.
void ProfileTest::downloadTasksReachTheEngine_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byClosing");
    QTest::addColumn<int>("expected");  // 0: the engine is not told
    QTest::newRow("editing finished") << "7" << false << 7;
    QTest::newRow("page closed") << "12" << true << 12;
    QTest::newRow("zero reads as one") << "0" << false << 1;
    QTest::newRow("above the range") << "999" << true << 256;
    QTest::newRow("emptied") << "" << true << 0;
}

void ProfileTest::downloadTasksReachTheEngine() {
    QFETCH(QString, typed);
    QFETCH(bool, byClosing);
    QFETCH(int, expected);
    const int before = DownloadManager::instance().maxRunning();
    ProfileController* controller = open();
    QCOMPARE(controller->downloadTasks(), QString::number(before));
    controller->editDownloadTasks(typed);
    // Leaving the page with back() applies the typed count, just as finishing the edit does.
    if (byClosing)
        Router::instance().back();
    else
        controller->applyDownloadTasks();
    // After 200 ms, the manager's count is unchanged and no config PUT was sent.
    if (expected == 0) {
        QTest::qWait(200);
        QCOMPARE(DownloadManager::instance().maxRunning(), before);
        QVERIFY(m_engine.requests("PUT", "/api/v1/config").empty());
        return;
    }
    // Taken once the engine has accepted it.
    QTRY_COMPARE(m_engine.requests("PUT", "/api/v1/config").size(), size_t(1));
    QTRY_COMPARE(DownloadManager::instance().maxRunning(), expected);
    // The PUT body carries the same clamped count that the manager reports.
    QCOMPARE(json(m_engine.last().body).value("maxRunning").toInt(), expected);
}

void ProfileTest::backRule_data() {
    QTest::addColumn<QString>("below");
    QTest::addColumn<QStringList>("after");
    // Without the search page in the table its name reads as the not-found page.
    const QString search = Router::instance().route(QStringLiteral("/search"))
                               ? QStringLiteral("/search")
                               : Router::notFoundRoute;
    // Going back from a profile page above a main page leaves the main page and puts the search
    // page on top; from any other page, back just removes the profile.
    QTest::newRow("from a main page") << "/profile" << QStringList{"/notFound", "/profile", search};
    QTest::newRow("from another page") << "/about" << QStringList{"/notFound", "/about"};
}

void ProfileTest::backRule() {
    QFETCH(QString, below);
    QFETCH(QStringList, after);
    Router::instance().push(below);
    ProfileController* controller = open();
    QVERIFY(controller);
    Router::instance().back();
    QCOMPARE(Router::instance().stackNames(), after);
}

// Saving the profile stores the token before sign-out. The engine's pause reply for t-r hangs, so
// until release() the token stays and the route stays /profile; this shows that sign-out waits for
// the pause.
void ProfileTest::signOutPausesBeforeTheTokenGoes() {
    Global::SaveProfile(Global::profile);
    QTRY_COMPARE(storedToken(), QStringLiteral("t0k3n"));
    m_engine.script("PUT", "/api/v1/tasks/t-r/pause", {200, EngineDouble::ok(), {}, true});
    ProfileController* controller = open();
    controller->signOut();
    QTRY_COMPARE(m_engine.requests("PUT", "/api/v1/tasks/t-r/pause").size(), size_t(1));
    QTest::qWait(200);
    QCOMPARE(storedToken(), QStringLiteral("t0k3n"));
    QCOMPARE(Router::instance().currentRoute(), QStringLiteral("/profile"));
    m_engine.release();
    QTRY_COMPARE(Router::instance().currentRoute(), QStringLiteral("/signin"));
    QCOMPARE(storedToken(), QString());
}

void ProfileTest::signOutThroughTheWindowEmptiesTheStoredToken() {
    // The texts the user reads are the table's keys.
    Translation::instance().setLocale(QStringLiteral("zh_CN"));
    m_root = TestApp::loadRoot();
    QVERIFY(m_root.window);
    // The login reply whose fields, except statusCode, are expected in the stored record after
    // sign-out.
    const QJsonObject signIn{{"statusCode", 200},
                             {"msg", 10000},
                             {"token", "window-token"},
                             {"username", "reader"},
                             {"userid", 42},
                             {"profile", QJsonObject{{"locale", "en_US"}, {"autoRecommend", true}}},
                             {"favorite_list", QJsonArray{3, 5}}};
    m_service.script("POST", "/api/login/",
                     {200, QJsonDocument(signIn).toJson(QJsonDocument::Compact).toStdString()});
    // Signed in as the sign-in page does it; signed out through the window.
    Router::instance().replaceAll(QStringLiteral("/signin"));
    auto* signInPage = qobject_cast<SignInController*>(Router::instance().currentController());
    QVERIFY(signInPage);
    // Signs in through the sign-in controller's own call, which stores the token from the scripted
    // reply.
    TestApp::await(signInPage->SignIn(QStringLiteral("0123456789abcdefghijklmnopqrstuv")));
    QTRY_COMPARE(storedToken(), QStringLiteral("window-token"));

    Router::instance().push(QStringLiteral("/profile"));
    // Found first, then clicked once: a click inside QTRY_VERIFY runs again with each check.
    QTRY_VERIFY(WindowDriver::find(m_root.window, QStringLiteral("退出登录")));
    QVERIFY(WindowDriver::click(m_root.window, QStringLiteral("退出登录")));
    QTRY_COMPARE(Router::instance().currentRoute(), QStringLiteral("/signin"));

    // The file itself, as the next start reads it: the token is gone, the rest of the record
    // stays for the next sign-in, and nothing else was written.
    QSettings file(StorageUtil::instance().prefs()->fileName(), QSettings::IniFormat);
    // The expected record is the reply without statusCode and with an empty token: username,
    // userid, profile and favorites stay.
    QJsonObject expected = signIn;
    expected.remove(QStringLiteral("statusCode"));
    expected.insert(QStringLiteral("token"), QString());
    QCOMPARE(json(file.value(QStringLiteral("user_profile")).toString().toStdString()), expected);
    // user_profile is the only key in the file, so sign-out wrote nothing else.
    QCOMPARE(file.allKeys(), QStringList{QStringLiteral("user_profile")});
    // The recommendations the sign-in asked for land before the process ends, which would
    // otherwise leave their request's frame suspended.
    QTRY_COMPARE(m_service.requests("GET", "/api/recommend/").size(), size_t(1));
    // Gives the finished recommendation request time to settle before the test process ends.
    QTest::qWait(300);
}

QTEST_MAIN(ProfileTest)
#include "tst_profile.moc"
