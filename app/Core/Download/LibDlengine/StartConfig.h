#pragma once

#include <QByteArray>
#include <QString>

// The engine's start configuration, handed to its Start entry point.
struct StartConfig {
    QString network;
    QString address;  // host:port; port 0 lets the engine choose
    QString storage;
    QString storageDir;
    qint64 refreshInterval = 0;
    QString apiToken;  // expected in "X-Api-Token" on every API request

    // Compact UTF-8 JSON with all six keys in field order (non-ASCII unescaped).
    QByteArray toJson() const;

    // A fresh random token for this run's engine (256 bits, hex). It is registered with
    // Secrets, so no log line or crash report shows it.
    static QString newApiToken();
};
