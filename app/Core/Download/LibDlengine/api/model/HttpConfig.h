/*
 * Declares the HTTP settings whose defaults fromJson also uses as fallbacks. The two must change
 * together, or a missing key and a new record would differ.
 */
#pragma once

#include <QJsonObject>
#include <QString>

namespace api {

// The engine's HTTP downloads.
struct HttpConfig {
    static const QString defaultUserAgent;

    QString userAgent = defaultUserAgent;
    qint64 connections = 16;
    bool useServerCtime = false;

    static HttpConfig fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool operator==(const HttpConfig&) const = default;
};

}  // namespace api
