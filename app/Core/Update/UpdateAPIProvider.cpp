/*
 * Posts this device's platform, client version and architecture to "/version/" and reads the
 * update entity from the reply's "data" object.
 */
#include "Core/Update/UpdateAPIProvider.h"

#include "Core/Log/LogAreas.h"
#include "common/entity/JsonReadError.h"
#include "common/utils/AppContext.h"

#include <QDebug>

QCoro::Task<std::optional<AppUpdateResponseEntity>> UpdateAPIProvider::getVersionInfo() {
    const QJsonObject body{{QStringLiteral("device"), getPlatformName()},
                           {QStringLiteral("version"), AppContext::version()},
                           {QStringLiteral("architecture"), AppContext::deviceName()}};
    const Reply reply = co_await post(QStringLiteral("/version/"), body);
    // An empty body leaves m_data as it was, so the earlier answer, or none, is returned. A
    // missing or non-object "data", or any JsonReadError while reading it, returns none and leaves
    // m_data unchanged.
    if (!reply.body.isEmpty()) {
        try {
            const auto envelope = reply.object();
            const QJsonValue data =
                envelope ? envelope->value(QLatin1String("data")) : QJsonValue();
            if (!data.isObject()) throw JsonReadError("\"data\" is not an object");
            m_data = AppUpdateResponseEntity::fromJson(data.toObject());
        } catch (const JsonReadError& error) {
            qCDebug(lcUpdate).noquote()
                << QStringLiteral("Failed to post due to: ") + QString::fromUtf8(error.what());
            co_return std::nullopt;
        }
    }
    // A copy: the task would move a member out otherwise.
    co_return std::optional<AppUpdateResponseEntity>(m_data);
}
