#pragma once

#include "Core/Download/LibDlengine/api/model/Options.h"
#include "Core/Download/LibDlengine/api/model/Request.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace api {

// The body of a task creation: an earlier resolve's id or a request, with the options.
struct CreateTask {
    std::optional<QString> rid;
    std::optional<Request> req;
    Options opt;

    static CreateTask fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool operator==(const CreateTask&) const = default;
};

}  // namespace api
