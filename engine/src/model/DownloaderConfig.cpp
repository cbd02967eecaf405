/*
 * Reads and writes the engine configuration record by record. DownloaderConfig's converters reach
 * their parts through get and assignment, so the nesting of the JSON follows the struct layout.
 * Reading is uneven: the http and proxy fields fall back to defaults, while bt and extra.bt
 * require every field. As wholes, protocolConfig and extra may be absent, but proxy must be
 * present. Writing emits every field and leaves out only an absent lastTrackerUpdateTime.
 */
#include "model/DownloaderConfig.h"

#include "model/WireFields.h"

namespace dlengine::model {

namespace {

// An absent or null sub-record reads as a new one.
template <typename Record>
Record optionalRecord(const Json& j, std::string_view key) {
    // optionalObject throws when the key holds something other than an object, so only an absent
    // or null key reaches the default-built Record.
    const Json* v = wire::optionalObject(j, key);
    return v == nullptr ? Record{} : v->get<Record>();
}

}  // namespace

void to_json(Json& j, const HttpConfig& c) {
    j = Json::object();
    j["userAgent"] = c.userAgent;
    j["connections"] = c.connections;
    j["useServerCtime"] = c.useServerCtime;
}

void from_json(const Json& j, HttpConfig& c) {
    wire::expectObject(j, "http");
    // These fallbacks match the defaults in HttpConfig, so an empty http object reads the same as
    // a new HttpConfig.
    c.userAgent = wire::optionalText(j, "userAgent", kDefaultUserAgent);
    c.connections = wire::optionalInt(j, "connections", 16);
    c.useServerCtime = wire::optionalBool(j, "useServerCtime", false);
}

void to_json(Json& j, const BtConfig& c) {
    j = Json::object();
    j["listenPort"] = c.listenPort;
    j["trackers"] = c.trackers;
}

void from_json(const Json& j, BtConfig& c) {
    wire::expectObject(j, "bt");
    // Unlike http, bt has no fallbacks. A protocolConfig that is present but whose bt lacks
    // listenPort or trackers fails the whole configuration, although a missing protocolConfig is
    // accepted.
    c.listenPort = wire::requiredInt(j, "listenPort");
    c.trackers = wire::requiredTextList(j, "trackers");
}

void to_json(Json& j, const ProtocolConfig& c) {
    j = Json::object();
    j["http"] = c.http;
    j["bt"] = c.bt;
}

void from_json(const Json& j, ProtocolConfig& c) {
    wire::expectObject(j, "protocolConfig");
    c.http = wire::requiredObject(j, "http").get<HttpConfig>();
    c.bt = wire::requiredObject(j, "bt").get<BtConfig>();
}

void to_json(Json& j, const ExtraConfigBt& c) {
    j = Json::object();
    j["trackerSubscribeUrls"] = c.trackerSubscribeUrls;
    j["subscribeTrackers"] = c.subscribeTrackers;
    j["autoUpdateTrackers"] = c.autoUpdateTrackers;
    if (c.lastTrackerUpdateTime) {
        j["lastTrackerUpdateTime"] = *c.lastTrackerUpdateTime;
    }
    j["customTrackers"] = c.customTrackers;
}

void from_json(const Json& j, ExtraConfigBt& c) {
    wire::expectObject(j, "extra.bt");
    c.trackerSubscribeUrls = wire::requiredTextList(j, "trackerSubscribeUrls");
    c.subscribeTrackers = wire::requiredTextList(j, "subscribeTrackers");
    // Required here even though a new ExtraConfigBt defaults it to true; a present extra.bt
    // without this key fails.
    c.autoUpdateTrackers = wire::requiredBool(j, "autoUpdateTrackers");
    // Must match isDateTime when present. Absent or null leaves it empty, and to_json then writes
    // no key for it.
    c.lastTrackerUpdateTime = wire::maybeDateTime(j, "lastTrackerUpdateTime");
    c.customTrackers = wire::requiredTextList(j, "customTrackers");
}

void to_json(Json& j, const ExtraConfig& c) {
    j = Json::object();
    j["themeMode"] = c.themeMode;
    j["locale"] = c.locale;
    j["bt"] = c.bt;
}

void from_json(const Json& j, ExtraConfig& c) {
    wire::expectObject(j, "extra");
    c.themeMode = wire::requiredText(j, "themeMode");
    c.locale = wire::requiredText(j, "locale");
    c.bt = wire::requiredObject(j, "bt").get<ExtraConfigBt>();
}

void to_json(Json& j, const ProxyConfig& c) {
    j = Json::object();
    j["enable"] = c.enable;
    j["system"] = c.system;
    j["scheme"] = c.scheme;
    j["host"] = c.host;
    j["usr"] = c.usr;
    j["pwd"] = c.pwd;
}

void from_json(const Json& j, ProxyConfig& c) {
    wire::expectObject(j, "proxy");
    c.enable = wire::optionalBool(j, "enable", false);
    c.system = wire::optionalBool(j, "system", false);
    c.scheme = wire::optionalText(j, "scheme");
    c.host = wire::optionalText(j, "host");
    c.usr = wire::optionalText(j, "usr");
    c.pwd = wire::optionalText(j, "pwd");
}

void to_json(Json& j, const DownloaderConfig& c) {
    j = Json::object();
    j["downloadDir"] = c.downloadDir;
    j["maxRunning"] = c.maxRunning;
    j["protocolConfig"] = c.protocolConfig;
    j["extra"] = c.extra;
    j["proxy"] = c.proxy;
}

void from_json(const Json& j, DownloaderConfig& c) {
    wire::expectObject(j, "config");
    // An absent or null downloadDir reads as empty text, and maxRunning as 0.
    c.downloadDir = wire::optionalText(j, "downloadDir");
    c.maxRunning = wire::optionalInt(j, "maxRunning", 0);
    c.protocolConfig = optionalRecord<ProtocolConfig>(j, "protocolConfig");
    c.extra = optionalRecord<ExtraConfig>(j, "extra");
    // Only proxy is required at the top level: a configuration without it fails, even though every
    // field inside proxy may be absent.
    c.proxy = wire::requiredObject(j, "proxy").get<ProxyConfig>();
}

}  // namespace dlengine::model
