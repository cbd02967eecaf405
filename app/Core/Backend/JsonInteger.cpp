/*
 * Checks and reads whole-number reply fields, turning a bad value into the server error.
 */
#include "Core/Backend/JsonInteger.h"

#include "Core/Backend/BackendError.h"
#include "common/entity/JsonFields.h"

bool JsonInteger::is(const QJsonValue& value) {
    return JsonFields::isWhole(value);
}

qint64 JsonInteger::require(const QJsonValue& value) {
    if (!is(value)) throw BackendError::serverError();
    return value.toInteger();
}
