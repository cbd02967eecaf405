/*
 * Tests sign-in, sign-out and sign-up against a scripted HTTP double. Each test checks some of the
 * stored preferences record, Global::profile, the router stack, notices and bus events.
 * initTestCase installs the app's routes once. init clears the double's scripts and recorded
 * requests, then restarts the app with TestApp::startClean, pointed at the double's URL. Tests
 * call controller methods directly and wait for their async results with TestApp::await. Effects
 * that arrive later through the event loop, such as bus events and navigation after a refusal, are
 * checked with QTRY_* or after a QCoreApplication::processEvents flush.
 */
#include "Core/Authentication/authentication.h"
#include "Core/Locale/Messages.h"
#include "Core/Log/LogManager.h"
#include "Global.h"
#include "MyApp.h"
#include "ServiceDouble.h"
#include "SilentHost.h"
#include "TestApp.h"
#include "common/Event/EventManager.h"
#include "common/Event/Events.h"
#include "common/utils/storage.h"
#include "pages/SignIn/SignInController.h"
#include "pages/SignUp/SignUpController.h"
#include "toolkit/Async.h"
#include "toolkit/Notifier.h"
#include "toolkit/Router.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

namespace {
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Exactly 32 characters. The key-check rows derive 31- and 33-character keys from it, and the
// sign-in tests send it as the accepted key.
const QString key32 = QStringLiteral("0123456789abcdefghijklmnopqrstuv");

// A successful login reply carrying the given token. Tests parse this same text with
// SignInResultModel::fromJson to get the record they expect in Global::profile and in storage, so
// only the fields that parser keeps are compared.
std::string signInReply(const QString& token) {
    return QJsonDocument(
               QJsonObject{{"statusCode", 200},
                           {"msg", 10000},
                           {"token", token},
                           {"username", "reader"},
                           {"userid", 42},
                           {"profile", QJsonObject{{"locale", "zh_CN"}, {"autoRecommend", true}}},
                           {"favorite_list", QJsonArray{3, 5}}})
        .toJson()
        .toStdString();
}

// Reply to the register request, with the new key under data.secret_32.
std::string signUpReply(const QString& key) {
    return QJsonDocument(
               QJsonObject{{"statusCode", 200}, {"data", QJsonObject{{"secret_32", key}}}})
        .toJson()
        .toStdString();
}

// The events of the bus in the order they arrive.
class EventLog : public QObject {
public:
    // Each handler uses this object as its context. Tests create the log after their setup, so
    // only events raised by the action under test are recorded.
    EventLog() {
        EventManager::instance().on<LogInEvent>(this, [this] { names << "LogIn"; });
        EventManager::instance().on<LogOutEvent>(this, [this] { names << "LogOut"; });
        EventManager::instance().on<ProfileModelChangeEvent>(this,
                                                             [this] { names << "ProfileChange"; });
    }
    QStringList names;
};

// Used with a QSignalSpy on Notifier::shown. The result is compared against lists of translated
// notice texts.
const auto drainNotifications = TestApp::drainMessages;

// Where a signed-in user lands: the search page, or the not-found page until it exists.
QString searchPage() {
    // A falsy route() result means /search is not registered. Tests compare the whole stack
    // against this one name.
    return Router::instance().route(QStringLiteral("/search")) ? QStringLiteral("/search")
                                                               : Router::notFoundRoute;
}

template <class C>
C* current() {
    // qobject_cast yields null when the top controller is not a C, which the QVERIFY(controller)
    // checks rely on.
    return qobject_cast<C*>(Router::instance().currentController());
}
}  // namespace

class AuthTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void signedInState_data();
    void signedInState();
    void signOutEmptiesOnlyTheStoredToken();
    void signOutWithoutRecord();
    void failedTokenRemovalIsLogged();
    void overlappingSignOutsEndInOneState();
    void signInStoresTheRecordAndLeaves();
    void keyChecks_data();
    void keyChecks();
    void refusedSignInStoresNothing();
    void timedOutSignInSaysSoAndKeepsTheKey();
    void redirectSkipsLogInEvent();
    void signUpKeySignsIn();
    void signUpWithoutReplyLeavesKeyEmpty();
    void signInPushedTwiceHasTwoControllers();
    void preferencesAreOwnerOnly();

