/*
 * Builds the engine's BitTorrent tracker list from subscribed list files and the user's custom
 * trackers. fetchSubscribed maps each subscription to its mirrors and races one _fetchTrackers per
 * mirror through Utils::anyOk. It merges the winners in order, without repeats, up to maxTrackers.
 * apply stores that result and the time in the configuration. refreshTrackers then writes
 * subscribed trackers followed by custom ones into the protocol list.
 */
#include "Core/Download/Tracker/TrackerSubscription.h"

#include "Core/Download/LibDlengine/api/api.h"
#include "Core/Log/LogAreas.h"
#include "common/utils/BuildSettings.h"
#include "common/utils/utils.h"
#include "constants/Constants.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <limits>
#include <stdexcept>
#include <vector>

namespace {

bool isTracker(const QString& line) {
    static const QSet<QString> schemes{QStringLiteral("udp"), QStringLiteral("http"),
                                       QStringLiteral("https"), QStringLiteral("ws"),
                                       QStringLiteral("wss")};
    // Length is checked before parsing, so overlong lines never reach QUrl.
    if (line.size() > TrackerSubscription::maxTrackerLength) return false;
    const QUrl url(line, QUrl::StrictMode);
    return url.isValid() && schemes.contains(url.scheme().toLower()) && !url.host().isEmpty();
}

// Appends what `from` has that `to` lacks, in order, up to `limit` entries.
void appendNew(QStringList& to, QSet<QString>& seen, const QStringList& from, qsizetype limit) {
    for (const QString& item : from) {
        // The limit is checked before each item, so the list stops at exactly limit entries.
        // Repeats do not count toward it. Because seen is passed in, separate calls deduplicate
        // against each other.
        if (to.size() >= limit) return;
        if (!seen.contains(item)) {
            seen.insert(item);
            to.append(item);
        }
    }
}

}  // namespace

QStringList TrackerSubscription::defaultSubscribeUrls() {
    return BuildSettings::trackerSubscriptions();
}

bool TrackerSubscription::isDue(const api::ExtraConfigBt& bt, const QDateTime& now) {
    if (!bt.autoUpdateTrackers) return false;
    // With no earlier update, an update is due at once.
    if (!bt.lastTrackerUpdateTime) return true;
    const QDateTime& last = *bt.lastTrackerUpdateTime;
    // A time ahead of the clock would otherwise hold updates back until it is reached.
    return last > now || last.secsTo(now) >= 24 * 60 * 60;
}

QCoro::Task<std::optional<QStringList>> TrackerSubscription::fetchSubscribed(QStringList urls) {
    const QMap<QString, QStringList>& table = Constants::allTrackerSubscribeUrlCdns();
    QStringList result;
    QSet<QString> seen;
    bool fetched = false;
    bool failed = false;
    for (const QString& url : urls) {
        const auto entry = table.constFind(url);
        // Subscriptions without a mirror entry are skipped without counting as failures, so a list
        // of only unknown URLs yields an empty list, not none.
        if (entry == table.constEnd()) continue;
        std::vector<QCoro::Task<QStringList>> race;
        for (const QString& candidate : *entry) race.push_back(_fetchTrackers(candidate));
        try {
            // result and seen carry across files, so maxTrackers caps the whole subscription.
            // Files fetched after it is full add nothing.
            appendNew(result, seen, co_await Utils::anyOk(std::move(race)), maxTrackers);
            fetched = true;
        } catch (const std::exception& e) {
            qCWarning(lcDownloads).noquote() << "no trackers from" << url << "-" << e.what();
            failed = true;
        }
    }
    // One success among failures still returns what succeeded. Only a run where every fetch failed
    // gives none.
    if (failed && !fetched) co_return std::nullopt;
    co_return result;
}

QCoro::Task<QStringList> TrackerSubscription::_fetchTrackers(QString url) {
    try {
        const api::ProxyReply reply = co_await api::proxyRequest(url);
        if (reply.status != 200)
            throw std::runtime_error("Failed to get trackers, status code: " +
                                     std::to_string(reply.status));
        if (reply.body.isEmpty()) throw std::runtime_error("Failed to get trackers, data is null");
        QStringList trackers = parseTrackers(reply.body);
        if (trackers.isEmpty()) throw std::runtime_error("Failed to get trackers, no trackers");
        co_return trackers;
    } catch (const std::exception& e) {
        qCDebug(lcDownloads).noquote() << url << "-" << e.what();
        // Rethrown so anyOk counts this mirror as failed. Each mirror's reason is logged only at
        // debug level.
        throw;
    }
}

QStringList TrackerSubscription::parseTrackers(const QString& body) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList valid;
    // Handles CRLF, CR and LF endings alike, and drops empty lines.
    for (const QString& line : body.split(lineBreak, Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        if (isTracker(trimmed)) valid.append(trimmed);
    }
    QStringList trackers;
    QSet<QString> seen;
    // Filtering comes first, then repeats are removed and the count capped. For example, 600 valid
    // lines with 50 repeats give the first 500 distinct trackers.
    appendNew(trackers, seen, valid, maxTrackers);
    return trackers;
}

bool TrackerSubscription::apply(api::DownloaderConfig& config,
                                const std::optional<QStringList>& lines, const QDateTime& now) {
    // Without lines, the stored trackers and time are left as they were.
    if (!lines) return false;
    config.extra.bt.subscribeTrackers = *lines;
    config.extra.bt.lastTrackerUpdateTime = now;
    refreshTrackers(config);
    return true;
}

void TrackerSubscription::refreshTrackers(api::DownloaderConfig& config) {
    QStringList trackers;
    QSet<QString> seen;
    // No cap here, so the combined list can exceed maxTrackers by the number of custom trackers.
    const qsizetype unlimited = std::numeric_limits<qsizetype>::max();
    appendNew(trackers, seen, config.extra.bt.subscribeTrackers, unlimited);
    appendNew(trackers, seen, config.extra.bt.customTrackers, unlimited);
    config.protocolConfig.bt.trackers = trackers;
}
