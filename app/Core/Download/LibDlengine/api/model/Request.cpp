/*
 * Maps a link request. url is required, extra is carried as an uninterpreted JSON value, and
 * labels is an optional map from text to text.
 */
#include "Core/Download/LibDlengine/api/model/Request.h"

#include "Core/Download/LibDlengine/api/model/ReqExtraBt.h"
#include "common/entity/JsonFields.h"

#include "common/entity/JsonReadError.h"

namespace api {

Request Request::forLink(const QString& url) {
    // extra holds the empty ReqExtraBt's object rather than being left unset, so the key is always
    // sent for a link.
    return {url, ReqExtraBt{}.toJson(), std::nullopt};
}

Request Request::fromJson(const QJsonObject& json) {
    Request request;
    request.url = JsonFields::requiredText(json, "url");
    request.extra = JsonFields::optionalValue(json, "extra");
    if (const auto labels = JsonFields::optionalObject(json, "labels")) {
        QMap<QString, QString> map;
        for (auto it = labels->begin(); it != labels->end(); ++it) {
            // Every label value must be a JSON string. A number such as 5 throws instead of being
            // turned into text, and the whole read fails.
            if (!it.value().isString()) throw JsonReadError("labels: expected texts as values");
            map.insert(it.key(), it.value().toString());
        }
        request.labels = map;
    }
    return request;
}

QJsonObject Request::toJson() const {
    QJsonObject json{{QStringLiteral("url"), url}};
    if (extra) json.insert(QStringLiteral("extra"), *extra);
    // A set but empty map is written as {}, which keeps it distinct from absent labels.
    if (labels) {
        QJsonObject map;
        for (auto it = labels->begin(); it != labels->end(); ++it) map.insert(it.key(), it.value());
        json.insert(QStringLiteral("labels"), map);
    }
    return json;
}

}  // namespace api
