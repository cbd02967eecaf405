#include "Core/Authentication/authentication.h"

#include "common/entity/JsonReadError.h"
#include "common/utils/storage.h"

#include <QJsonObject>

bool authentication::IsAuthenticated() {
    try {
        const auto record = StorageUtil::instance().GetJson();
        return record && !record->value(QStringLiteral("token")).toString().isEmpty();
    } catch (const JsonReadError&) {
        return false;  // an unreadable record holds no usable token
    }
}