private:
    // Pushes /signin with the given arguments and returns the new top controller.
    // signInPushedTwiceHasTwoControllers shows that each push builds a separate controller.
    SignInController* openSignIn(const QVariant& arguments = {});

    std::optional<QTemporaryDir> m_dir;
    // Scripts queue per method and path and are served in order. signUpKeySignsIn relies on this
    // to get a different key on its second register request.
    ServiceDouble m_service;
};

void AuthTest::initTestCase() {
    Router::instance().setRoutes(MyApp::routes());
}

void AuthTest::init() {
    // Clearing first drops requests recorded late by the previous test, so request counts start at
    // zero.
    m_service.clear();
    TestApp::startClean(m_dir, qs(m_service.apiUrl()));
}

SignInController* AuthTest::openSignIn(const QVariant& arguments) {
    Router::instance().push(QStringLiteral("/signin"), arguments);
    return current<SignInController>();
}

void AuthTest::signedInState_data() {
    // Rows to note: a record without a "token" key counts as signed in, while an empty token does
    // not. Unreadable JSON and an empty string both count as signed out.
    QTest::addColumn<QString>("stored");  // the text under "user_profile"; null: nothing
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("nothing stored") << QString() << false;
    QTest::newRow("empty text") << "" << false;
    QTest::newRow("empty token") << R"({"msg":0,"token":"","username":"a","userid":1})" << false;
    QTest::newRow("token") << R"({"msg":0,"token":"t0k3n","username":"a","userid":1})" << true;
    QTest::newRow("no token key") << R"({"msg":0,"username":"a","userid":1})" << true;
    QTest::newRow("unreadable") << "{not json" << false;
}

void AuthTest::signedInState() {
    QFETCH(QString, stored);
    QFETCH(bool, signedIn);
    // The null check separates "never written" from "written as empty text", which are two
    // different rows.
    if (!stored.isNull())
        StorageUtil::instance().prefs()->setValue(QStringLiteral("user_profile"), stored);
    QCOMPARE(authentication::IsAuthenticated(), signedIn);
}

// Sign-out rewrites the stored record with only the token emptied and every other field kept. It
// leaves the in-memory profile alone, replaces the stack with a single /signin, and raises one
// LogOut.
void AuthTest::signOutEmptiesOnlyTheStoredToken() {
    SignInResultModel record = SignInResultModel::fromJson(
        QJsonDocument::fromJson(QByteArray::fromStdString(signInReply("old-token"))).object());
    TestApp::await(StorageUtil::instance().SetJson(record.toJson()));
    Global::profile = record;
    EventLog events;
    TestApp::await(authentication::SignOut());

    QJsonObject expected = record.toJson();
    expected.insert(QStringLiteral("token"), QString());
    QCOMPARE(*StorageUtil::instance().GetJson(), expected);
    QVERIFY(!authentication::IsAuthenticated());
    QCOMPARE(Global::profile.token, QStringLiteral("old-token"));  // memory keeps it
    QCOMPARE(Router::instance().stackNames(), QStringList{QStringLiteral("/signin")});
    // QTRY because the bus event is delivered after SignOut's future completes.
    QTRY_COMPARE(events.names, QStringList{"LogOut"});
}

// With nothing stored, sign-out writes nothing but still navigates and raises LogOut.
void AuthTest::signOutWithoutRecord() {
    EventLog events;
    TestApp::await(authentication::SignOut());
    QVERIFY(!StorageUtil::instance().GetJson());  // nothing written
    QCOMPARE(Router::instance().stackNames(), QStringList{QStringLiteral("/signin")});
    QTRY_COMPARE(events.names, QStringList{"LogOut"});
}

