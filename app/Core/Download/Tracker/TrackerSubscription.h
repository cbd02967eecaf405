#pragma once

#include "Core/Download/LibDlengine/api/model/DownloaderConfig.h"

#include <QDateTime>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

// The engine's tracker list, built from the subscribed public tracker-list files and the user's
// own trackers. The task manager runs it in the background:
//   auto lines = co_await fetchSubscribed(config.extra.bt.trackerSubscribeUrls);
//   if (apply(config, lines, QDateTime::currentDateTime())) co_await saveConfig();
class TrackerSubscription {
public:
    // A file gives at most this many trackers, and so does the whole subscription.
    static constexpr int maxTrackers = 500;
    static constexpr int maxTrackerLength = 256;

    // The subscriptions a configuration without any starts with.
    static QStringList defaultSubscribeUrls();

    // Automatic update on and the last one absent, a day old or older, or in the future.
    static bool isDue(const api::ExtraConfigBt& bt, const QDateTime& now);

    // The trackers of every subscribed file that has mirrors, one file after another; each
    // file's candidates race and the first that answers with trackers wins. None when every
    // file failed; an empty list when there was nothing to fetch.
    static QCoro::Task<std::optional<QStringList>> fetchSubscribed(QStringList urls);

    // The trackers of one URL through the engine's proxy. Fails on a status other than 200, a
    // failed request, or an answer without a single tracker.
    static QCoro::Task<QStringList> _fetchTrackers(QString url);

    // The tracker URLs of a list file: trimmed, udp/http/https/ws/wss with a host, of sane
    // length, each once, at most maxTrackers.
    static QStringList parseTrackers(const QString& body);

    // Stores fetched lines and the update time, then rebuilds the engine's list. Without lines
    // (every fetch failed) the previous list and time stay. True when the configuration changed.
    static bool apply(api::DownloaderConfig& config, const std::optional<QStringList>& lines,
                      const QDateTime& now);

    // The engine's list: the subscribed trackers, then the custom ones, each once.
    static void refreshTrackers(api::DownloaderConfig& config);
};
