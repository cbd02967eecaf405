#include "common/utils/BuildSettings.h"

#include <QByteArray>

QString BuildSettings::value(const char* name, const char* compiled) {
    if (qEnvironmentVariableIsSet(name)) return qEnvironmentVariable(name);
    return QString::fromUtf8(compiled);
}

QString BuildSettings::primaryUrl() { return value("TARVIO_PRIMARY_URL", TARVIO_PRIMARY_URL); }
QString BuildSettings::fallbackUrl() { return value("TARVIO_FALLBACK_URL", TARVIO_FALLBACK_URL); }
QString BuildSettings::crashDsn() { return value("TARVIO_CRASH_DSN", TARVIO_CRASH_DSN); }
QString BuildSettings::communityUrl() {
    return value("TARVIO_COMMUNITY_URL", TARVIO_COMMUNITY_URL);
}
