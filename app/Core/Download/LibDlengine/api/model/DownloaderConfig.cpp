/*
 * Reads and writes the engine's whole configuration by handing each nested part to its own
 * fromJson and toJson. The writer emits all five keys every time.
 */
#include "Core/Download/LibDlengine/api/model/DownloaderConfig.h"

#include "common/entity/JsonFields.h"

namespace api {

DownloaderConfig DownloaderConfig::fromJson(const QJsonObject& json) {
    DownloaderConfig config;
    // downloadDir and maxRunning use the lenient readers, and maxRunning falls back to 0.
    config.downloadDir = JsonFields::text(json, "downloadDir");
    config.maxRunning = JsonFields::integer(json, "maxRunning", 0);
    // A missing protocolConfig or extra object goes to the optional overloads and gives a
    // default-built record. proxy goes through requiredObject instead.
    config.protocolConfig =
        ProtocolConfig::fromJson(JsonFields::optionalObject(json, "protocolConfig"));
    config.extra = ExtraConfig::fromJson(JsonFields::optionalObject(json, "extra"));
    config.proxy = ProxyConfig::fromJson(JsonFields::requiredObject(json, "proxy"));
    return config;
}

QJsonObject DownloaderConfig::toJson() const {
    return {{QStringLiteral("downloadDir"), downloadDir},
            {QStringLiteral("maxRunning"), maxRunning},
            {QStringLiteral("protocolConfig"), protocolConfig.toJson()},
            {QStringLiteral("extra"), extra.toJson()},
            {QStringLiteral("proxy"), proxy.toJson()}};
}

}  // namespace api
