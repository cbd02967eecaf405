#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <optional>

// Strict reading of JSON records (the engine's and the service's). A "required" key must be present
// with its JSON type; the other readers give their fallback for an absent key or null, and still
// fail on a wrong type. Every failure throws JsonReadError naming the key.
class JsonFields {
public:
    static QString requiredText(const QJsonObject& json, const char* key);
    static QString text(const QJsonObject& json, const char* key, const QString& fallback = {});

    // Numbers with a fraction are truncated toward zero.
    static qint64 requiredInteger(const QJsonObject& json, const char* key);
    static qint64 integer(const QJsonObject& json, const char* key, qint64 fallback);
    static qint64 toInteger(const QJsonValue& value, const char* key);
    // The service's rule: a JSON number without a fraction.
    static bool isWhole(const QJsonValue& value);

    static bool requiredBoolean(const QJsonObject& json, const char* key);
    static bool boolean(const QJsonObject& json, const char* key, bool fallback);

    static QJsonObject requiredObject(const QJsonObject& json, const char* key);
    static std::optional<QJsonObject> optionalObject(const QJsonObject& json, const char* key);
    static QJsonObject toObject(const QJsonValue& value, const char* key);
    static QJsonArray requiredArray(const QJsonObject& json, const char* key);
    static QStringList requiredTextList(const QJsonObject& json, const char* key);
    // Present as decoded (null included); absent gives none.
    static std::optional<QJsonValue> optionalValue(const QJsonObject& json, const char* key);

    // ISO-8601 with or without a zone offset; a value without one is local time.
    static QDateTime requiredDateTime(const QJsonObject& json, const char* key);
    static std::optional<QDateTime> optionalDateTime(const QJsonObject& json, const char* key);
    // ISO-8601 with milliseconds; UTC ends in "Z", any other value carries its offset so that
    // the text names one instant wherever it is read.
    static QString dateTimeText(const QDateTime& value);

    static QJsonArray textList(const QStringList& values);

    // The key is there with a value other than null.
    static bool has(const QJsonObject& json, const char* key) {
        return !absent(json.value(QLatin1String(key)));
    }

private:
    static bool absent(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }
};
