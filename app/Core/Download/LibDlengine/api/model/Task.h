#pragma once

#include "Core/Download/LibDlengine/api/model/Meta.h"
#include "Core/Download/LibDlengine/api/model/Progress.h"
#include "Core/Download/LibDlengine/api/model/Status.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace api {

// One download task as the engine reports it.
struct Task {
    QString id;
    Meta meta;
    Status status = Status::ready;
    Progress progress;
    QDateTime createdAt;
    QDateTime updatedAt;
    // Why a task in state error stopped, in the engine's words; empty otherwise.
    QString error;

    // Throws JsonReadError for a missing or mistyped key, std::invalid_argument for a status
    // that is none of the wire names.
    static Task fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    // The task list's payload: a list of task objects. A task that does not read is left out
    // (and logged once); only a payload that is no list fails.
    static QList<Task> listFromJson(const QJsonValue& value);

    bool operator==(const Task&) const = default;
};

}  // namespace api
