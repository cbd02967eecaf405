/*
 * Qt Test cases for the engine API client, run against a ServiceDouble HTTP server that records
 * each request and answers with a scripted fallback reply. Each case calls an api function, awaits
 * it through TestApp::await and reduces the result or exception to one comparable line with
 * outcome(). The slots run in declaration order and share the process-wide API state.
 * callsBeforeInitFail must come before api::init, and initKeepsTheFirstClient sets the client that
 * later cases use. engineNotListening stops the server, so it must come last. The timeout cases
 * build their own api::Client with explicit limits, aimed at a held reply or at an Unanswered
 * port.
 */
#include "Core/Download/LibDlengine/api/HttpClientException.h"
#include "Core/Download/LibDlengine/api/ResultException.h"
#include "Core/Download/LibDlengine/api/TimeoutException.h"
#include "Core/Download/LibDlengine/api/api.h"
#include "ServiceDouble.h"
#include "TestApp.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <optional>

using namespace std::chrono_literals;

namespace {
// A header's value as the engine got it; absent reads as the empty text.
std::string headerOf(const ServiceDouble::Request& request, const char* name) {
    // ServiceDouble::Request::header yields a pointer that is null when the header was not sent.
    // That case becomes empty text here.
    const std::string* value = request.header(name);
    return value ? *value : std::string();
}

// Given to api::init once, in initKeepsTheFirstClient; later cases expect every request to carry
// it as X-Api-Token.
const QString token = QStringLiteral("0123456789abcdef0123456789abcdef");

std::string sample(const char* file) {
    // ENGINE_SAMPLES_DIR is a macro string joined to the file name. A missing sample aborts the
    // whole run through qFatal instead of failing one case.
    QFile in(QStringLiteral(ENGINE_SAMPLES_DIR "/") + QLatin1String(file));
    if (!in.open(QIODevice::ReadOnly)) qFatal("missing sample %s", file);
    return in.readAll().toStdString();
}

QJsonObject json(const std::string& text) {
    // Text that is not a JSON object reads as an empty object. Comparing parsed objects ignores
    // key order and whitespace.
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// How a call ended, in one comparable line: "ok", "result <code> <msg>", "timeout: <msg>",
// "transport <status>", "read: <message>" or "other: <message>".
template <class T>
QString outcome(QCoro::Task<T> task) {
    try {
        TestApp::await(std::move(task));
        return QStringLiteral("ok");
    } catch (const api::ResultException& e) {
        return QStringLiteral("result %1 %2")
            .arg(e.result().code)
            .arg(e.result().msg.value_or(QStringLiteral("<none>")));
    } catch (const api::TimeoutException& e) {
        return QStringLiteral("timeout: ") + e.message();
    } catch (const api::HttpClientException& e) {
        return QStringLiteral("transport %1").arg(e.status());
    } catch (const JsonReadError& e) {
        return QStringLiteral("read: ") + QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
}

using Call = std::function<QCoro::Task<>()>;

// Every call of the API, by name, with its result dropped.
Call call(const QString& name) {
    if (name == "taskList") {
        // The task list is fetched as a raw body and then read in the same task, so transport and
        // reading failures both surface from it.
        return []() -> QCoro::Task<> {
            const QByteArray body = co_await api::getTasksReply();
            api::readTaskList(body);
        };
    }
    // These calls already return a task with no result, so the lambda hands it back unchanged. The
    // id "abc" matches the targets expected in requests_data.
    if (name == "pauseTask") return [] { return api::pauseTask(QStringLiteral("abc")); };
    if (name == "continueTask") return [] { return api::continueTask(QStringLiteral("abc")); };
    if (name == "deleteTask") return [] { return api::deleteTask(QStringLiteral("abc")); };
    if (name == "createTask") {
        return []() -> QCoro::Task<> {
            api::CreateTask body;
            body.rid = QStringLiteral("r-1");
            // These values fix the body that requests_data expects: name n, path /d and
            // selectFiles [0]. That expected body also carries the extra fields.
            body.opt = api::Options::forDownload(QStringLiteral("n"), QStringLiteral("/d"), {0});
            co_await api::createTask(body);
        };
    }
    if (name == "resolve") {
        return []() -> QCoro::Task<> {
            co_await api::resolve(api::Request::forLink(QStringLiteral("magnet:?xt=urn:btih:aa")));
        };
    }
    if (name == "getConfig") return []() -> QCoro::Task<> { co_await api::getConfig(); };
    if (name == "putConfig") return [] { return api::putConfig(api::DownloaderConfig()); };
    // An unknown name aborts the run, so the missing return after this line is never reached.
    qFatal("no call %s", qPrintable(name));
}

// Eight names; callsBeforeInitFail and engineNotListening loop over all of them.
const QStringList allCalls{"taskList",   "pauseTask", "continueTask", "deleteTask",
                           "createTask", "resolve",   "getConfig",    "putConfig"};

// A port on 127.0.0.1 where nothing listens.
quint16 closedPort() {
    // The probe closes when it leaves scope on return, so the port it was given has nothing
    // listening on it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// A listening socket whose accept queue is full, so that a further connect never completes.
class Unanswered {
public:
    Unanswered() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // sin_port stays 0 from the zeroed struct, so bind picks a free port, and getsockname
        // reads it back afterwards.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 0);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // With a backlog of 0, these four connects fill the queue, because accept is never called.
        // They are nonblocking, so the constructor returns even though none of them is accepted.
        for (int& filler : m_fillers) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
    }
    ~Unanswered() {
        // Closing the fillers and then the listener frees the port for later cases.
        for (int filler : m_fillers) ::close(filler);
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    int m_fillers[4] = {};
    quint16 m_port = 0;
};

QString at(quint16 port) {
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

}  // namespace

class EngineApiTest : public QObject {
    Q_OBJECT
public:
    // Until a case scripts its own, every call succeeds without data.
    EngineApiTest() { m_engine.scriptFallback({200, R"({"code":0})"}); }

private slots:
    void callsBeforeInitFail();
    void initKeepsTheFirstClient();
    void requests_data();
    void requests();
    void replies_data();
    void replies();
    void taskListReadsTheSample();
    void emptyTokenSendsNoHeader();
    void slowAnswerWithinTheReceiveLimit();
    void receiveTimeout();
    void connectTimeout();
    void proxyPassesTheReplyThrough();
    void proxyFailuresAreUnmapped();
    void engineNotListening();

private:
    // Built with the test object, so it is listening before the first slot runs.
    ServiceDouble m_engine;
};

void EngineApiTest::callsBeforeInitFail() {
    // Before api::init, every call fails locally with a message containing "does not exist". The
    // final check proves that no request reached the server.
    QVERIFY(!api::engineApiReady());
    for (const QString& name : allCalls) {
        const QString result = outcome(call(name)());
        QVERIFY2(result.startsWith("other: ") && result.contains("does not exist"),
                 qPrintable(name + ": " + result));
    }
    QVERIFY(m_engine.requests().empty());
}

void EngineApiTest::initKeepsTheFirstClient() {
    api::init(at(m_engine.port()), token);
    QVERIFY(api::engineApiReady());
    // The second init, with a closed port and another token, leaves the first client in place, so
    // the pause still reaches m_engine carrying the first token.
    api::init(at(closedPort()), QStringLiteral("another token"));
    QVERIFY(api::engineApiReady());
    QCOMPARE(outcome(api::pauseTask(QStringLiteral("x"))), QStringLiteral("ok"));
    QCOMPARE(headerOf(m_engine.last(), "X-Api-Token"), token.toStdString());
}

void EngineApiTest::requests_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reply");  // sample file
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("body");  // JSON, or empty for none

    // The taskList target ends in a bare "?", an empty query, and it must match exactly.
    QTest::newRow("taskList") << "taskList"
                              << "tasks_empty.json"
                              << "GET"
                              << "/api/v1/tasks?"
                              << "";
    QTest::newRow("pauseTask") << "pauseTask"
                               << "result_ok_null.json"
                               << "PUT"
                               << "/api/v1/tasks/abc/pause"
                               << "";
    QTest::newRow("continueTask") << "continueTask"
                                  << "result_ok_null.json"
                                  << "PUT"
                                  << "/api/v1/tasks/abc/continue"
                                  << "";
    QTest::newRow("deleteTask") << "deleteTask"
                                << "result_ok_null.json"
                                << "DELETE"
                                << "/api/v1/tasks/abc?force=true"
                                << "";
    QTest::newRow("createTask") << "createTask"
                                << "result_create_task.json"
                                << "POST"
                                << "/api/v1/tasks"
                                << R"({"rid":"r-1","opt":{"name":"n","path":"/d","selectFiles":[0],
              "extra":{"connections":0,"autoTorrent":true}}})";
    QTest::newRow("resolve") << "resolve"
                             << "resolve_result.json"
                             << "POST"
                             << "/api/v1/resolve"
                             << R"({"url":"magnet:?xt=urn:btih:aa","extra":{"trackers":[]}})";
    QTest::newRow("getConfig") << "getConfig"
                               << "config.json"
                               << "GET"
                               << "/api/v1/config"
                               << "";
    // The expected body is the default config's own toJson, so this row checks that the client
    // sends it unchanged, not that it holds particular values.
    QTest::newRow("putConfig") << "putConfig"
                               << "result_ok_null.json"
                               << "PUT"
                               << "/api/v1/config"
                               << QString::fromUtf8(QJsonDocument(api::DownloaderConfig().toJson())
                                                        .toJson(QJsonDocument::Compact));
}

