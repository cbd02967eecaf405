/*
 * Gives the server data-time page its two calls against the chosen base URL, each passed through
 * Envelope::read. It also decides per request whether the sign-in token may go along.
 */
#include "pages/Backend/SyncLocalDataScreen/SyncLocalDataProvider.h"

#include "Core/Backend/Envelope.h"
#include "common/utils/BuildSettings.h"

#include <QUrl>

namespace {
const QString latestDataPath = QStringLiteral("/backend/latest_data_time/");
const QString addTorrentPath = QStringLiteral("/add_new_torrent/");
}  // namespace

QCoro::Task<Reply> SyncLocalDataProvider::getTargetServerLatestData() {
    const Reply reply = co_await get(latestDataPath);
    co_return Envelope::read(reply);
}

QCoro::Task<Reply> SyncLocalDataProvider::addNewTorrent(ResourceRecord record) {
    const Reply reply = co_await post(addTorrentPath, record.toJson());
    co_return Envelope::read(reply);
}

bool SyncLocalDataProvider::mayCarryToken() const {
    const QString url = baseUrl();
    // The URL must match a trusted entry exactly. Example: a server reached over http is let
    // through only when it equals the primary or fallback URL.
    if (!m_trusted.contains(url)) return false;
    const bool ownEndpoint =
        url == BuildSettings::primaryUrl() || url == BuildSettings::fallbackUrl();
    return ownEndpoint || QUrl(url).scheme() == QLatin1String("https");
}
