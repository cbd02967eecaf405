/*
 * Builds JSON bodies shaped like the engine's HTTP replies, for scripting a ServiceDouble that
 * plays the engine, and connects the app to that double. Successful replies wrap their payload as
 * {code: 0, msg: "", data}, while a refusal carries code 1, a message and no data. useStandIn
 * passes the double's port, and optionally a failure mode, through environment variables and
 * points the native boot at a library in the test binary's directory.
 */
#include "EngineDouble.h"

#include "Core/Download/LibDlengine/entry/LibdlengineBootNative.h"

#include <QCoreApplication>
#include <QJsonDocument>

namespace EngineDouble {

// Status, downloaded and size are passed through unchecked, so any progress state can be
// described; file lists are empty and timestamps fixed.
QJsonObject task(const QString& id, const QString& url, const QString& hash, const QString& status,
                 qint64 downloaded, qint64 size, const QString& name, const QString& path) {
    const QJsonObject res{
        {"name", name}, {"size", size}, {"range", false}, {"files", QJsonArray{}}, {"hash", hash}};
    const QJsonObject opts{{"name", name}, {"path", path}, {"selectFiles", QJsonArray{}}};
    return {{"id", id},
            {"meta", QJsonObject{{"req", QJsonObject{{"url", url}}}, {"res", res}, {"opts", opts}}},
            {"status", status},
            {"progress", QJsonObject{{"used", 0}, {"speed", 0}, {"downloaded", downloaded}}},
            {"createdAt", "2024-05-01T08:30:00.000Z"},
            {"updatedAt", "2024-05-01T08:30:00.000Z"}};
}

static std::string text(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Same envelope as ok(), typed for the task list.
std::string listReply(const QJsonArray& tasks) {
    return text({{"code", 0}, {"msg", ""}, {"data", tasks}});
}

std::string ok(const QJsonValue& data) {
    return text({{"code", 0}, {"msg", ""}, {"data", data}});
}

std::string refused(const QString& msg) {
    return text({{"code", 1}, {"msg", msg}});
}

// Every tracker list is empty and automatic update is off, so this configuration makes the engine
// fetch no trackers; listenPort is 0.
std::string config(const QString& downloadDir, int maxRunning) {
    const QJsonObject bt{{"trackerSubscribeUrls", QJsonArray{}},
                         {"subscribeTrackers", QJsonArray{}},
                         {"autoUpdateTrackers", false},
                         {"customTrackers", QJsonArray{}}};
    const QJsonObject data{
        {"downloadDir", downloadDir},
        {"maxRunning", maxRunning},
        {"protocolConfig",
         QJsonObject{{"http", QJsonObject{}},
                     {"bt", QJsonObject{{"listenPort", 0}, {"trackers", QJsonArray{}}}}}},
        {"extra", QJsonObject{{"themeMode", "dark"}, {"locale", ""}, {"bt", bt}}},
        {"proxy", QJsonObject{{"scheme", "http"}, {"pwd", "secret-proxy-password"}}}};
    return ok(data);
}

// A null fail leaves any value that STAND_IN_ENGINE_FAIL already holds in place.
void useStandIn(const ServiceDouble& engine, const char* fail) {
    qputenv("STAND_IN_ENGINE_PORT", QByteArray::number(engine.port()));
    if (fail) qputenv("STAND_IN_ENGINE_FAIL", fail);
    LibdlengineBootNative::setLibraryPath(QCoreApplication::applicationDirPath() +
                                          QStringLiteral("/libstand_in_api_dlengine.so"));
}

// Counts the list requests the double has recorded, which shows how often the app has polled.
size_t listQueries(const ServiceDouble& engine) {
    return engine.requests("GET", "/api/v1/tasks").size();
}

}  // namespace EngineDouble