void EngineApiTest::requests() {
    QFETCH(QString, name);
    QFETCH(QString, reply);
    QFETCH(QString, method);
    QFETCH(QString, target);
    QFETCH(QString, body);
    // A realistic sample lets each call read its reply and end ok before the recorded request is
    // inspected.
    m_engine.scriptFallback({200, sample(qPrintable(reply))});
    QCOMPARE(outcome(call(name)()), QStringLiteral("ok"));
    const ServiceDouble::Request seen = m_engine.last();
    QCOMPARE(QString::fromStdString(seen.method), method);
    QCOMPARE(QString::fromStdString(seen.target), target);
    // Every call must carry the token, a JSON Content-Type even when there is no body, and
    // Accept-Encoding identity.
    QCOMPARE(headerOf(seen, "X-Api-Token"), token.toStdString());
    QCOMPARE(headerOf(seen, "Content-Type"), std::string("application/json"));
    QCOMPARE(headerOf(seen, "Accept-Encoding"), std::string("identity"));
    if (body.isEmpty())
        QVERIFY(seen.body.empty());
    else
        QCOMPARE(json(seen.body), json(body.toStdString()));
}

void EngineApiTest::replies_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");

    // The rows fix the reading order. The code decides first, so a nonzero code wins even over
    // data of the wrong type, and data is required only where the call returns a value.
    QTest::newRow("code 0, data null, no result wanted")
        << "pauseTask" << 200 << R"({"code":0,"msg":"","data":null})"
        << "ok";
    QTest::newRow("code 0 without data or msg") << "deleteTask" << 200 << R"({"code":0})"
                                                << "ok";
    QTest::newRow("code 0 with data ignored") << "putConfig" << 200 << R"({"code":0,"data":[1]})"
                                              << "ok";
    QTest::newRow("code 0 and null data where a value is needed")
        << "getConfig" << 200 << R"({"code":0,"data":null})"
        << "read: data: missing from a reply that needs a value";
    QTest::newRow("code 0 without data for a new task")
        << "createTask" << 200 << R"({"code":0})"
        << "read: data: missing from a reply that needs a value";
    QTest::newRow("code 0 with the new task's id")
        << "createTask" << 200 << R"({"code":0,"data":"t-9"})"
        << "ok";
    QTest::newRow("code not 0") << "continueTask" << 200 << R"({"code":1,"msg":"no such task"})"
                                << "result 1 no such task";
    QTest::newRow("code not 0 without msg") << "taskList" << 200 << R"({"code":7,"data":"x"})"
                                            << "result 7 <none>";
    QTest::newRow("code not 0 wins over a mistyped payload")
        << "resolve" << 200 << R"({"code":2,"msg":"no metadata","data":[]})"
        << "result 2 no metadata";
    QTest::newRow("id not a text") << "createTask" << 200 << R"({"code":0,"data":5})"
                                   << "read: data: expected a text";
    QTest::newRow("task list not a list") << "taskList" << 200 << R"({"code":0,"data":{}})"
                                          << "read: data: expected a list of tasks";
    // A task record that does not read is dropped, while the list as a whole still reads, so the
    // call ends ok.
    QTest::newRow("one bad task is left out, not the list")
        << "taskList" << 200 << R"({"code":0,"data":[{"id":"a"}]})"
        << "ok";
    QTest::newRow("config without proxy") << "getConfig" << 200 << R"({"code":0,"data":{}})"
                                          << "read: proxy: expected an object";
    // Text that is not JSON and a JSON list both fail at the envelope, with the same message.
    QTest::newRow("reply not JSON") << "pauseTask" << 200 << "<html>"
                                    << "read: reply: not a JSON object";
    QTest::newRow("reply a JSON list") << "pauseTask" << 200 << "[]"
                                       << "read: reply: not a JSON object";
    QTest::newRow("envelope without code") << "pauseTask" << 200 << R"({"msg":"m"})"
                                           << "read: code: expected a number";
}

