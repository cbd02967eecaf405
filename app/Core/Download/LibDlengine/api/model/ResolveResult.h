#pragma once

#include "Core/Download/LibDlengine/api/model/Resource.h"

#include <QJsonObject>
#include <QString>

namespace api {

// The answer to a resolve; its id can create the task without resolving again.
struct ResolveResult {
    QString id;
    Resource res;

    static ResolveResult fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool operator==(const ResolveResult&) const = default;
};

}  // namespace api
