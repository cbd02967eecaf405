/*
 * Keeps a process-wide list of secret strings behind a mutex and masks them in text by plain
 * replacement. JSON texts first get their credential-named string fields masked at any depth, then
 * the same replacement. add() may run on any thread, and redact() holds the same lock while it
 * walks the list.
 */
#include "common/utils/Secrets.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStringList>

namespace {
QStringList& registry() {
    static QStringList list;
    return list;
}
QMutex& registryMutex() {
    static QMutex mutex;
    return mutex;
}

const QString masked = QStringLiteral("***");

bool isCredentialKey(const QString& key) {
    static const QStringList keys{QStringLiteral("token"),           QStringLiteral("secret_32"),
                                  QStringLiteral("password"),        QStringLiteral("newpassword"),
                                  QStringLiteral("confirmpassword"), QStringLiteral("code")};
    // The key must match exactly, case included: "Token" or "pwd" is not masked by name.
    return keys.contains(key);
}

QJsonValue maskCredentials(const QJsonValue& value) {
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        // Only string values under these keys are masked. A number or object under "code" is
        // walked into instead, so {"code":123} stays as it is.
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = isCredentialKey(it.key()) && it.value().isString()
                             ? QJsonValue(masked)
                             : maskCredentials(it.value());
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it) *it = maskCredentials(*it);
        return array;
    }
    return value;
}
}  // namespace

void Secrets::add(const QString& secret) {
    if (secret.size() < 4) return;  // too short to mask without garbling ordinary text
    QMutexLocker lock(&registryMutex());
    if (!registry().contains(secret)) registry().append(secret);
}

QString Secrets::redact(QString text) {
    QMutexLocker lock(&registryMutex());
    // Secrets are replaced in the order they were added; one contained in an earlier secret may
    // already be gone from the text when its turn comes.
    for (const auto& secret : std::as_const(registry())) text.replace(secret, masked);
    return text;
}

QString Secrets::redactJson(const QByteArray& json) {
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(json, &error);
    // Invalid JSON, an empty body included, gets only the plain replacement.
    if (error.error != QJsonParseError::NoError || document.isNull())
        return redact(QString::fromUtf8(json));
    const QJsonValue clean = maskCredentials(document.isObject() ? QJsonValue(document.object())
                                                                 : QJsonValue(document.array()));
    const QJsonDocument out =
        clean.isObject() ? QJsonDocument(clean.toObject()) : QJsonDocument(clean.toArray());
    // The text is serialized again, so its spacing and key order may differ from the raw body.
    return redact(QString::fromUtf8(out.toJson(QJsonDocument::Compact)));
}