// A directory replaces the preferences file, so writing the emptied token fails. Sign-out must
// still finish and log an error line carrying "[E] " and the stated text.
void AuthTest::failedTokenRemovalIsLogged() {
    TestApp::await(StorageUtil::instance().SetJson(
        QJsonDocument::fromJson(QByteArray::fromStdString(signInReply("kept-token"))).object()));
    // The preferences file cannot be written: a folder stands where it was.
    const QString file = StorageUtil::instance().prefs()->fileName();
    QVERIFY(QFile::remove(file));
    QVERIFY(QDir().mkpath(file));
    QTemporaryDir logs;
    // The logger is opened on a file in a per-test directory so the test can read back what the
    // failed write logged.
    QVERIFY(LogManager::logger().open(logs.filePath("client.log")));

    TestApp::await(authentication::SignOut());
    QFile log(logs.filePath("client.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The log text is printed on failure to show what was written instead.
    QVERIFY2(text.contains(QStringLiteral("[E] ")) &&
                 text.contains(QStringLiteral("the stored token was not removed")),
             qPrintable(text));
    QVERIFY(QDir(file).removeRecursively());
}

// Two sign-outs started back to back must end with one /signin page and a single LogOut. A
// sign-out started after they finish counts again.
void AuthTest::overlappingSignOutsEndInOneState() {
    TestApp::await(
        StorageUtil::instance().SetJson(SignInResultModel{0, "tok", "a", 1, {}, {}}.toJson()));
    // Starting from /signup makes the final single /signin stack evidence of a replacement.
    Router::instance().push(QStringLiteral("/signup"));
    EventLog events;
    // Two refusals of one burst, as two replies that reach the client together.
    Async::runDetached(authentication::SignOut());
    Async::runDetached(authentication::SignOut());
    QTRY_COMPARE(Router::instance().stackNames(), QStringList{QStringLiteral("/signin")});
    // Kept so the test can prove the second sign-out did not push yet another page.
    QObject* signInPage = Router::instance().currentController();
    QTRY_COMPARE(events.names, QStringList{"LogOut"});
    // QTRY passes on the first LogOut. Flushing pending events lets a late second one arrive
    // before the exact recheck.
    QCoreApplication::processEvents();
    QCOMPARE(events.names, QStringList{"LogOut"});
    QCOMPARE(Router::instance().currentController(), signInPage);  // not replaced again

    TestApp::await(authentication::SignOut());  // a later sign-out runs on its own
    QTRY_COMPARE(events.names, (QStringList{"LogOut", "LogOut"}));
}

// Sign-in posts {"secret_32": key} exactly once and stores the parsed reply both in
// Global::profile and in preferences. It then replaces the stack with the search page and raises
// ProfileChange before LogIn.
void AuthTest::signInStoresTheRecordAndLeaves() {
    m_service.script("POST", "/api/login/", {200, signInReply("fresh-token")});
    SignInController* controller = openSignIn();
    QVERIFY(controller);
    EventLog events;
    TestApp::await(controller->SignIn(key32));

    const auto requests = m_service.requests("POST", "/api/login/");
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(requests[0].body)).object(),
             (QJsonObject{{"secret_32", key32}}));
    const auto expected = SignInResultModel::fromJson(
        QJsonDocument::fromJson(QByteArray::fromStdString(signInReply("fresh-token"))).object());
    QCOMPARE(Global::profile, expected);
    QCOMPARE(SignInResultModel::fromJson(*StorageUtil::instance().GetJson()), expected);
    QVERIFY(authentication::IsAuthenticated());
    QCOMPARE(Router::instance().stackNames(), QStringList{searchPage()});
    QTRY_COMPARE(events.names, (QStringList{"ProfileChange", "LogIn"}));
}

// An empty notice means none is expected; an empty sent value means no request. Blanks-only input
// is treated like empty, 31 and 33 characters are rejected, and 32 characters with whitespace
// around them are sent trimmed.
void AuthTest::keyChecks_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("notice");  // empty: no notice
    QTest::addColumn<QString>("sent");    // empty: no request
    QTest::newRow("empty") << "" << Messages::translate("请输入登录密钥") << "";
    QTest::newRow("blanks only") << "   " << Messages::translate("请输入登录密钥") << "";
    QTest::newRow("31 characters")
        << key32.left(31) << Messages::translate("请输入正确的登录密钥") << "";
    QTest::newRow("33 characters")
        << key32 + "w" << Messages::translate("请输入正确的登录密钥") << "";
    QTest::newRow("32 with blanks around") << "  " + key32 + "\t"
                                           << "" << key32;
}

