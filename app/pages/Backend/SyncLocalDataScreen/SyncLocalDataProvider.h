#pragma once

#include "Core/Backend/ResourceRecord.h"
#include "common/utils/BaseProvider.h"

#include <QStringList>

// The server data-time page's client, pointed at the server the administrator chose. It
// sends the sign-in token only to a server of the administrators' list, and there only over
// https unless that server is one of the service's own endpoints.
class SyncLocalDataProvider : public BaseProvider {
    Q_OBJECT
public:
    using BaseProvider::BaseProvider;

    void setTrustedServers(const QStringList& urls) { m_trusted = urls; }

    // GET "/backend/latest_data_time/": the reply of the service's own making; an unanswered
    // request or an envelope without an integer "statusCode" throws BackendError.
    QCoro::Task<Reply> getTargetServerLatestData();
    // POST "/add_new_torrent/" with the record; replies as above.
    QCoro::Task<Reply> addNewTorrent(ResourceRecord record);

protected:
    bool mayCarryToken() const override;

private:
    QStringList m_trusted;
};
