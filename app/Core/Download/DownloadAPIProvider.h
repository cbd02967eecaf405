#pragma once

#include "Core/Download/LibDlengine/api/model/ResolveResult.h"
#include "common/utils/BaseProvider.h"

#include <optional>

// The service's download reports and resource sharing. The task manager owns one and calls the
// task-level forms below; they never fail, so a report started without waiting cannot reach
// the uncaught-error path.
class DownloadAPIProvider : public BaseProvider {
    Q_OBJECT
public:
    using BaseProvider::BaseProvider;

    // The hash of a magnet key ("btih:" and the first run of word characters after it); empty
    // for a bare hash, a URL or anything else.
    static QString infoHashOf(const QString& taskKey);

    // POST "/report/download_start/"; the envelope's "statusCode" is the reply's status.
    QCoro::Task<Reply> reportDownloadStart(QString infoHash, QString name, qint64 size);
    // GET "/report/download_success/?infohash=<hash>".
    QCoro::Task<Reply> reportDownloadSuccess(QString infoHash);
    // POST "/add_new_torrent/"; none unless the HTTP status is 200.
    QCoro::Task<std::optional<Reply>> shareTorrent(QString hash, QString name, qint64 size);

    // The reports of a task: nothing without a magnet key; a failure is logged and dropped.
    QCoro::Task<> reportStartOfTask(QString taskKey, QString name, qint64 totalBytes);
    QCoro::Task<> reportSuccessOfTask(QString taskKey);

    // Shares a resolved resource; on the service's own success and with `showMessage`, says
    // so in a notification ("msg" when the service sent one), and with `showMessage` also
    // when no reply came back. None when no reply came back.
    QCoro::Task<std::optional<Reply>> shareTorrentWithResolve(api::ResolveResult result,
                                                              bool showMessage);

private:
    // POST "/add_new_torrent/", the reply as it came.
    QCoro::Task<Reply> postShare(QString hash, QString name, qint64 size);
};