void AuthTest::keyChecks() {
    QFETCH(QString, typed);
    QFETCH(QString, notice);
    QFETCH(QString, sent);
    // Scripted even for rejected rows, so any request that slipped through would succeed and be
    // counted.
    m_service.script("POST", "/api/login/", {200, signInReply("fresh-token")});
    SignInController* controller = openSignIn();
    controller->setKey(typed);
    QSignalSpy shown(&Notifier::instance(), &Notifier::shown);
    // Passes the field's own text so the untrimmed input reaches SignIn's checks.
    TestApp::await(controller->SignIn(controller->key()));

    QCOMPARE(drainNotifications(shown), notice.isEmpty() ? QStringList{} : QStringList{notice});
    const auto requests = m_service.requests("POST", "/api/login/");
    QCOMPARE(requests.size(), size_t(sent.isEmpty() ? 0 : 1));
    if (!sent.isEmpty()) {
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(requests[0].body))
                     .object()
                     .value("secret_32")
                     .toString(),
                 sent);
    } else {
        // A rejected key is left untrimmed in the field, and loading is not left on.
        QCOMPARE(controller->key(), typed);  // what was typed stays in the field
        QVERIFY(!controller->loading());
    }
}

void AuthTest::refusedSignInStoresNothing() {
    // HTTP 200 but envelope statusCode 401. The expected notice is the translation of the msg code
    // 10069 read as a string.
    m_service.script("POST", "/api/login/", {200, R"({"statusCode":401,"msg":10069})"});
    SignInController* controller = openSignIn();
    controller->setKey(key32);
    QSignalSpy shown(&Notifier::instance(), &Notifier::shown);
    TestApp::await(controller->SignIn(key32));
    QVERIFY(!StorageUtil::instance().GetJson());
    QCOMPARE(drainNotifications(shown), QStringList{Messages::translate("10069")});
    // The refusal signs out, which shows a fresh sign-in page.
    QTRY_COMPARE(Router::instance().stackNames(), QStringList{QStringLiteral("/signin")});
    // A different controller shows that the refusal pushed a new sign-in page rather than keeping
    // this one.
    QVERIFY(Router::instance().currentController() != controller);
}

void AuthTest::timedOutSignInSaysSoAndKeepsTheKey() {
    // The test expects this host never to answer, so sign-in must end on its timeout notice. The
    // key, the page and empty storage must all be kept.
    SilentHost silent;
    Global::releaseURL = qs(silent.apiUrl());
    SignInController* controller = openSignIn();
    controller->setKey(key32);
    QSignalSpy shown(&Notifier::instance(), &Notifier::shown);
    TestApp::await(controller->SignIn(controller->key()));
    QCOMPARE(drainNotifications(shown), QStringList{Messages::translate("登录失败,响应超时")});
    QCOMPARE(controller->key(), key32);
    QVERIFY(!controller->loading());
    QVERIFY(!StorageUtil::instance().GetJson());
    QCOMPARE(Router::instance().currentController(), controller);
}

// With a redirect argument, sign-in leaves for that route instead of the search page and raises
// ProfileChange but no LogIn.
void AuthTest::redirectSkipsLogInEvent() {
    m_service.script("POST", "/api/login/", {200, signInReply("fresh-token")});
    SignInController* controller = openSignIn(QVariantMap{{"redirect", "/signup"}, {"args", 1}});
    QCOMPARE(controller->redirect(), QStringLiteral("/signup"));
    EventLog events;
    TestApp::await(controller->SignIn(key32));
    QCOMPARE(Router::instance().stackNames(), QStringList{QStringLiteral("/signup")});
    // The sign-up page asks for a key at once; let that request land here, not in the next test.
    QTRY_VERIFY(!m_service.requests("GET", "/api/register/").empty());
    QTRY_COMPARE(events.names, QStringList{"ProfileChange"});
    // Flush, then recheck exactly, so a late LogIn would be caught.
    QCoreApplication::processEvents();
    QCOMPARE(events.names, QStringList{"ProfileChange"});
}

