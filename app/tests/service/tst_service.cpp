/*
 * Qt Test suite that drives a minimal BaseProvider client against a local scripted HTTP double
 * (ServiceDouble) and a host that never answers (SilentHost). It checks token headers, request
 * encoding, the reply checks that raise notifications and sign-outs, trace redaction and
 * truncation, transport failures, redirect handling, size limits and the startup choice of base
 * URL. init resets preferences, the profile, the base URL, the double's script and pending
 * notifications before every test function or data row, so no row sees another's state. Each
 * client call is a coroutine run to completion with TestApp::await before its effects are checked.
 */
#include "Core/Authentication/authentication.h"
#include "Core/Locale/Messages.h"
#include "Global.h"
#include "MyApp.h"
#include "ServiceDouble.h"
#include "SilentHost.h"
#include "TestApp.h"
#include "common/Event/EventManager.h"
#include "common/Event/Events.h"
#include "common/utils/BaseProvider.h"
#include "common/utils/storage.h"
#include "toolkit/Notifier.h"
#include "toolkit/Router.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {
// Converts the double's std::string values to QString, decoding them as UTF-8, so they compare
// directly with Qt strings.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// A client with one call of each kind, as the page clients have.
class ProbeProvider : public BaseProvider {
public:
    using BaseProvider::BaseProvider;
    // Forwards to the base class's get, so tests take the same request path a page client does;
    // the query defaults to empty.
    QCoro::Task<Reply> fetch(const QString& path, const Query& query = {}) {
        return get(path, query);
    }
    QCoro::Task<Reply> store(const QString& path, const QJsonObject& body) {
        return post(path, body);
    }
};

// Debug lines printed while it lives.
class DebugLines {
public:
    // s_lines is static and shared, so it is cleared first to drop lines left by an earlier
    // instance. The handler is a captureless lambda because QtMessageHandler is a plain function
    // pointer. It records every message type, not only debug.
    DebugLines() {
        s_lines.clear();
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { s_lines << text; });
    }
    // Restores whichever handler was active before, so messages after the test go back to normal
    // output.
    ~DebugLines() { qInstallMessageHandler(m_previous); }
    // Returns the matching lines in the order they were printed.
    QStringList starting(const QString& prefix) const {
        QStringList found;
        for (const auto& line : std::as_const(s_lines))
            if (line.startsWith(prefix)) found << line;
        return found;
    }

private:
    // Static because the capture-free handler cannot reach an instance member.
    inline static QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

using TestApp::drainNotifications;

// A free loopback port: nothing listens there once the host is gone.
int closedPort() {
    // The SilentHost temporary is destroyed at the end of this expression, so the returned port
    // was bound a moment ago and is now released.
    return SilentHost().port();
}

// Only the token varies between tests; the username and user id just fill the stored record's
// other fields.
SignInResultModel recordWithToken(const QString& token) {
    SignInResultModel record;
    record.token = token;
    record.username = QStringLiteral("someone");
    record.userid = 7;
    return record;
}
}  // namespace

class ServiceTest : public QObject {
    Q_OBJECT
private slots:
    // Routes are installed once for the whole run, before any test function.
    void initTestCase() { Router::instance().setRoutes(MyApp::routes()); }
    void init();
    void tokenHeaders_data();
    void tokenHeaders();
    void requestShape();
    void replyChecks_data();
    void replyChecks();
    void traceHidesCredentials();
    void unreachableServiceGivesEmptyReply();
    void silentServiceTimesOut();
    void tokenStaysWithTheService_data();
    void tokenStaysWithTheService();
    void repliesAreBounded_data();
    void repliesAreBounded();
    void traceCutsLongBodies();
    void baseUrlChoice_data();
    void baseUrlChoice();
    void baseUrlIsChosenOncePerRun();

private:
    // Held in an optional so that emplace in init destroys the previous test's directory and
    // creates a fresh one.
    std::optional<QTemporaryDir> m_dir;
    // One double serves every test; init clears its script and recorded requests.
    ServiceDouble m_service;
};

