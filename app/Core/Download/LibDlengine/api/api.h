#pragma once

#include "Core/Download/LibDlengine/api/Client.h"
#include "Core/Download/LibDlengine/api/ProxyReply.h"
#include "Core/Download/LibDlengine/api/model/CreateTask.h"
#include "Core/Download/LibDlengine/api/model/DownloaderConfig.h"
#include "Core/Download/LibDlengine/api/model/Request.h"
#include "Core/Download/LibDlengine/api/model/ResolveResult.h"
#include "Core/Download/LibDlengine/api/model/Result.h"
#include "Core/Download/LibDlengine/api/model/Status.h"
#include "Core/Download/LibDlengine/api/model/Task.h"

#include "common/entity/JsonReadError.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

// The engine's local API. Every call fails with
// - ResultException carrying the reply when the engine answers with a "code" other than 0,
// - ResultException with code 1000 and the HTTP client's message when the request fails in
//   transport (not listening, a status outside 2xx),
// - TimeoutException "request timeout" when connecting, sending or receiving takes too long,
// - the reader's error (JsonReadError, std::invalid_argument) when the reply does not read,
// - std::logic_error before init().
namespace api {

// Makes the process-wide client for host:port and the engine's token. The first call wins;
// later ones only set the ready flag again.
void init(const QString& address, const QString& token);
// False until init(); the task operations do nothing before.
bool engineApiReady();
// Whether no request to the engine is in flight (true before init()).
bool engineApiIdle();

using Send = std::function<QCoro::Task<Client::Reply>()>;

// Sends and maps transport failures; gives the reply's body.
QCoro::Task<QByteArray> _send(Send send);
// The envelope of a reply whose code is 0; throws as the calls do. Safe on any thread.
Result<QJsonValue> readEnvelope(const QByteArray& body);
// Sends, maps transport failures, and gives the envelope of a reply whose code is 0.
QCoro::Task<Result<QJsonValue>> _exchange(Send send);

// A call without a result: any data of the reply is ignored.
QCoro::Task<> _parse(Send send);

// A call that needs a value: a reply without data is a type mismatch.
template <class T>
QCoro::Task<T> _parse(Send send, typename Result<T>::DataReader read) {
    const Result<QJsonValue> reply = co_await _exchange(std::move(send));
    if (!reply.data) throw JsonReadError("data: missing from a reply that needs a value");
    co_return read(*reply.data);
}

// The task list (of those states, or all) as the engine sent it, for a caller that reads it on
// a worker thread with readTaskList. Only transport failures throw here; readTaskList throws
// the rest.
QCoro::Task<QByteArray> getTasksReply(const QList<Status>& statuses = {});
QList<Task> readTaskList(const QByteArray& body);
QCoro::Task<> pauseTask(const QString& id);
QCoro::Task<> continueTask(const QString& id);
// Deletes the task together with its files.
QCoro::Task<> deleteTask(const QString& id);
// Gives the new task's id.
QCoro::Task<QString> createTask(const CreateTask& body);
// With an `owner`, the resolve is given up once the owner is destroyed.
QCoro::Task<ResolveResult> resolve(const Request& request, const QObject* owner = nullptr);
QCoro::Task<DownloaderConfig> getConfig();
QCoro::Task<> putConfig(const DownloaderConfig& config);
// Where this start of the engine set its damaged store aside, starting with a fresh one; empty
// when it did not.
QCoro::Task<QString> setAsideStore();
// Fetches `targetUrl` through the engine. The reply comes back unchanged; the HTTP client's
// failures (a status outside 2xx and time-outs included) reach the caller as
// HttpClientException, unmapped.
QCoro::Task<ProxyReply> proxyRequest(QString targetUrl);

}  // namespace api
