/*
 * Wraps the service's GET calls that return result lists. getList asks for a path, requires status
 * 200 and a JSON object body, then turns the object's "data" array into FileModel rows through
 * readRows. searchWith instead hands back the raw reply, folding a missing reply and an HTTP 500
 * into one status-500 reply with an empty object as body.
 */
#include "pages/SearchScreen/ResultList/ResultListProvider.h"

#include "common/entity/JsonReadError.h"
#include "common/utils/ReplyError.h"

#include <QJsonArray>

namespace {
const QString searchPath = QStringLiteral("/search");
}  // namespace

QCoro::Task<QList<FileModel>> ResultListProvider::getRecommend(int page) {
    return getList(QStringLiteral("/recommend/"),
                   {{QStringLiteral("page"), QString::number(page)}});
}

QList<FileModel> ResultListProvider::readRows(const QJsonObject& body) {
    const QJsonValue data = body.value(QLatin1String("data"));
    if (!data.isArray()) throw JsonReadError("data: expected a list");
    QList<FileModel> rows;
    const QJsonArray elements = data.toArray();
    rows.reserve(elements.size());
    // An element that is not an object reads as an empty object, so it fails the "res" check below
    // and is not skipped silently.
    for (const QJsonValue element : elements) {
        const QJsonValue res = element.toObject().value(QLatin1String("res"));
        if (!res.isObject()) throw JsonReadError("res: expected an object");
        rows.append(FileModel::fromJson(res.toObject()));
    }
    return rows;
}

QCoro::Task<Reply> ResultListProvider::searchWith(Query query) {
    Reply reply = co_await get(searchPath, query);
    // Example: no answer at all and an answered 500 both return status 500 with body "{}", so
    // callers read an empty object instead of catching an error.
    if (!reply.answered() || reply.status == 500) {
        Reply empty;
        empty.status = 500;
        empty.body = "{}";
        // The caller still tells a request without a reply from the service's own failure.
        empty.failure = reply.failure;
        co_return empty;
    }
    if (reply.status != 200) throw ReplyError(reply, "search");
    // Headers and status text are not passed on; the caller gets the status and body.
    reply.headers.clear();
    reply.statusText.clear();
    co_return reply;
}

QCoro::Task<QList<FileModel>> ResultListProvider::getList(QString path, Query query) {
    const Reply reply = co_await get(path, query);
    if (reply.status != 200) throw ReplyError(reply, path.toStdString());
    const auto body = reply.object();
    try {
        if (!body) throw JsonReadError("body: expected an object");
        co_return readRows(*body);
    } catch (const JsonReadError& error) {
        throw ReplyError(reply, path.toStdString() + ": " + error.what());
    }
}