void ServiceTest::init() {
    // Points preferences at the new empty directory, so a sign-in record stored by an earlier test
    // is gone.
    TestApp::usePreferences(m_dir.emplace());
    Global::profile = {};
    // Tests that need another host overwrite this after init.
    Global::releaseURL = qs(m_service.apiUrl());
    m_service.clear();
    // Draining here discards notifications queued by earlier tests, so each test's own spy counts
    // only its own.
    QSignalSpy drop(&Notifier::instance(), &Notifier::shown);
    drainNotifications(drop);
}

// Rows: a token in memory wins over a stored one; with memory empty the stored record supplies it;
// with neither, the headers are empty.
void ServiceTest::tokenHeaders_data() {
    QTest::addColumn<QString>("inMemory");
    QTest::addColumn<QString>("stored");  // empty: no record stored
    QTest::addColumn<QString>("sent");
    QTest::newRow("from memory") << "memory-token"
                                 << "stored-token"
                                 << "memory-token";
    QTest::newRow("from the stored record") << ""
                                            << "stored-token"
                                            << "stored-token";
    QTest::newRow("nothing stored") << ""
                                    << ""
                                    << "";
}

void ServiceTest::tokenHeaders() {
    QFETCH(QString, inMemory);
    QFETCH(QString, stored);
    QFETCH(QString, sent);
    Global::profile.token = inMemory;
    // Awaited so the record is written before the request reads it.
    if (!stored.isEmpty())
        TestApp::await(StorageUtil::instance().SetJson(recordWithToken(stored).toJson()));
    m_service.script("GET", "/api/ping", {200, R"({"statusCode":200})"});

    ProbeProvider client;
    const Reply reply = TestApp::await(client.fetch(QStringLiteral("/ping")));
    QCOMPARE(reply.status, std::optional<int>(200));

    const auto requests = m_service.requests("GET", "/api/ping");
    QCOMPARE(requests.size(), size_t(1));
    // The same token is expected in all three headers.
    for (const char* name : {"Authorization", "csrftoken", "Cookie"}) {
        const std::string* value = requests[0].header(name);
        // The double's HTTP parser drops headers whose value is empty, so an empty token
        // shows as an absent header there.
        QVERIFY2(value || sent.isEmpty(), name);
        QCOMPARE(value ? qs(*value) : QString(), sent);
    }
    QCOMPARE(Global::profile.token, sent);  // a stored token is copied into memory
}

// Checks that a non-ASCII JSON body and a query full of reserved characters reach the service
// unchanged. The path "/items/" arrives as "/api/items/" because the base URL ends in /api.
void ServiceTest::requestShape() {
    m_service.script("POST", "/api/items/", {200, R"({"statusCode":200})"});
    m_service.script("GET", "/api/search", {200, R"({"statusCode":200})"});
    ProbeProvider client;
    TestApp::await(client.store(QStringLiteral("/items/"),
                                QJsonObject{{QStringLiteral("name"), QStringLiteral("电影 1")}}));
    TestApp::await(client.fetch(
        QStringLiteral("/search"),
        {{QStringLiteral("keyword"), QStringLiteral("a b&c=d+e#f 中文")}, {"page", "2"}}));

    const auto posted = m_service.requests("POST", "/api/items/");
    QCOMPARE(posted.size(), size_t(1));
    QCOMPARE(qs(*posted[0].header("Content-Type")), "application/json; charset=utf-8");
    QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(posted[0].body)).object(),
             (QJsonObject{{QStringLiteral("name"), QStringLiteral("电影 1")}}));

    const auto searched = m_service.requests("GET", "/api/search");
    QCOMPARE(searched.size(), size_t(1));
    // Exactly two parameters: an unescaped '&', '=' or '#' in the keyword would split the query
    // into more parts or cut it short.
    QCOMPARE(searched[0].query.size(), size_t(2));
    QCOMPARE(qs(*searched[0].queryValue("keyword")), QStringLiteral("a b&c=d+e#f 中文"));
    QCOMPARE(qs(*searched[0].queryValue("page")), "2");
}

