/*
 * Builds and maps a task's download options. forDownload fills extra with a default OptsExtraHttp,
 * and the JSON form keeps extra as a value that is not interpreted here.
 */
#include "Core/Download/LibDlengine/api/model/Options.h"

#include "Core/Download/LibDlengine/api/model/OptsExtraHttp.h"
#include "common/entity/JsonFields.h"

namespace api {

Options Options::forDownload(const QString& name, const QString& path,
                             const QList<qint64>& selectFiles) {
    // OptsExtraHttp{} serialises as connections 0 and autoTorrent true; that object becomes extra.
    return {name, path, selectFiles, OptsExtraHttp{}.toJson()};
}

Options Options::fromJson(const QJsonObject& json) {
    Options options;
    options.name = JsonFields::requiredText(json, "name");
    options.path = JsonFields::requiredText(json, "path");
    // selectFiles may be absent, which gives an empty list. When present, it must be an array
    // whose every item reads as an integer.
    if (JsonFields::has(json, "selectFiles")) {
        for (const QJsonValue& index : JsonFields::requiredArray(json, "selectFiles"))
            options.selectFiles.append(JsonFields::toInteger(index, "selectFiles"));
    }
    options.extra = JsonFields::optionalValue(json, "extra");
    return options;
}

QJsonObject Options::toJson() const {
    // selectFiles is always written, as an empty array when nothing is selected, so reading it
    // back gives the same empty list.
    QJsonArray select;
    for (qint64 index : selectFiles) select.append(index);
    QJsonObject json{{QStringLiteral("name"), name},
                     {QStringLiteral("path"), path},
                     {QStringLiteral("selectFiles"), select}};
    if (extra) json.insert(QStringLiteral("extra"), *extra);
    return json;
}

}  // namespace api