void EngineApiTest::replies() {
    QFETCH(QString, name);
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, expected);
    m_engine.scriptFallback({status, body.toStdString()});
    QCOMPARE(outcome(call(name)()), expected);
}

void EngineApiTest::taskListReadsTheSample() {
    m_engine.scriptFallback({200, sample("tasks.json")});
    const QList<api::Task> tasks = TestApp::engineTasks();
    // The sample holds six tasks, and the last one has no meta.res.
    QCOMPARE(tasks.size(), 6);
    QCOMPARE(tasks[0].id, QStringLiteral("t-running"));
    QVERIFY(!tasks[5].meta.res.has_value());

    // A record that does not read, among good ones: the others still arrive.
    QJsonDocument list = QJsonDocument::fromJson(QByteArray::fromStdString(sample("tasks.json")));
    QJsonObject envelope = list.object();
    QJsonArray records = envelope.value("data").toArray();
    // The incomplete record goes in at index 1, giving seven records. Six still come back, and
    // rest[1] is the sample's own second task, which shows the bad record was skipped in place.
    records.insert(1, QJsonObject{{"id", "t-bad"}, {"status", "running"}});
    envelope.insert("data", records);
    m_engine.scriptFallback({200, QJsonDocument(envelope).toJson().toStdString()});
    const QList<api::Task> rest = TestApp::engineTasks();
    QCOMPARE(rest.size(), 6);
    QCOMPARE(rest[1].id, tasks[1].id);
}