// Each expected notification is a title and a text joined by '|'. For example, the 404 row with
// msg "gone" expects two notifications in order: the server-error pair, then Error|gone. A numeric
// msg such as 10069 is passed to translate as its text.
void ServiceTest::replyChecks_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("notifications");
    QTest::addColumn<bool>("signsOut");
    const QString serverError = Messages::translate(QStringLiteral("错误")) + u'|' +
                                Messages::translate(QStringLiteral("服务器错误,请稍后再试"));
    const auto error = [](const QString& key) {
        return Messages::translate(QStringLiteral("Error")) + u'|' + Messages::translate(key);
    };
    // Used in two rows. The 403 row checks that an HTTP refusal carrying an envelope 401 still
    // causes exactly one sign-out.
    const QString refused = R"({"statusCode":401,"msg":10069})";
    QTest::newRow("200, envelope 200")
        << 200 << R"({"statusCode":200,"data":[]})" << QStringList{} << false;
    QTest::newRow("200, envelope 401 with a code")
        << 200 << refused << QStringList{error("10069")} << true;
    QTest::newRow("200, envelope 400 with a text")
        << 200 << R"({"statusCode":400,"msg":"bad"})" << QStringList{error("bad")} << false;
    QTest::newRow("403, empty body") << 403 << "" << QStringList{} << true;
    QTest::newRow("403, envelope 401: one sign-out")
        << 403 << refused << QStringList{error("10069")} << true;
    QTest::newRow("500, no JSON") << 500 << "<html>oops</html>" << QStringList{serverError}
                                  << false;
    QTest::newRow("404, failing envelope") << 404 << R"({"statusCode":404,"msg":"gone"})"
                                           << QStringList{serverError, error("gone")} << false;
    QTest::newRow("200, no JSON") << 200 << "plain" << QStringList{} << false;
    QTest::newRow("200, JSON list") << 200 << "[1,2]" << QStringList{} << false;
}

void ServiceTest::replyChecks() {
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QStringList, notifications);
    QFETCH(bool, signsOut);
    // A stored token lets the sign-out show up as IsAuthenticated turning false.
    TestApp::await(StorageUtil::instance().SetJson(recordWithToken("live-token").toJson()));
    m_service.script("GET", "/api/call", {status, body.toStdString()});
    int logOuts = 0;
    // Ties the handler to an object that lives only for this row.
    QObject context;
    EventManager::instance().on<LogOutEvent>(&context, [&] { ++logOuts; });
    QSignalSpy shown(&Notifier::instance(), &Notifier::shown);

    ProbeProvider client;
    const Reply reply = TestApp::await(client.fetch(QStringLiteral("/call")));
    QCOMPARE(reply.status, std::optional<int>(status));
    QCOMPARE(reply.body, body.toUtf8());  // the caller gets the reply whatever the checks found
    QCOMPARE(drainNotifications(shown), notifications);
    // A refusal asks the accounts code over the bus: the stored token empties a turn later, and
    // the sign-out's event follows.
    if (signsOut) QTRY_VERIFY(!authentication::IsAuthenticated());
    if (signsOut) QTRY_COMPARE(logOuts, 1);
    // After the waits, one more event pass lets a late second LogOutEvent arrive, so the exact
    // counts below catch a duplicate sign-out or a stray one in rows that expect none.
    QCoreApplication::processEvents();
    QCOMPARE(!authentication::IsAuthenticated(), signsOut);
    QCOMPARE(logOuts, signsOut ? 1 : 0);
}

