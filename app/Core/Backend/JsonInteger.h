#pragma once

#include <QJsonValue>
#include <QtGlobal>

// Integers of the service's replies: a JSON number without a fraction.
class JsonInteger {
public:
    static bool is(const QJsonValue& value);
    // The value as an integer; throws BackendError (the server-error text) otherwise.
    static qint64 require(const QJsonValue& value);
};
