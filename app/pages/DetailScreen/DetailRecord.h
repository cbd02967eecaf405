#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The detail reply of one resource, read whole before any of it is shown.
struct DetailRecord {
    // The hash of "magnet" alone, whatever else came with it; empty when it holds none.
    QString infoHash;
    QString fileName;
    double totalSize = 0;
    double averageRating = 0;
    // None when the service sends none (never downloaded).
    std::optional<QDateTime> lastDownloadedAt;
    qint64 downloadCount = 0;
    qint64 numRatings = 0;
    qint64 myRating = 0;
    qint64 favouritedCount = 0;
    QStringList keywords;

    // Throws JsonReadError, naming the key, when a key is missing or of the wrong type;
    // "my_rating" and "favourited_count" may be null (0), "last_downloaded_at" null or absent.
    static DetailRecord fromJson(const QJsonObject& json);
};
