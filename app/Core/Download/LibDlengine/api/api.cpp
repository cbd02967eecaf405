/*
 * Wraps the engine's local HTTP API as coroutines. Each call builds a Send that looks up one of
 * two shared clients only when it runs. _send turns a time-out into TimeoutException and any other
 * transport failure into a ResultException with code 1000. readEnvelope rejects every reply whose
 * code is not 0 before a call's reader sees its data. init must run before any request succeeds.
 */
#include "Core/Download/LibDlengine/api/api.h"

#include "Core/Download/LibDlengine/api/HttpClientException.h"
#include "Core/Download/LibDlengine/api/ResultException.h"
#include "Core/Download/LibDlengine/api/TimeoutException.h"

#include <QDateTime>
#include <QJsonDocument>

#include <memory>
#include <stdexcept>

namespace api {

namespace {
// Calls that the engine may hold for long (a resolve waits for peers, the proxy for a remote
// host) have a connection pool of their own, so that they never hold up a refresh or an
// operation.
enum class Lane { operations, slow };

// Both clients live for the whole process and stay null until init.
std::unique_ptr<Client>& theClient(Lane lane) {
    static std::unique_ptr<Client> operations;
    static std::unique_ptr<Client> slow;
    return lane == Lane::slow ? slow : operations;
}

bool& readyFlag() {
    static bool ready = false;
    return ready;
}

// Before init this throws std::logic_error, not an HTTP failure, so it reaches the caller
// unconverted.
Client& client(Lane lane = Lane::operations) {
    if (!theClient(lane)) throw std::logic_error("the engine API client does not exist yet");
    return *theClient(lane);
}

QJsonValue asIs(const QJsonValue& value) {
    return value;
}

QByteArray bodyOf(const QJsonObject& json) {
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

// The client is looked up when the request goes out, so that a call before init() fails
// through the same path as any other.
Send request(const char* method, const QString& target, const QByteArray& body = {},
             const QObject* owner = nullptr, Lane lane = Lane::operations) {
    // The method is copied into a QByteArray because the lambda may run after the caller's pointer
    // is gone.
    return [method = QByteArray(method), target, body, owner, lane] {
        return client(lane).send(method, target, body, {}, owner);
    };
}

QString taskTarget(const QString& id, const char* tail) {
    return QStringLiteral("/api/v1/tasks/") + id + QLatin1String(tail);
}

// Each proxy call carries its own "t", even two in the same millisecond, so that no cache
// between the engine and the target answers a later call with an earlier reply.
qint64 nextProxyStamp() {
    static qint64 last = 0;
    // Takes the clock, or one more than the last stamp when the clock has not moved on or went
    // back: two calls in the same millisecond 1000 give 1000 and 1001.
    last = std::max(QDateTime::currentMSecsSinceEpoch(), last + 1);
    return last;
}
}  // namespace

void init(const QString& address, const QString& token) {
    // A client that already exists is kept, so a second init with another address changes nothing
    // for it; both lanes share the address and token.
    for (Lane lane : {Lane::operations, Lane::slow})
        if (!theClient(lane)) theClient(lane) = std::make_unique<Client>(address, token);
    readyFlag() = true;
}

bool engineApiReady() {
    return readyFlag();
}

bool engineApiIdle() {
    // Idle only when each existing client has nothing in flight or waiting; a client never made
    // counts as idle.
    for (Lane lane : {Lane::operations, Lane::slow})
        if (theClient(lane) && !theClient(lane)->idle()) return false;
    return true;
}

QCoro::Task<QByteArray> _send(Send send) {
    Client::Reply reply;
    try {
        reply = co_await send();
    } catch (const HttpClientException& failure) {
        // A time-out keeps its own type so callers can tell it apart from a refusal; its status is
        // dropped.
        if (failure.timedOut()) throw TimeoutException(QString::fromLatin1("request timeout"));
        Result<QJsonValue> result;
        result.code = ResultException::transportFailure;
        // An empty transport message leaves msg unset rather than holding an empty text.
        if (!failure.message().isEmpty()) result.msg = failure.message();
        throw ResultException(result);
    }
    co_return reply.body;
}

Result<QJsonValue> readEnvelope(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Both unparsable text and JSON that is not an object end here.
    if (!document.isObject()) throw JsonReadError("reply: not a JSON object");
    // The envelope is read before the payload, so that a refusal keeps its message even
    // when its data would not fit the call's reader.
    Result<QJsonValue> result = Result<QJsonValue>::fromJson(document.object(), asIs);
    if (result.code != 0) throw ResultException(result);
    return result;
}

QCoro::Task<Result<QJsonValue>> _exchange(Send send) {
    const QByteArray body = co_await _send(std::move(send));
    co_return readEnvelope(body);
}

QCoro::Task<> _parse(Send send) {
    co_await _exchange(std::move(send));
}

namespace {
QString tasksTarget(const QList<Status>& statuses) {
    QStringList filters;
    // Each status becomes its own "status=" parameter; an empty list asks for "/api/v1/tasks?"
    // with no filter.
    for (Status status : statuses) filters << QStringLiteral("status=") + statusName(status);
    return QStringLiteral("/api/v1/tasks?") + filters.join(QLatin1Char('&'));
}
}  // namespace

// The reply comes back unread; readTaskList checks its envelope and builds the tasks.
QCoro::Task<QByteArray> getTasksReply(const QList<Status>& statuses) {
    return _send(request("GET", tasksTarget(statuses)));
}

QList<Task> readTaskList(const QByteArray& body) {
    const Result<QJsonValue> reply = readEnvelope(body);
    // A reply with code 0 but no data still fails, since a list needs a value.
    if (!reply.data) throw JsonReadError("data: missing from a reply that needs a value");
    return Task::listFromJson(*reply.data);
}

QCoro::Task<> pauseTask(const QString& id) {
    return _parse(request("PUT", taskTarget(id, "/pause")));
}

QCoro::Task<> continueTask(const QString& id) {
    return _parse(request("PUT", taskTarget(id, "/continue")));
}

QCoro::Task<> deleteTask(const QString& id) {
    return _parse(request("DELETE", taskTarget(id, "?force=true")));
}

QCoro::Task<QString> createTask(const CreateTask& body) {
    return _parse<QString>(request("POST", QStringLiteral("/api/v1/tasks"), bodyOf(body.toJson())),
                           [](const QJsonValue& data) {
                               // Data of any type other than a text fails the call with
                               // JsonReadError.
                               if (!data.isString()) throw JsonReadError("data: expected a text");
                               return data.toString();
                           });
}

QCoro::Task<ResolveResult> resolve(const Request& link, const QObject* owner) {
    // Runs on the slow lane with an owner, so destroying the owner aborts the request instead of
    // leaving it waiting.
    return _parse<ResolveResult>(
        request("POST", QStringLiteral("/api/v1/resolve"), bodyOf(link.toJson()), owner,
                Lane::slow),
        [](const QJsonValue& data) {
            return ResolveResult::fromJson(JsonFields::toObject(data, "data"));
        });
}

QCoro::Task<DownloaderConfig> getConfig() {
    return _parse<DownloaderConfig>(
        request("GET", QStringLiteral("/api/v1/config")), [](const QJsonValue& data) {
            return DownloaderConfig::fromJson(JsonFields::toObject(data, "data"));
        });
}

QCoro::Task<> putConfig(const DownloaderConfig& config) {
    return _parse(request("PUT", QStringLiteral("/api/v1/config"), bodyOf(config.toJson())));
}

QCoro::Task<QString> setAsideStore() {
    return _parse<QString>(
        request("GET", QStringLiteral("/api/v1/store")), [](const QJsonValue& data) {
            const QJsonValue kept =
                JsonFields::toObject(data, "data").value(QLatin1String("setAside"));
            // A missing or null setAside gives the empty text; only a value that is not a text is
            // an error.
            if (!kept.isNull() && !kept.isUndefined() && !kept.isString())
                throw JsonReadError("setAside: expected a text");
            return kept.toString();
        });
}

QCoro::Task<ProxyReply> proxyRequest(QString targetUrl) {
    const QString target =
        QString::fromLatin1("/api/v1/proxy?t=") + QString::number(nextProxyStamp());
    Client::Headers headers;
    // The remote address goes in the X-Target-Uri header as UTF-8; the query holds only the stamp.
    headers.append({QByteArray("X-Target-Uri"), targetUrl.toUtf8()});
    // Goes to the client directly rather than through _send: a failure or a status outside 2xx
    // reaches the caller as HttpClientException, and the body is never read as an envelope.
    const Client::Reply reply =
        co_await client(Lane::slow).send(QByteArray("GET"), target, {}, headers);
    co_return ProxyReply{reply.status, QString::fromUtf8(reply.body)};
}

}  // namespace api