// The login reply carries both a token and the key that was sent. The single response trace line
// must contain neither and must show the token field masked as "***".
void ServiceTest::traceHidesCredentials() {
    const QString token = QStringLiteral("tok-9f8e7d6c5b4a39281706f5e4d3c2b1a0");
    const QString key = QStringLiteral("k3y0123456789abcdef0123456789abc");
    m_service.script("POST", "/api/login/",
                     {200, QJsonDocument(QJsonObject{{"statusCode", 200},
                                                     {"msg", 0},
                                                     {"token", token},
                                                     {"data", QJsonObject{{"secret_32", key}}}})
                               .toJson()
                               .toStdString()});
    ProbeProvider client;
    // Created just before the call, so only that call's trace lines are captured.
    DebugLines lines;
    TestApp::await(client.store(QStringLiteral("/login/"), {{"secret_32", key}}));
    const QStringList responses = lines.starting(QStringLiteral("Response: 200 "));
    QCOMPARE(responses.size(), 1);
    QVERIFY2(!responses[0].contains(token) && !responses[0].contains(key),
             qPrintable(responses[0]));
    QVERIFY(responses[0].contains(QStringLiteral("\"token\":\"***\"")));
    // The request trace holds only the method and full URL, so the key sent in the body is not
    // printed there.
    QCOMPARE(lines.starting(QStringLiteral("Request: POST ")),
             QStringList{QStringLiteral("Request: POST ") + qs(m_service.apiUrl()) + "/login/"});
}

// Nothing listens on the port, so the connection fails outright. Expected: no status, an empty
// body, a non-empty error text, no time-out flag, one request trace and no response trace. No
// notification is shown and the stored token survives.
void ServiceTest::unreachableServiceGivesEmptyReply() {
    Global::releaseURL = QStringLiteral("http://127.0.0.1:%1/api").arg(closedPort());
    TestApp::await(StorageUtil::instance().SetJson(recordWithToken("live-token").toJson()));
    QSignalSpy shown(&Notifier::instance(), &Notifier::shown);
    DebugLines lines;
    ProbeProvider client;
    const Reply reply = TestApp::await(client.fetch(QStringLiteral("/call")));
    QVERIFY(!reply.answered());
    QVERIFY(!reply.status && reply.body.isEmpty() && !reply.statusText.isEmpty());
    QVERIFY(!reply.timedOut());
    QCOMPARE(lines.starting(QStringLiteral("Request: ")).size(), 1);
    QVERIFY(lines.starting(QStringLiteral("Response: ")).isEmpty());
    QVERIFY(drainNotifications(shown).isEmpty());
    QVERIFY(authentication::IsAuthenticated());
}

// With the client's default time-out, a host that never answers yields a timed-out reply with no
// status or body, and no notification.
void ServiceTest::silentServiceTimesOut() {
    SilentHost silent;
    Global::releaseURL = qs(silent.apiUrl());
    QSignalSpy shown(&Notifier::instance(), &Notifier::shown);
    ProbeProvider client;
    const Reply reply = TestApp::await(client.fetch(QStringLiteral("/call")));
    QVERIFY(reply.timedOut());
    QVERIFY(!reply.status && reply.body.isEmpty());
    QVERIFY(drainNotifications(shown).isEmpty());
}

void ServiceTest::tokenStaysWithTheService_data() {
    QTest::addColumn<QString>("target");  // where the service redirects to
    QTest::addColumn<bool>("followed");
    QTest::newRow("another host") << "other host" << false;
    QTest::newRow("another port") << "other port" << false;
    QTest::newRow("the same origin") << "same" << true;
}