void EngineApiTest::emptyTokenSendsNoHeader() {
    // An empty token; _parse applies the API's reply handling to the client's raw send.
    api::Client anonymous(at(m_engine.port()), QString());
    m_engine.scriptFallback({200, R"({"code":0})"});
    QCOMPARE(outcome(api::_parse([&] { return anonymous.send("GET", "/api/v1/config"); })),
             QStringLiteral("ok"));
    // A null pointer here means the X-Api-Token header was not sent at all.
    QVERIFY(!m_engine.last().header("X-Api-Token"));
    QCOMPARE(headerOf(m_engine.last(), "Content-Type"), std::string("application/json"));
}

void EngineApiTest::slowAnswerWithinTheReceiveLimit() {
    // The connect and send limit ends once the request is out; a resolve may take long.
    api::Client patient(at(m_engine.port()), token, {100ms, 30s});
    // The last field holds this reply until release() is called.
    m_engine.scriptFallback({200, R"({"code":0,"data":"t-1"})", "application/json", true});
    auto task = api::_parse<QString>([&] { return patient.send("POST", "/api/v1/tasks", "{}"); },
                                     [](const QJsonValue& v) { return v.toString(); });
    QTimer::singleShot(600ms, [this] { m_engine.release(); });
    QCOMPARE(TestApp::await(std::move(task)), QStringLiteral("t-1"));
}

void EngineApiTest::receiveTimeout() {
    // Every request in this case is held until the release() at the end.
    m_engine.scriptFallback({200, R"({"code":0})", "application/json", true});
    // With a body, the receive limit starts once the request is out.
    api::Client hasty(at(m_engine.port()), token, {5s, 200ms});
    QCOMPARE(outcome(api::_parse([&] { return hasty.send("POST", "/api/v1/resolve", "{}"); })),
             QStringLiteral("timeout: request timeout"));
    // Without one, both limits run as one.
    api::Client hastier(at(m_engine.port()), token, {200ms, 200ms});
    QCOMPARE(outcome(api::_parse([&] { return hastier.send("GET", "/api/v1/tasks?"); })),
             QStringLiteral("timeout: request timeout"));
    // The client's own error says it timed out; only the API's mapping turns it into
    // TimeoutException.
    try {
        // A raw send, without _parse, throws HttpClientException, and timedOut() reports the
        // cause.
        TestApp::await(hastier.send("GET", "/api/v1/tasks?"));
        QFAIL("the stalled request succeeded");
    } catch (const api::HttpClientException& e) {
        QVERIFY(e.timedOut());
    }
    // Lets the held handlers return before the next case scripts its own reply.
    m_engine.release();
}

