#include "Core/Download/LibDlengine/StartConfig.h"

#include "common/utils/Secrets.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <array>

namespace {
// One JSON string, escaped as the JSON writer does.
QByteArray quoted(const QString& text) {
    const QByteArray list = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return list.mid(1, list.size() - 2);
}
}  // namespace

QByteArray StartConfig::toJson() const {
    // Written key by key: a JSON object of Qt's would sort the keys.
    return "{\"network\":" + quoted(network) + ",\"address\":" + quoted(address) +
           ",\"storage\":" + quoted(storage) + ",\"storageDir\":" + quoted(storageDir) +
           ",\"refreshInterval\":" + QByteArray::number(refreshInterval) +
           ",\"apiToken\":" + quoted(apiToken) + "}";
}

QString StartConfig::newApiToken() {
    std::array<quint32, 8> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QString token = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(words.data()), sizeof words).toHex());
    Secrets::add(token);
    return token;
}
