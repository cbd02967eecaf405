#include "Core/Download/LibDlengine/api/ResultException.h"

#include <QJsonDocument>

namespace api {

ResultException::ResultException(const Result<QJsonValue>& result)
    : std::runtime_error(
          QJsonDocument(result.toJson()).toJson(QJsonDocument::Compact).toStdString()),
      m_result(result) {}

}  // namespace api