// Two register scripts are served in order, so the first visit gets key32 and the second gets
// secondKey. Only the second visit may log in, and it must use secondKey.
void AuthTest::signUpKeySignsIn() {
    const QString secondKey = QStringLiteral("vutsrqponmlkjihgfedcba9876543210");
    m_service.script("GET", "/api/register/", {200, signUpReply(key32)});
    m_service.script("GET", "/api/register/", {200, signUpReply(secondKey)});
    m_service.script("POST", "/api/login/", {200, signInReply("fresh-token")});
    SignInController* signIn = openSignIn();

    // A visit that leaves by the back arrow returns nothing.
    signIn->openSignUp();
    QTRY_VERIFY(current<SignUpController>());
    QTRY_COMPARE(current<SignUpController>()->key(), key32);
    Router::instance().back();
    QTRY_COMPARE(Router::instance().currentController(), signIn);
    // Flush so a login triggered by leaving would already be recorded when the test checks there
    // is none.
    QCoreApplication::processEvents();
    QVERIFY(m_service.requests("POST", "/api/login/").empty());

    // The next visit asks for a new key, copies it and signs in with it.
    signIn->openSignUp();
    QTRY_VERIFY(current<SignUpController>());
    SignUpController* signUp = current<SignUpController>();
    QTRY_VERIFY(!signUp->loading() && !signUp->key().isEmpty());
    QCOMPARE(signUp->key(), secondKey);
    // One register request per visit: each sign-up page asks for a key when it opens.
    QCOMPARE(m_service.requests("GET", "/api/register/").size(), size_t(2));
    signUp->copyKey();
    QCOMPARE(QGuiApplication::clipboard()->text(), secondKey);
    signUp->signInWithKey();
    QTRY_COMPARE(Router::instance().stackNames(), QStringList{searchPage()});
    const auto logins = m_service.requests("POST", "/api/login/");
    QCOMPARE(logins.size(), size_t(1));
    QVERIFY(logins[0].body.find(secondKey.toStdString()) != std::string::npos);
}

void AuthTest::signUpWithoutReplyLeavesKeyEmpty() {
    // The SilentHost temporary is destroyed at the end of this statement. Only its port number
    // stays in the URL.
    Global::releaseURL = QStringLiteral("http://127.0.0.1:%1/api").arg(SilentHost().port());
    Router::instance().push(QStringLiteral("/signup"));
    SignUpController* signUp = current<SignUpController>();
    QSignalSpy loading(signUp, &SignUpController::loadingChanged);
    QTRY_COMPARE(loading.count(), 2);  // on, then off
    QVERIFY(!signUp->loading());
    QCOMPARE(signUp->key(), QString());
}

// Two pushes of /signin give independent controllers. After going back, the first keeps its typed
// text and can still sign in and navigate.
void AuthTest::signInPushedTwiceHasTwoControllers() {
    m_service.script("POST", "/api/login/", {200, signInReply("fresh-token")});
    SignInController* first = openSignIn();
    first->setKey(QStringLiteral("typed in the first"));
    SignInController* second = openSignIn();
    QVERIFY(first && second && first != second);
    QCOMPARE(second->key(), QString());
    Router::instance().back();
    // Lets the back navigation settle before the current controller is read.
    QCoreApplication::processEvents();
    QCOMPARE(current<SignInController>(), first);
    QCOMPARE(first->key(), QStringLiteral("typed in the first"));
    TestApp::await(first->SignIn(key32));  // its client outlived the second page's
    QCOMPARE(Router::instance().stackNames(), QStringList{searchPage()});
}

void AuthTest::preferencesAreOwnerOnly() {
    // Non-zero when any group or other read or write bit is set.
    const auto othersMayTouch = [](const QString& path) {
        return QFile::permissions(path) &
               (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther);
    };
    const QString path = StorageUtil::instance().prefs()->fileName();
    // The save completes later, which the QTRY below waits for.
    Global::SaveProfile(SignInResultModel{0, "tok", "a", 1, {}, {}});
    QTRY_VERIFY(StorageUtil::instance().GetJson());
    QVERIFY(!othersMayTouch(path));
    QVERIFY(QFile::permissions(path) & QFile::ReadOwner);

    // A file left readable by an earlier run is closed when the store opens.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    TestApp::await(StorageUtil::instance().init());
    QVERIFY(!othersMayTouch(path));
}

QTEST_MAIN(AuthTest)
#include "tst_auth.moc"
