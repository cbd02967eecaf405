/*
 * Reads and writes the engine's task records as JSON. fromJson reads each key through the
 * JsonFields helpers and the status through statusFromName, so the first missing or mistyped key
 * throws. toJson writes the same keys back. listFromJson walks a list payload and keeps every
 * record that reads. Each record that fails goes to skipped, which logs a given record and reason
 * once for the life of the process.
 */
#include "Core/Download/LibDlengine/api/model/Task.h"

#include "Core/Log/LogAreas.h"
#include "common/entity/JsonFields.h"

#include "common/entity/JsonReadError.h"

#include <QDebug>
#include <QMutex>
#include <QSet>

namespace api {

namespace {
// The log key is the id joined to the reason, so the same record failing for a new reason logs
// again. An item that is no object, or has no text id, logs under an empty id.
void skipped(const QJsonValue& item, const std::exception& e) {
    // Logged once per record: the list is read every second.
    static QMutex mutex;
    // Shared by every caller of this function, so the mutex below guards each check and insert. It
    // grows by one entry per distinct pair and is never cleared.
    static QSet<QString> logged;
    const QString id = item.toObject().value(QLatin1String("id")).toString();
    const QString reason = QString::fromUtf8(e.what());
    const QMutexLocker lock(&mutex);
    if (logged.contains(id + reason)) return;
    logged.insert(id + reason);
    qCWarning(lcEngine).noquote() << "engine task" << id << "skipped:" << reason;
}
}  // namespace

Task Task::fromJson(const QJsonObject& json) {
    Task task;
    task.id = JsonFields::requiredText(json, "id");
    task.meta = Meta::fromJson(JsonFields::requiredObject(json, "meta"));
    const QJsonValue status = json.value(QLatin1String("status"));
    // Anything but a text reads as no status, which the name check rejects with the list.
    task.status = statusFromName(status.isString() ? status.toString() : QString());
    task.progress = Progress::fromJson(JsonFields::requiredObject(json, "progress"));
    task.createdAt = JsonFields::requiredDateTime(json, "createdAt");
    task.updatedAt = JsonFields::requiredDateTime(json, "updatedAt");
    task.error = JsonFields::text(json, "error");
    return task;
}

QJsonObject Task::toJson() const {
    QJsonObject json{{QStringLiteral("id"), id},
                     {QStringLiteral("meta"), meta.toJson()},
                     {QStringLiteral("status"), statusName(status)},
                     {QStringLiteral("progress"), progress.toJson()},
                     {QStringLiteral("createdAt"), JsonFields::dateTimeText(createdAt)},
                     {QStringLiteral("updatedAt"), JsonFields::dateTimeText(updatedAt)}};
    // An empty error is left out instead of being written as an empty text.
    if (!error.isEmpty()) json.insert(QStringLiteral("error"), error);
    return json;
}

QList<Task> Task::listFromJson(const QJsonValue& value) {
    // Only a payload that is not an array fails as a whole. Problems inside the array are handled
    // one item at a time below.
    if (!value.isArray()) throw JsonReadError("data: expected a list of tasks");
    QList<Task> tasks;
    for (const QJsonValue& item : value.toArray()) {
        // One record this client cannot read costs that record only, not the list.
        try {
            // Any std::exception from converting or reading this item is caught below. The item is
            // then simply absent, so the result can be shorter than the array.
            tasks.append(fromJson(JsonFields::toObject(item, "data")));
        } catch (const std::exception& e) {
            skipped(item, e);
        }
    }
    return tasks;
}

}  // namespace api
