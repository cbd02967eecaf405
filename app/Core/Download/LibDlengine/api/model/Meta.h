#pragma once

#include "Core/Download/LibDlengine/api/model/Options.h"
#include "Core/Download/LibDlengine/api/model/Request.h"
#include "Core/Download/LibDlengine/api/model/Resource.h"

#include <QJsonObject>

#include <optional>

namespace api {

// What an engine task was made from.
struct Meta {
    Request req;
    std::optional<Resource> res;  // none while the task is still resolving
    Options opts;

    static Meta fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool operator==(const Meta&) const = default;
};

}  // namespace api
