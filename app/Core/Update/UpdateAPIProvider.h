#pragma once

#include "common/entity/AppUpdate.h"
#include "common/utils/BaseProvider.h"

#include <QCoro/QCoroTask>

#include <optional>

// The client of "/version/": which installer is the newest for this platform.
class UpdateAPIProvider : public BaseProvider {
    Q_OBJECT
public:
    using BaseProvider::BaseProvider;

    static QString getPlatformName() { return QStringLiteral("windows"); }

    // The newest version, the result of an earlier query when the service did not answer, or
    // none when the query failed.
    QCoro::Task<std::optional<AppUpdateResponseEntity>> getVersionInfo();

    const std::optional<AppUpdateResponseEntity>& data() const { return m_data; }

private:
    std::optional<AppUpdateResponseEntity> m_data;
};
