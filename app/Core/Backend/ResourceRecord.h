#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

// One resource of the local resource store, as "/add_new_torrent/" carries it.
struct ResourceRecord {
    QString infohash;
    QString name;
    qint64 size = 0;
    qint64 discoveredOn = 0;  // Unix time in seconds

    // {"infohash", "name", "size", "discovered_on"}
    QJsonObject toJson() const;

    friend bool operator==(const ResourceRecord&, const ResourceRecord&) = default;
};
