#pragma once

#include <QJsonObject>
#include <QStringList>

namespace api {

// BitTorrent options of a request: trackers to use besides the configured ones.
struct ReqExtraBt {
    QStringList trackers;

    static ReqExtraBt fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool operator==(const ReqExtraBt&) const = default;
};

}  // namespace api
