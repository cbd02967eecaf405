/*
 * Owns the administration client and the optional local resource store. init configures the
 * provider and picks the store. Statistics go through the reply envelope, and torrent rows through
 * the store.
 */
#include "Core/Backend/BackendManager.h"

#include "Core/Backend/BackendAPIProvider.h"
#include "Core/Backend/BackendError.h"
#include "Core/Backend/Envelope.h"
#include "Core/Backend/SqliteResourceStore.h"
#include "common/utils/BuildSettings.h"

namespace {
const QString statisticsPath = QStringLiteral("/backend/active_statistics");
const QString noStore = QStringLiteral("未配置本地资源数据库 (TARVIO_RESOURCE_DB)");
}  // namespace

BackendManager& BackendManager::instance() {
    static auto* manager = new BackendManager;  // lives for the whole run
    return *manager;
}

BackendManager::BackendManager() : m_provider(new BackendAPIProvider(this)) {}

BackendManager::~BackendManager() = default;

QCoro::Task<> BackendManager::init() {
    m_provider->onInit();
    const QString path = BuildSettings::resourceDb();
    // Each init replaces the store; an empty setting leaves none, so hasResourceStore turns false.
    conn = path.isEmpty() ? nullptr : std::make_unique<SqliteResourceStore>(path);
    co_return;
}

QCoro::Task<QJsonObject> BackendManager::getActiveStatistics() {
    const Reply reply = co_await m_provider->get(statisticsPath);
    co_return Envelope::data(reply);
}

QCoro::Task<QList<ResourceRecord>> BackendManager::getTorrentLaterThan(qint64 seconds) {
    // Checked before any query, so a missing store fails with its own message.
    if (!conn) throw BackendError(noStore);
    co_return co_await conn->rowsLaterThan(seconds);
}
