/*
 * Wraps an engine refusal. what() holds the reply's compact JSON, while describe gives only its
 * code and message.
 */
#include "Core/Download/LibDlengine/api/ResultException.h"

#include <QJsonDocument>

namespace api {

ResultException::ResultException(const Result<QJsonValue>& result)
    : std::runtime_error(
          QJsonDocument(result.toJson()).toJson(QJsonDocument::Compact).toStdString()),
      m_result(result) {}

QString ResultException::describe(const std::exception& e) {
    if (const auto* refused = dynamic_cast<const ResultException*>(&e))
        return QStringLiteral("code %1: %2")
            .arg(refused->result().code)
            .arg(refused->result().msg.value_or(QString()));
    return QString::fromUtf8(e.what());
}

}  // namespace api
