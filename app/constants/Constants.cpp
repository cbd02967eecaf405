/*
 * Builds, once, a table from each subscribed tracker-list URL to its candidate URLs. The
 * candidates are the URL itself and then one entry per mirror rule whose pattern matches it.
 */
#include "constants/Constants.h"

#include "common/utils/BuildSettings.h"

#include <QRegularExpression>

#include <optional>

namespace {

struct MirrorRule {
    QString prefix;
    QRegularExpression pattern;
};

// The prefix followed by every capture group of the first match; none when it does not match.
std::optional<QString> mirrorOf(const MirrorRule& rule, const QString& url) {
    const QRegularExpressionMatch match = rule.pattern.match(url);
    if (!match.hasMatch()) return std::nullopt;
    QString mirror = rule.prefix;
    // Concatenates every capture group after the prefix. Example: "x<host>/a/b/raw/master/c.txt"
    // under the CDN rule becomes prefix + "/a/b" + "/c.txt".
    for (int group = 1; group <= rule.pattern.captureCount(); ++group)
        mirror += match.captured(group);
    return mirror;
}

}  // namespace

const QMap<QString, QStringList>& Constants::allTrackerSubscribeUrlCdns() {
    static const QMap<QString, QStringList> table = [] {
        const QString host = BuildSettings::trackerCodeHost();
        const QRegularExpression cdn(QStringLiteral(".*%1(/.*)/raw/master(/.*)").arg(host));
        // Unlike the CDN pattern, this one also matches "/raw/master/" URLs, where its second
        // group keeps "/master/c.txt".
        const QRegularExpression raw(QStringLiteral(".*%1(/.*)/raw(/.*)").arg(host));
        const QList<MirrorRule> rules{{BuildSettings::trackerCdn(), cdn},
                                      {BuildSettings::trackerProxy(), raw},
                                      {BuildSettings::trackerProxyMirror(), raw}};
        QMap<QString, QStringList> built;
        for (const QString& url : BuildSettings::trackerSubscriptions()) {
            QStringList candidates{url};
            for (const MirrorRule& rule : rules) {
                // A URL that no rule matches keeps only itself as its candidate.
                if (const auto mirror = mirrorOf(rule, url)) candidates.append(*mirror);
            }
            built.insert(url, candidates);
        }
        return built;
    }();
    return table;
}
