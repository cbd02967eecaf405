// The engine configuration read and written with GET and PUT "/api/v1/config".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/Json.h"

namespace dlengine::model {

// Used both for a new HttpConfig and as the fallback when an http object lacks userAgent.
inline constexpr const char* kDefaultUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/116.0.0.0 Safari/537.36";

struct HttpConfig {
    std::string userAgent = kDefaultUserAgent;
    // 16 is also the value from_json gives an absent or null connections.
    int64_t connections = 16;
    bool useServerCtime = false;
};

struct BtConfig {
    // This default only reaches records built in code or through an absent protocolConfig;
    // from_json of bt requires the key.
    int64_t listenPort = 0;
    std::vector<std::string> trackers;
};

struct ProtocolConfig {
    HttpConfig http;
    BtConfig bt;
};

// The client's tracker subscription, kept by the engine and not interpreted.
struct ExtraConfigBt {
    std::vector<std::string> trackerSubscribeUrls;
    std::vector<std::string> subscribeTrackers;
    // True only for records built in code or read through an absent extra; from_json requires the
    // key.
    bool autoUpdateTrackers = true;
    std::optional<std::string> lastTrackerUpdateTime;  // ISO-8601
    std::vector<std::string> customTrackers;
};

struct ExtraConfig {
    std::string themeMode;
    std::string locale;
    ExtraConfigBt bt;
};

struct ProxyConfig {
    bool enable = false;
    bool system = false;
    std::string scheme;
    std::string host;
    std::string usr;
    std::string pwd;
};

struct DownloaderConfig {
    std::string downloadDir;
    // 0 is also what an absent or null maxRunning reads as.
    int64_t maxRunning = 0;
    ProtocolConfig protocolConfig;
    ExtraConfig extra;
    ProxyConfig proxy;
};

void to_json(Json& j, const HttpConfig& c);
void from_json(const Json& j, HttpConfig& c);
void to_json(Json& j, const BtConfig& c);
void from_json(const Json& j, BtConfig& c);
void to_json(Json& j, const ProtocolConfig& c);
void from_json(const Json& j, ProtocolConfig& c);
void to_json(Json& j, const ExtraConfigBt& c);
void from_json(const Json& j, ExtraConfigBt& c);
void to_json(Json& j, const ExtraConfig& c);
void from_json(const Json& j, ExtraConfig& c);
void to_json(Json& j, const ProxyConfig& c);
void from_json(const Json& j, ProxyConfig& c);
void to_json(Json& j, const DownloaderConfig& c);
void from_json(const Json& j, DownloaderConfig& c);

}  // namespace dlengine::model
