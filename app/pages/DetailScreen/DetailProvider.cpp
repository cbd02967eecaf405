/*
 * Wraps the base GET and POST calls for the detail page. Every reply passes through bare(), so
 * callers see only its status and body. The GET calls carry the detail id as the "detailid" query
 * item. The two keyword calls POST a JSON body with "detail_id" and unwrap the service envelope
 * first.
 */
#include "pages/DetailScreen/DetailProvider.h"

namespace {
// Shared by the three GET calls; the keyword bodies name the id "detail_id" instead.
const QString detailIdKey = QStringLiteral("detailid");

// Takes the reply by value and clears its status text and headers, leaving its status and body.
Reply bare(Reply reply) {
    reply.statusText.clear();
    reply.headers.clear();
    return reply;
}
}  // namespace

QCoro::Task<Reply> DetailProvider::getBare(QString path, Query query) {
    co_return bare(co_await get(path, query));
}

QCoro::Task<Reply> DetailProvider::postKeyword(QString path, QJsonObject body) {
    // The envelope is unwrapped before stripping, so the status the caller sees is the one
    // fromEnvelope() takes from the envelope.
    const Reply reply = co_await post(path, body);
    co_return bare(reply.fromEnvelope());
}

QCoro::Task<Reply> DetailProvider::getDetail(qint64 detailId, QString extension) {
    return getBare(QStringLiteral("/detail/"), {{detailIdKey, QString::number(detailId)},
                                                {QStringLiteral("filetype"), extension}});
}

QCoro::Task<Reply> DetailProvider::rateFile(qint64 detailId, int rating) {
    return getBare(QStringLiteral("/ratefile/"),
                   {{detailIdKey, QString::number(detailId)},
                    {QStringLiteral("rating"), QString::number(rating)}});
}

QCoro::Task<Reply> DetailProvider::addOrRemoveFavorite(qint64 detailId) {
    return getBare(QStringLiteral("/addfavorite/"), {{detailIdKey, QString::number(detailId)}});
}

QCoro::Task<Reply> DetailProvider::addNewKeyword(qint64 detailId, QString keyword) {
    return postKeyword(
        QStringLiteral("/add_new_keyword/"),
        {{QStringLiteral("detail_id"), detailId}, {QStringLiteral("new_keyword"), keyword}});
}

QCoro::Task<Reply> DetailProvider::removeKeyword(qint64 detailId, QString keyword) {
    return postKeyword(QStringLiteral("/remove_keyword/"), {{QStringLiteral("detail_id"), detailId},
                                                            {QStringLiteral("keyword"), keyword}});
}