void EngineApiTest::connectTimeout() {
    Unanswered silent;
    // The accept queue is full, so the connect never completes. The 200 ms connect limit ends the
    // POST even though 60 s are allowed to receive.
    api::Client hasty(at(silent.port()), token, {200ms, 60s});
    QCOMPARE(outcome(api::_parse([&] { return hasty.send("POST", "/api/v1/resolve", "{}"); })),
             QStringLiteral("timeout: request timeout"));
    api::Client hastier(at(silent.port()), token, {200ms, 200ms});
    QCOMPARE(outcome(api::_parse([&] { return hastier.send("GET", "/api/v1/config"); })),
             QStringLiteral("timeout: request timeout"));
}

void EngineApiTest::proxyPassesTheReplyThrough() {
    // An empty 200 body comes back as empty text rather than as a reading error.
    m_engine.scriptFallback({200, ""});
    const api::ProxyReply first =
        TestApp::await(api::proxyRequest(QStringLiteral("https://trackers.example/best.txt")));
    QCOMPARE(first.status, 200);
    QCOMPARE(first.body, QString());
    const ServiceDouble::Request one = m_engine.last();
    QCOMPARE(headerOf(one, "X-Target-Uri"), std::string("https://trackers.example/best.txt"));
    QCOMPARE(headerOf(one, "X-Api-Token"), token.toStdString());
    // The query value after t= must change between calls, as checked below.
    QVERIFY(one.target.starts_with("/api/v1/proxy?t="));

    // The blank line between the entries must come back intact, so the body is passed through as
    // it is.
    m_engine.scriptFallback({200, "udp://a:1/announce\n\nudp://b:2/announce"});
    const api::ProxyReply second = TestApp::await(api::proxyRequest(QStringLiteral("http://x/")));
    QCOMPARE(second.body, QStringLiteral("udp://a:1/announce\n\nudp://b:2/announce"));
    const ServiceDouble::Request two = m_engine.last();
    QVERIFY(two.target.starts_with("/api/v1/proxy?t="));
    QVERIFY2(two.target != one.target, two.target.c_str());
}

void EngineApiTest::proxyFailuresAreUnmapped() {
    // Proxy replies skip the envelope mapping. Any failing status surfaces as a transport status,
    // even when the body is a valid envelope.
    m_engine.scriptFallback({404, "not here"});
    QCOMPARE(outcome(api::proxyRequest(QStringLiteral("http://x/"))),
             QStringLiteral("transport 404"));
    m_engine.scriptFallback({502, R"({"code":0})"});
    QCOMPARE(outcome(api::proxyRequest(QStringLiteral("http://x/"))),
             QStringLiteral("transport 502"));
}

// Runs last: it stops the scripted engine for good.
void EngineApiTest::engineNotListening() {
    // A 500 maps to result code 1000 with some message. A 302 maps to code 1000 with the exact
    // text "HTTP status 302".
    m_engine.scriptFallback({500, R"({"code":0})"});
    const QString serverError = outcome(api::pauseTask(QStringLiteral("abc")));
    QVERIFY2(serverError.startsWith("result 1000 ") && !serverError.endsWith("<none>"),
             qPrintable(serverError));
    m_engine.scriptFallback({302, R"({"code":0})"});
    QCOMPARE(outcome(api::pauseTask(QStringLiteral("abc"))),
             QStringLiteral("result 1000 HTTP status 302"));

    // From here on, connections are refused. The API calls turn that into code 1000 with
    // "refused", while the proxy reports transport status 0.
    m_engine.stop();
    for (const QString& name : allCalls) {
        const QString result = outcome(call(name)());
        QVERIFY2(result.startsWith("result 1000 ") && result.contains("refused"),
                 qPrintable(name + ": " + result));
    }
    QCOMPARE(outcome(api::proxyRequest(QStringLiteral("http://x/"))),
             QStringLiteral("transport 0"));
}

QTEST_GUILESS_MAIN(EngineApiTest)
#include "tst_engine_client_api.moc"
