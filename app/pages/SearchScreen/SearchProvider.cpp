/*
 * Maps the home page's calls onto ResultListProvider. search sends its six values through
 * searchWith, so no reply or HTTP 500 yields an empty status-500 reply. The hot, history and
 * favourite lists go through getList, so they throw ReplyError on failure or a malformed body.
 */
#include "pages/SearchScreen/SearchProvider.h"

QCoro::Task<Reply> SearchProvider::search(QString query, int page, int days, qint64 maxSize,
                                          qint64 minSize, QString sortText) {
    return searchWith({{QStringLiteral("q"), query},
                       {QStringLiteral("page"), QString::number(page)},
                       {QStringLiteral("sort_by"), sortText},
                       {QStringLiteral("min_content_size"), QString::number(minSize)},
                       {QStringLiteral("max_content_size"), QString::number(maxSize)},
                       {QStringLiteral("days"), QString::number(days)}});
}

QCoro::Task<QList<FileModel>> SearchProvider::getHot(int days) {
    return getList(QStringLiteral("/get_hot/"), {{QStringLiteral("days"), QString::number(days)}});
}

QCoro::Task<QList<FileModel>> SearchProvider::getHistory() {
    return getList(QStringLiteral("/get_history/"), {{QStringLiteral("query"), QString()}});
}

QCoro::Task<QList<FileModel>> SearchProvider::getFavorite() {
    return getList(QStringLiteral("/get_favorite/"), {});
}
