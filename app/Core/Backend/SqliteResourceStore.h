#pragma once

#include "Core/Backend/ResourceStore.h"

#include <QString>

// The resource store in an SQLite file, table "resources" (infohash TEXT, name TEXT,
// size INTEGER, discovered_on INTEGER). Opened read-only for each query, off the UI thread.
class SqliteResourceStore : public ResourceStore {
public:
    explicit SqliteResourceStore(QString path) : m_path(std::move(path)) {}

    QString path() const { return m_path; }
    QCoro::Task<QList<ResourceRecord>> rowsLaterThan(qint64 seconds) override;
    QCoro::Task<qint64> countLaterThan(qint64 seconds) override;

private:
    QString m_path;
};
