/*
 * Reads and writes the engine's reply envelope around a payload of type T. fromJson takes a reader
 * that turns the raw data value into T, and toJson turns T back through toJsonValue. The API reads
 * it as Result<QJsonValue> to tell a reply with data from one without.
 */
#pragma once

#include "common/entity/JsonFields.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <type_traits>

namespace api {

// The engine's reply envelope: "code" 0 is success, "msg" and "data" may be absent.
template <class T>
struct Result {
    using DataReader = std::function<T(const QJsonValue&)>;

    // The API treats any value other than 0 as a failure.
    qint64 code = 0;
    std::optional<QString> msg;
    std::optional<T> data;

    // Absent or null "data" gives no data; anything else goes through the reader.
    static Result fromJson(const QJsonObject& json, const DataReader& read) {
        Result result;
        result.code = JsonFields::requiredInteger(json, "code");
        // msg is read only when its key is present. A present msg that is not text fails through
        // requiredText.
        if (JsonFields::has(json, "msg")) result.msg = JsonFields::requiredText(json, "msg");
        if (JsonFields::has(json, "data")) result.data = read(json.value(QLatin1String("data")));
        return result;
    }

    QJsonObject toJson() const {
        // Unlike the model types, which omit unset optionals, this writes all three keys, using
        // null for an unset msg or data.
        return {{QStringLiteral("code"), code},
                {QStringLiteral("msg"), msg ? QJsonValue(*msg) : QJsonValue()},
                {QStringLiteral("data"), data ? toJsonValue(*data) : QJsonValue()}};
    }

    bool operator==(const Result&) const = default;

private:
    // Picks the conversion at compile time. First come types QJsonValue accepts directly, then
    // types with toJson(), and otherwise any iterable, converted item by item. For example,
    // QList<FileInfo> becomes an array of each file's object.
    template <class V>
    static QJsonValue toJsonValue(const V& value) {
        if constexpr (std::is_convertible_v<V, QJsonValue>) {
            return QJsonValue(value);
        } else if constexpr (requires { value.toJson(); }) {
            return value.toJson();
        } else {
            QJsonArray list;
            for (const auto& item : value) list.append(toJsonValue(item));
            return list;
        }
    }
};

}  // namespace api
