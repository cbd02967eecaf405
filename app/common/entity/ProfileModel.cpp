/*
 * Converts the user's profile settings to and from JSON. Each field is read by hand with its own
 * fallback rather than through JsonFields.
 */
#include "common/entity/ProfileModel.h"

#include "common/entity/JsonReadError.h"
#include "toolkit/Translation.h"

QJsonObject ProfileModel::toJson() const {
    return {{QStringLiteral("locale"), locale}, {QStringLiteral("autoRecommend"), autoRecommend}};
}

// An absent or null profile passes this check, and toObject then gives an empty object, so both
// fields take their fallbacks.
ProfileModel ProfileModel::fromJson(const QJsonValue& json) {
    if (!json.isObject() && !json.isNull() && !json.isUndefined())
        throw JsonReadError("profile: not an object");
    const QJsonObject object = json.toObject();
    ProfileModel model;
    const QJsonValue locale = object.value(QStringLiteral("locale"));
    // The fallback is taken from Translation at the moment of reading, not from the member's
    // initial "en_US".
    if (locale.isNull() || locale.isUndefined())
        model.locale = Translation::instance().locale();
    else if (locale.isString())
        model.locale = locale.toString();
    else
        throw JsonReadError("profile.locale: not a text");
    const QJsonValue flag = object.value(QStringLiteral("autoRecommend"));
    if (flag.isBool())
        model.autoRecommend = flag.toBool();
    else if (!flag.isNull() && !flag.isUndefined())
        throw JsonReadError("profile.autoRecommend: not a bool");
    return model;
}
