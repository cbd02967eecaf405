/*
 * Converts the sign-in record to and from JSON. Integers go through readInt, which accepts only
 * whole numbers and reads them as 64 bits; JsonFields::toInteger would instead truncate a
 * fraction. The nested profile is handed to ProfileModel, and favorite_list is written back as a
 * JSON array of ids.
 */
#include "common/entity/SignInModel.h"

#include "common/entity/JsonFields.h"
#include "common/entity/JsonReadError.h"

#include <QJsonArray>

namespace {
// Ids beyond 32 bits are real: read every integer as 64 bits.
qint64 readInt(const QJsonObject& json, const char* key) {
    const QJsonValue value = json.value(QLatin1String(key));
    // isWhole rejects both 2.5 and "2", and each fails with its key named in the message.
    if (!JsonFields::isWhole(value)) throw JsonReadError(std::string(key) + ": not an integer");
    return value.toInteger();
}

QString readText(const QJsonObject& json, const char* key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isString()) throw JsonReadError(std::string(key) + ": not a text");
    return value.toString();
}
}  // namespace

QJsonObject SignInResultModel::toJson() const {
    QJsonArray favorites;
    for (qint64 id : favoriteList) favorites.append(id);
    return {{QStringLiteral("msg"), msg},
            {QStringLiteral("token"), token},
            {QStringLiteral("username"), username},
            {QStringLiteral("userid"), userid},
            {QStringLiteral("profile"), profile.toJson()},
            {QStringLiteral("favorite_list"), favorites}};
}

SignInResultModel SignInResultModel::fromJson(const QJsonObject& json) {
    SignInResultModel model;
    model.msg = static_cast<int>(readInt(json, "msg"));
    model.token = readText(json, "token");
    model.username = readText(json, "username");
    model.userid = readInt(json, "userid");
    // The profile value is passed on unchecked, so a missing key reaches ProfileModel as undefined
    // and reads as the defaults.
    model.profile = ProfileModel::fromJson(json.value(QStringLiteral("profile")));
    const QJsonValue favorites = json.value(QStringLiteral("favorite_list"));
    if (favorites.isArray()) {
        for (const QJsonValue& id : favorites.toArray()) {
            // A single id that is not whole fails the whole record instead of being skipped.
            if (!JsonFields::isWhole(id)) throw JsonReadError("favorite_list: not an integer");
            model.favoriteList.append(id.toInteger());
        }
    } else if (!favorites.isNull() && !favorites.isUndefined()) {
        throw JsonReadError("favorite_list: not a list");
    }
    return model;
}
