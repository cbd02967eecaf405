/*
 * Implements the strict readers. Each reader looks its key up through field, checks the JSON type,
 * and throws JsonReadError through fail, whose message starts with the key, as in "id: expected a
 * number". The optional readers test absent first, so a missing key and a null both give the
 * fallback. Otherwise they pass the value to the required reader or its shared helper, so a wrong
 * type still throws. Date-times go through parseDateTime when read and through dateTimeText when
 * written.
 */
#include "common/entity/JsonFields.h"

#include "common/entity/JsonReadError.h"

#include <cmath>

namespace {
// Marked noreturn so that a caller needs no return statement after a failed check.
[[noreturn]] void fail(const char* key, const char* expected) {
    throw JsonReadError(std::string(key) + ": expected " + expected);
}

QJsonValue field(const QJsonObject& json, const char* key) {
    return json.value(QLatin1String(key));
}

QDateTime parseDateTime(const QJsonValue& value, const char* key) {
    if (!value.isString()) fail(key, "an ISO-8601 date-time");
    // A text that does not parse gives an invalid QDateTime, which fails with the same message as
    // a value that is not a text.
    const QDateTime parsed = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!parsed.isValid()) fail(key, "an ISO-8601 date-time");
    return parsed;
}
}  // namespace

QString JsonFields::requiredText(const QJsonObject& json, const char* key) {
    const QJsonValue value = field(json, key);
    if (!value.isString()) fail(key, "a text");
    return value.toString();
}

QString JsonFields::text(const QJsonObject& json, const char* key, const QString& fallback) {
    const QJsonValue value = field(json, key);
    return absent(value) ? fallback : requiredText(json, key);
}

qint64 JsonFields::toInteger(const QJsonValue& value, const char* key) {
    if (!value.isDouble()) fail(key, "a number");
    const double number = value.toDouble();
    // std::trunc rounds toward zero, so 3.7 gives 3 and -3.7 gives -3. The range test that follows
    // also rejects infinities, since neither bound holds for them.
    const double whole = std::trunc(number);
    // 2^63 is exactly representable; anything at or past it does not fit.
    if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0))
        fail(key, "a number within 64 bits");
    // Integers past 2^53 are held exactly by the JSON value; a double would round them.
    return whole == number ? value.toInteger(static_cast<qint64>(whole))
                           : static_cast<qint64>(whole);
}

// Unlike toInteger, a fraction makes this false instead of being truncated: 5 and 5.0 are whole,
// 5.5 is not. The isfinite test is needed because trunc of an infinity equals itself.
bool JsonFields::isWhole(const QJsonValue& value) {
    if (!value.isDouble()) return false;
    const double number = value.toDouble();
    return std::isfinite(number) && std::trunc(number) == number;
}

qint64 JsonFields::requiredInteger(const QJsonObject& json, const char* key) {
    return toInteger(field(json, key), key);
}

// Returns the fallback for a missing key or null. Any other value goes through toInteger, so a
// text such as "7" throws rather than falling back.
qint64 JsonFields::integer(const QJsonObject& json, const char* key, qint64 fallback) {
    const QJsonValue value = field(json, key);
    return absent(value) ? fallback : toInteger(value, key);
}

bool JsonFields::requiredBoolean(const QJsonObject& json, const char* key) {
    const QJsonValue value = field(json, key);
    if (!value.isBool()) fail(key, "a boolean");
    return value.toBool();
}

// A present value that is not a boolean, such as 1 or "true", still throws through
// requiredBoolean.
bool JsonFields::boolean(const QJsonObject& json, const char* key, bool fallback) {
    return absent(field(json, key)) ? fallback : requiredBoolean(json, key);
}

QJsonObject JsonFields::toObject(const QJsonValue& value, const char* key) {
    if (!value.isObject()) fail(key, "an object");
    return value.toObject();
}

QJsonObject JsonFields::requiredObject(const QJsonObject& json, const char* key) {
    return toObject(field(json, key), key);
}

// A null reads as none, like a missing key; any other value that is not an object throws.
std::optional<QJsonObject> JsonFields::optionalObject(const QJsonObject& json, const char* key) {
    const QJsonValue value = field(json, key);
    if (absent(value)) return std::nullopt;
    return toObject(value, key);
}

QJsonArray JsonFields::requiredArray(const QJsonObject& json, const char* key) {
    const QJsonValue value = field(json, key);
    if (!value.isArray()) fail(key, "a list");
    return value.toArray();
}

// A single item that is not a text fails the whole list. An empty array gives an empty
// QStringList.
QStringList JsonFields::requiredTextList(const QJsonObject& json, const char* key) {
    QStringList texts;
    for (const QJsonValue& item : requiredArray(json, key)) {
        if (!item.isString()) fail(key, "a list of texts");
        texts.append(item.toString());
    }
    return texts;
}

// Unlike the other optional readers, this tests only isUndefined, so a null comes back as a
// present value.
std::optional<QJsonValue> JsonFields::optionalValue(const QJsonObject& json, const char* key) {
    const QJsonValue value = field(json, key);
    if (value.isUndefined()) return std::nullopt;
    return value;
}

QDateTime JsonFields::requiredDateTime(const QJsonObject& json, const char* key) {
    return parseDateTime(field(json, key), key);
}

std::optional<QDateTime> JsonFields::optionalDateTime(const QJsonObject& json, const char* key) {
    const QJsonValue value = field(json, key);
    if (absent(value)) return std::nullopt;
    return parseDateTime(value, key);
}

QString JsonFields::dateTimeText(const QDateTime& value) {
    // A zero offset is written through toUTC so that the text ends in "Z". Any other offset is
    // kept: a time two hours ahead of UTC is written with "+02:00".
    if (value.offsetFromUtc() == 0) return value.toUTC().toString(Qt::ISODateWithMs);
    // Local time would be written without an offset, naming a different instant elsewhere.
    return value.toOffsetFromUtc(value.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QJsonArray JsonFields::textList(const QStringList& values) {
    return QJsonArray::fromStringList(values);
}
