#include "Core/Backend/JsonInteger.h"

#include "Core/Backend/BackendError.h"

#include <cmath>

bool JsonInteger::is(const QJsonValue& value) {
    if (!value.isDouble()) return false;
    const double number = value.toDouble();
    return std::isfinite(number) && std::trunc(number) == number;
}

qint64 JsonInteger::require(const QJsonValue& value) {
    if (!is(value)) throw BackendError::serverError();
    return value.toInteger();
}
