/*
 * Each setting reads an environment variable and, when it is not set, falls back to the string of
 * the compile-time macro with the same name.
 */
#include "common/utils/BuildSettings.h"

#include <QByteArray>
#include <QRegularExpression>

QString BuildSettings::value(const char* name, const char* compiled) {
    // A variable set to an empty string still wins over the compiled value, which clears the
    // setting.
    if (qEnvironmentVariableIsSet(name)) return qEnvironmentVariable(name);
    return QString::fromUtf8(compiled);
}

QString BuildSettings::primaryUrl() {
    return value("TARVIO_PRIMARY_URL", TARVIO_PRIMARY_URL);
}
QString BuildSettings::fallbackUrl() {
    return value("TARVIO_FALLBACK_URL", TARVIO_FALLBACK_URL);
}
QString BuildSettings::crashDsn() {
    return value("TARVIO_CRASH_DSN", TARVIO_CRASH_DSN);
}
QString BuildSettings::communityUrl() {
    return value("TARVIO_COMMUNITY_URL", TARVIO_COMMUNITY_URL);
}
QString BuildSettings::resourceDb() {
    return value("TARVIO_RESOURCE_DB", TARVIO_RESOURCE_DB);
}

QStringList BuildSettings::trackerSubscriptions() {
    // ";"-separated in the environment, blank-separated as compiled in.
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    // Runs of semicolons and whitespace count as one separator and empty pieces are dropped: "a;
    // b;;c" gives [a, b, c], and an empty value gives an empty list.
    return value("TARVIO_TRACKER_SUBSCRIPTIONS", TARVIO_TRACKER_SUBSCRIPTIONS)
        .split(separators, Qt::SkipEmptyParts);
}
QString BuildSettings::trackerCodeHost() {
    return value("TARVIO_TRACKER_CODE_HOST", TARVIO_TRACKER_CODE_HOST);
}
QString BuildSettings::trackerCdn() {
    return value("TARVIO_TRACKER_CDN", TARVIO_TRACKER_CDN);
}
QString BuildSettings::trackerProxy() {
    return value("TARVIO_TRACKER_PROXY", TARVIO_TRACKER_PROXY);
}
QString BuildSettings::trackerProxyMirror() {
    return value("TARVIO_TRACKER_PROXY_MIRROR", TARVIO_TRACKER_PROXY_MIRROR);
}