void ServiceTest::tokenStaysWithTheService() {
    QFETCH(QString, target);
    QFETCH(bool, followed);
    ServiceDouble otherHost("127.0.0.2");
    ServiceDouble otherPort;
    ServiceDouble& landing =
        target == "other host" ? otherHost : (target == "other port" ? otherPort : m_service);
    landing.script("GET", "/api/landing", {200, R"({"statusCode":200})"});
    // A 302 with an empty body; its Location is set on the next line.
    ServiceDouble::Reply moved{302, {}, "text/plain", false};
    moved.location = landing.apiUrl() + "/landing";
    m_service.script("GET", "/api/moved", moved);
    Global::profile.token = QStringLiteral("tok-stays-home");

    ProbeProvider client;
    const Reply reply = TestApp::await(client.fetch(QStringLiteral("/moved")));
    QCOMPARE(reply.status, std::optional<int>(followed ? 200 : 302));
    // Even if a request did reach a foreign landing double, it must not carry the in-memory token
    // in any of the three headers.
    for (const auto& request : landing.requests("GET", "/api/landing"))
        for (const char* name : {"Authorization", "csrftoken", "Cookie"}) {
            const std::string* value = request.header(name);
            QVERIFY2(followed || !value || *value != "tok-stays-home", name);
        }
    QCOMPARE(landing.requests("GET", "/api/landing").size(), size_t(followed ? 1 : 0));
}

// Rows: 1 KiB every 50 ms for ever (about 20 KiB/s) is stopped by the 1 s time-out. 64 KiB chunks
// with no pause, and one body of 50*1024*1024 = 52,428,800 bytes, must both be stopped by the size
// limit.
void ServiceTest::repliesAreBounded_data() {
    QTest::addColumn<bool>("endless");
    QTest::addColumn<int>("chunkBytes");
    QTest::addColumn<int>("chunkPauseMs");
    QTest::addColumn<bool>("timesOut");
    QTest::newRow("a body that trickles for ever") << true << 1024 << 50 << true;
    QTest::newRow("a body that pours for ever") << true << 65536 << 0 << false;
    QTest::newRow("a 50 MB body") << false << 50 * 1024 * 1024 << 0 << false;
}

void ServiceTest::repliesAreBounded() {
    QFETCH(bool, endless);
    QFETCH(int, chunkBytes);
    QFETCH(int, chunkPauseMs);
    QFETCH(bool, timesOut);
    ServiceDouble hostile;
    // Not a text type: the double would gzip it, and the client's network layer refuses a body
    // that inflates that much by itself.
    ServiceDouble::Reply flood{200, std::string(size_t(chunkBytes), 'x'),
                               "application/octet-stream", false};
    flood.endless = endless;
    flood.chunkPauseMs = chunkPauseMs;
    hostile.script("GET", "/api/flood", flood);
    Global::releaseURL = qs(hostile.apiUrl());
    // Should the client never give up, the body ends here, and the checks below fail.
    QObject guard;
    bool cutByGuard = false;
    QTimer::singleShot(60000, &guard, [&hostile, &cutByGuard] {
        cutByGuard = true;
        hostile.stop();
    });

    ProbeProvider client;
    // Only the trickle is to outlast the time-out; the others must be cut by their size, however
    // slowly a loaded machine pours them.
    client.setTimeout(timesOut ? std::chrono::milliseconds(1000) : std::chrono::minutes(2));
    const Reply reply = TestApp::await(client.fetch(QStringLiteral("/flood")));
    QVERIFY(!cutByGuard);
    // On failure the message prints how many body bytes the client kept.
    QVERIFY2(!reply.answered(), qPrintable(QString::number(reply.body.size())));
    QCOMPARE(reply.timedOut(), timesOut);
    QVERIFY(reply.body.isEmpty());
}

// The body is 1 MiB of 'y' inside a wrapper: {"statusCode":200,"data":" is 26 characters and "} is
// 2, which gives the +28 below. The trace line must stay under 5000 characters.
void ServiceTest::traceCutsLongBodies() {
    const std::string data(1024 * 1024, 'y');
    m_service.script("GET", "/api/big", {200, R"({"statusCode":200,"data":")" + data + "\"}"});
    ProbeProvider client;
    DebugLines lines;
    const Reply reply = TestApp::await(client.fetch(QStringLiteral("/big")));
    QCOMPARE(reply.body.size(), qsizetype(data.size() + 28));  // the caller gets it whole
    const QStringList responses = lines.starting(QStringLiteral("Response: 200 "));
    QCOMPARE(responses.size(), 1);
    QVERIFY2(responses[0].size() < 5000, qPrintable(QString::number(responses[0].size())));
    // The trace starts with the data key rather than statusCode, so what is logged is not the raw
    // body text.
    QVERIFY(responses[0].startsWith(QStringLiteral("Response: 200 {\"data\":\"yyyy")));
}

