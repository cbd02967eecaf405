#pragma once

#include "Core/Backend/ResourceRecord.h"

#include <QJsonObject>
#include <QList>
#include <QObject>

#include <QCoro/QCoroTask>

#include <memory>

class BackendAPIProvider;
class ResourceStore;

// The administration client's process-wide part: the activity statistics and the local
// resource store of the server data-time page.
class BackendManager : public QObject {
    Q_OBJECT
public:
    static BackendManager& instance();

    // Configures the client (base URL, time-out) and opens the resource store named by the
    // setting TARVIO_RESOURCE_DB; without one no store is configured.
    QCoro::Task<> init();

    // GET "/backend/active_statistics": the reply's "data". Throws BackendError unless both the
    // HTTP status and the envelope's "statusCode" are 200.
    QCoro::Task<QJsonObject> getActiveStatistics();

    bool hasResourceStore() const { return conn != nullptr; }
    // The local records discovered after `seconds`; throws BackendError, also without a store.
    QCoro::Task<QList<ResourceRecord>> getTorrentLaterThan(qint64 seconds);

private:
    BackendManager();
    ~BackendManager() override;

    std::unique_ptr<ResourceStore> conn;
    BackendAPIProvider* m_provider;
};
