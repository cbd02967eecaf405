/*
 * Answers resource-store queries from an SQLite file on QtConcurrent workers. Each query opens its
 * own read-only connection, runs, and closes it. It hands back either a value or error text, which
 * the awaiting coroutine turns into a BackendError. Nothing is shared between queries but the
 * path.
 */
#include "Core/Backend/SqliteResourceStore.h"

#include "Core/Backend/BackendError.h"
#include "Core/Download/Database/SqlStatement.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <optional>

namespace {
// Strictly later: with seconds = 100, a record at 100 is left out and one at 101 is returned.
const char* const rowsSql =
    "SELECT infohash, name, size, discovered_on FROM resources WHERE discovered_on > ? "
    "ORDER BY discovered_on";
const char* const countSql = "SELECT COUNT(*) FROM resources WHERE discovered_on > ?";

// What a worker hands back: exceptions do not cross QtConcurrent's threads as they are.
template <class T>
struct Outcome {
    std::optional<T> value;
    QString error;
};

// Runs `query` on a read-only connection of its own.
template <class T>
Outcome<T> withConnection(const QString& path, const std::function<T(sqlite3*)>& query) {
    sqlite3* raw = nullptr;
    const int code =
        sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // Owns the handle on every path, including a failed open, which can still leave a handle to
    // close.
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    // The message comes from the handle when there is one, else from the bare result code.
    if (code != SQLITE_OK)
        return {std::nullopt,
                QStringLiteral("本地资源数据库无法打开: ") +
                    QString::fromUtf8(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(code))};
    try {
        return {query(db.get()), {}};
    } catch (const std::exception& error) {
        // A query that throws a std::exception gives its text here instead of letting the
        // exception escape the worker.
        return {std::nullopt,
                QStringLiteral("本地资源数据库查询失败: ") + QString::fromUtf8(error.what())};
    }
}

template <class T>
T valueOf(Outcome<T> outcome) {
    // Runs on the awaiting side, so the exception is thrown in the coroutine rather than on the
    // worker.
    if (!outcome.value) throw BackendError(outcome.error);
    return std::move(*outcome.value);
}

QFuture<Outcome<QList<ResourceRecord>>> selectRows(const QString& path, qint64 seconds) {
    return QtConcurrent::run([path, seconds] {
        return withConnection<QList<ResourceRecord>>(path, [seconds](sqlite3* db) {
            SqlStatement select(db, rowsSql);
            select.bind(1, seconds);
            QList<ResourceRecord> rows;
            while (select.step())
                rows.append({select.text(0), select.text(1), select.integer(2), select.integer(3)});
            return rows;
        });
    });
}

QFuture<Outcome<qint64>> countRows(const QString& path, qint64 seconds) {
    return QtConcurrent::run([path, seconds] {
        return withConnection<qint64>(path, [seconds](sqlite3* db) {
            SqlStatement count(db, countSql);
            count.bind(1, seconds);
            // COUNT(*) gives one row; the zero only covers a step that yields none.
            return count.step() ? count.integer(0) : qint64(0);
        });
    });
}
}  // namespace

QCoro::Task<QList<ResourceRecord>> SqliteResourceStore::rowsLaterThan(qint64 seconds) {
    auto outcome = co_await selectRows(m_path, seconds);
    co_return valueOf(std::move(outcome));
}

QCoro::Task<qint64> SqliteResourceStore::countLaterThan(qint64 seconds) {
    auto outcome = co_await countRows(m_path, seconds);
    co_return valueOf(std::move(outcome));
}
