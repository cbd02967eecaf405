#include "pages/SearchScreen/CopySearchScreen/CopySearchProvider.h"

// Only the query and the page number go out as parameters, through the shared search call.
QCoro::Task<Reply> CopySearchProvider::search(QString query, int page) {
    return searchWith(
        {{QStringLiteral("q"), query}, {QStringLiteral("page"), QString::number(page)}});
}
