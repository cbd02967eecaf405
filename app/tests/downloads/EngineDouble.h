#pragma once

#include "ServiceDouble.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <string>

// The engine's API as a service double, with helpers for its task records.
namespace EngineDouble {

// An engine task as the list reports it.
QJsonObject task(const QString& id, const QString& url, const QString& hash, const QString& status,
                 qint64 downloaded, qint64 size, const QString& name, const QString& path);
std::string listReply(const QJsonArray& tasks);
std::string ok(const QJsonValue& data = {});
std::string refused(const QString& msg);
// A configuration with `downloadDir`, the given limit and no automatic tracker update.
std::string config(const QString& downloadDir, int maxRunning);

// Points the stand-in library at the double's port; `fail` makes Start fail instead.
void useStandIn(const ServiceDouble& engine, const char* fail = nullptr);
// GET /api/v1/tasks requests so far.
size_t listQueries(const ServiceDouble& engine);

}  // namespace EngineDouble