// Rows map to doubles in baseUrlChoice: "down" is a closed loopback port and "silent" is a
// SilentHost.
void ServiceTest::baseUrlChoice_data() {
    QTest::addColumn<QString>("primary");   // "answers", "down" or "silent"
    QTest::addColumn<QString>("fallback");  // "answers" or "down"
    QTest::addColumn<bool>("primaryChosen");
    QTest::newRow("primary answers") << "answers"
                                     << "answers" << true;
    QTest::newRow("only the fallback answers") << "down"
                                               << "answers" << false;
    QTest::newRow("neither answers") << "down"
                                     << "down" << false;
    QTest::newRow("primary never answers") << "silent"
                                           << "answers" << false;
}

void ServiceTest::baseUrlChoice() {
    QFETCH(QString, primary);
    QFETCH(QString, fallback);
    QFETCH(bool, primaryChosen);
    ServiceDouble primaryService;
    ServiceDouble fallbackService;
    SilentHost silent;
    primaryService.script("GET", "/", {200, "ok", "text/plain"});
    fallbackService.script("GET", "/", {200, "ok", "text/plain"});
    const QString down = QStringLiteral("http://127.0.0.1:%1/api").arg(closedPort());
    // The primary endpoint is HTTPS; its probe asks the same host over plain HTTP.
    QString primaryUrl = qs(primaryService.apiUrl()).replace(u"http:"_qs, u"https:"_qs);
    if (primary == "down") primaryUrl = down;
    if (primary == "silent") primaryUrl = qs(silent.apiUrl());
    const QString fallbackUrl = fallback == "down" ? down : qs(fallbackService.apiUrl());
    // qputenv is process-wide, so these values remain after the row; baseUrlIsChosenOncePerRun
    // sets only the primary variable.
    qputenv("TARVIO_PRIMARY_URL", primaryUrl.toUtf8());
    qputenv("TARVIO_FALLBACK_URL", fallbackUrl.toUtf8());

    // An empty base URL makes loadReleaseURL probe the endpoints; the last test shows that a
    // non-empty one is kept.
    Global::releaseURL.clear();
    TestApp::await(Global::loadReleaseURL());
    QCOMPARE(Global::releaseURL, primaryChosen ? primaryUrl : fallbackUrl);
    // A probe is recorded only when the primary double is the one that answers: one plain GET of
    // "/" without the token header.
    if (primary == "answers") {
        const auto probes = primaryService.requests();
        QCOMPARE(probes.size(), size_t(1));
        QCOMPARE(qs(probes[0].path), "/");
        QVERIFY(!probes[0].header("Authorization"));  // a plain GET, no token headers
    }
    // The fallback is probed only when the primary is not chosen and a fallback double is
    // listening.
    QCOMPARE(fallbackService.requests().size(),
             size_t(!primaryChosen && fallback == "answers" ? 1 : 0));
}

// With a base URL already set, loadReleaseURL keeps it and sends no probe, even though the primary
// in the environment would answer.
void ServiceTest::baseUrlIsChosenOncePerRun() {
    ServiceDouble service;
    service.script("GET", "/", {200, "ok", "text/plain"});
    qputenv("TARVIO_PRIMARY_URL", service.apiUrl().c_str());
    Global::releaseURL = QStringLiteral("http://127.0.0.1:1/api");
    TestApp::await(Global::loadReleaseURL());
    QCOMPARE(Global::releaseURL, QStringLiteral("http://127.0.0.1:1/api"));
    QVERIFY(service.requests().empty());
}

// QTEST_MAIN creates the application and runs the private slots. The moc include is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(ServiceTest)
#include "tst_service.moc"
