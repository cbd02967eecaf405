#include "Core/Download/LibDlengine/api/model/CreateTask.h"
#include "Core/Download/LibDlengine/api/model/DownloaderConfig.h"
#include "Core/Download/LibDlengine/api/model/ResolveResult.h"
#include "Core/Download/LibDlengine/api/model/Result.h"
#include "Core/Download/LibDlengine/api/model/Task.h"
#include "common/entity/JsonReadError.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

#include <functional>
#include <map>

using namespace api;

namespace {

QJsonObject sample(const char* file) {
    QFile in(QStringLiteral(ENGINE_SAMPLES_DIR "/") + QLatin1String(file));
    if (!in.open(QIODevice::ReadOnly)) qFatal("missing sample %s", file);
    return QJsonDocument::fromJson(in.readAll()).object();
}

QJsonObject parse(const QString& text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (!doc.isObject()) qFatal("bad test JSON: %s", qPrintable(error.errorString()));
    return doc.object();
}

QJsonValue passThrough(const QJsonValue& value) {
    return value;
}

// Each record's reader, by name, so that one table covers them all.
const std::map<QString, std::function<QJsonObject(const QJsonObject&)>>& readers() {
    static const std::map<QString, std::function<QJsonObject(const QJsonObject&)>> table{
        {"Task", [](const QJsonObject& j) { return Task::fromJson(j).toJson(); }},
        {"Resource", [](const QJsonObject& j) { return Resource::fromJson(j).toJson(); }},
        {"FileInfo", [](const QJsonObject& j) { return FileInfo::fromJson(j).toJson(); }},
        {"Request", [](const QJsonObject& j) { return Request::fromJson(j).toJson(); }},
        {"Options", [](const QJsonObject& j) { return Options::fromJson(j).toJson(); }},
        {"ResolveResult", [](const QJsonObject& j) { return ResolveResult::fromJson(j).toJson(); }},
        {"CreateTask", [](const QJsonObject& j) { return CreateTask::fromJson(j).toJson(); }},
        {"DownloaderConfig",
         [](const QJsonObject& j) { return DownloaderConfig::fromJson(j).toJson(); }},
        {"Result",
         [](const QJsonObject& j) {
             return Result<QJsonValue>::fromJson(j, passThrough).toJson();
         }},
    };
    return table;
}

const char* taskJson = R"({"id":"a","meta":{"req":{"url":"u"},"opts":{"name":"n","path":"p"}},
    "status":"done","progress":{"used":0,"speed":0,"downloaded":0},
    "createdAt":"2024-01-01T00:00:00Z","updatedAt":"2024-01-01T00:00:00Z"})";

QString taskWith(const QString& key, const QString& valueJson) {
    QJsonObject task = parse(QString::fromLatin1(taskJson));
    if (valueJson.isEmpty())
        task.remove(key);
    else
        task.insert(key, parse(QStringLiteral("{\"v\":%1}").arg(valueJson)).value("v"));
    return QString::fromUtf8(QJsonDocument(task).toJson(QJsonDocument::Compact));
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

}  // namespace

class EngineModelsTest : public QObject {
    Q_OBJECT
private slots:
    void sampleTaskList();
    void sampleResolveResult();
    void sampleConfig();
    void sampleEnvelopes();
    void sampleBodiesAreWhatTheWritersProduce();
    void readFailures_data();
    void readFailures();
    void readDefaults_data();
    void readDefaults();
    void writersLeaveAbsentFieldsOut();
    void taskRoundTrip();
    void dateTimesKeepTheirInstant_data();
    void dateTimesKeepTheirInstant();
    void configDefaults();
    void resultWritesListsElementByElement();
};

void EngineModelsTest::sampleTaskList() {
    const auto reply = Result<QList<Task>>::fromJson(sample("tasks.json"), Task::listFromJson);
    QCOMPARE(reply.code, 0);
    QVERIFY(reply.data.has_value());
    const QList<Task>& tasks = *reply.data;
    QStringList statuses;
    for (const Task& task : tasks) statuses << statusName(task.status);
    QCOMPARE(statuses, QStringList({"running", "pause", "done", "wait", "error", "ready"}));

    const Task& running = tasks[0];
    QCOMPARE(running.meta.req.url,
             QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"));
    QCOMPARE(running.meta.res->files.size(), 2);
    QCOMPARE(running.meta.res->files[1].path, QStringLiteral("disc1"));
    QCOMPARE(running.meta.opts.selectFiles, QList<qint64>({0, 1}));
    QCOMPARE(running.progress.used, 12000000000LL);
    QCOMPARE(running.progress.speed, 524288);
    QCOMPARE(running.createdAt, utc(2024, 5, 1, 8, 30, 0, 123));
    QCOMPARE(running.updatedAt, utc(2024, 5, 1, 0, 31, 10, 500));  // +08:00 in the text

    const Task& paused = tasks[1];
    QCOMPARE(paused.meta.res->size, 4294967296LL);
    QCOMPARE(paused.progress.downloaded, 2147483648LL);
    QCOMPARE(paused.meta.req.labels->value(QStringLiteral("origin")), QStringLiteral("manual"));
    QVERIFY(!paused.meta.req.extra.has_value());
    QCOMPARE(paused.createdAt, utc(2024, 5, 2, 10, 0, 0, 0));

    QCOMPARE(tasks[2].meta.req.extra->toObject().value("trackers").toArray().size(), 1);
    QVERIFY(!tasks[5].meta.res.has_value());

    const auto empty =
        Result<QList<Task>>::fromJson(sample("tasks_empty.json"), Task::listFromJson);
    QVERIFY(empty.data.has_value());
    QVERIFY(empty.data->isEmpty());
}

void EngineModelsTest::sampleResolveResult() {
    const auto reply = Result<ResolveResult>::fromJson(
        sample("resolve_result.json"),
        [](const QJsonValue& v) { return ResolveResult::fromJson(v.toObject()); });
    const ResolveResult& result = *reply.data;
    QCOMPARE(result.id, QStringLiteral("r-7f3a"));
    QCOMPARE(result.res.name, QStringLiteral("Season 1"));
    QCOMPARE(result.res.size, 6442450944LL);
    QCOMPARE(result.res.hash, QStringLiteral("aabbccddeeff00112233445566778899aabbccdd"));
    QCOMPARE(result.res.files.size(), 3);
    QCOMPARE(result.res.files[0].path, QString());
    QCOMPARE(result.res.files[2].path, QStringLiteral("Season 1/extras"));
    QCOMPARE(result.res.files[2].name, QString::fromUtf8("E02 日本語.mkv"));
    QCOMPARE(result.res.files[2].size, 3221223424LL);
    // What the client writes back reads as the same record.
    QCOMPARE(ResolveResult::fromJson(result.toJson()), result);
}

void EngineModelsTest::sampleConfig() {
    const QJsonObject data = sample("config.json").value("data").toObject();
    const DownloaderConfig config = DownloaderConfig::fromJson(data);
    QCOMPARE(config.downloadDir, QStringLiteral("/home/u/Documents/downloads"));
    QCOMPARE(config.maxRunning, 3);
    QCOMPARE(config.protocolConfig.http.connections, 16);
    QCOMPARE(config.protocolConfig.bt.trackers.size(), 2);
    QCOMPARE(config.extra.themeMode, QStringLiteral("dark"));
    QCOMPARE(config.extra.bt.lastTrackerUpdateTime, utc(2024, 5, 1, 8, 30, 0, 0));
    QCOMPARE(config.proxy.scheme, QStringLiteral("http"));
    // The PUT body the client writes is the configuration it read, key for key.
    QCOMPARE(config.toJson(), data);
}

void EngineModelsTest::sampleEnvelopes() {
    const auto ok = Result<QJsonValue>::fromJson(sample("result_ok_null.json"), passThrough);
    QCOMPARE(ok.code, 0);
    QVERIFY(!ok.data.has_value());
    const auto bare = Result<QJsonValue>::fromJson(sample("result_ok_no_data.json"), passThrough);
    QVERIFY(!bare.msg.has_value());
    QVERIFY(!bare.data.has_value());
    const auto error = Result<QJsonValue>::fromJson(sample("result_error.json"), passThrough);
    QCOMPARE(error.code, 1);
    QCOMPARE(error.msg, QStringLiteral("task not found"));
    const auto created =
        Result<QJsonValue>::fromJson(sample("result_create_task.json"), passThrough);
    QCOMPARE(created.data->toString(), QStringLiteral("t-new-42"));
}

void EngineModelsTest::sampleBodiesAreWhatTheWritersProduce() {
    CreateTask fromRid;
    fromRid.rid = QStringLiteral("r-7f3a");
    fromRid.opt = Options::forDownload(QStringLiteral("Season 1"),
                                       QStringLiteral("/home/u/Documents/downloads"), {1, 2});
    QCOMPARE(fromRid.toJson(), sample("create_task_rid.json"));
    QCOMPARE(CreateTask::fromJson(sample("create_task_rid.json")), fromRid);

    CreateTask fromReq;
    fromReq.req = Request::forLink(QStringLiteral("http://127.0.0.1:8080/files/big.iso"));
    fromReq.opt = Options::forDownload(QStringLiteral("big.iso"), QStringLiteral("/tmp/dl"), {});
    QCOMPARE(fromReq.toJson(), sample("create_task_req.json"));

    QCOMPARE(Request::forLink(
                 QStringLiteral("magnet:?xt=urn:btih:aabbccddeeff00112233445566778899aabbccdd"))
                 .toJson(),
             sample("resolve_request.json"));
}

void EngineModelsTest::readFailures_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("key");  // the message names it

    QTest::newRow("task without id") << "Task" << taskWith("id", "") << "id";
    QTest::newRow("task id a number") << "Task" << taskWith("id", "7") << "id";
    QTest::newRow("meta not an object") << "Task" << taskWith("meta", "[]") << "meta";
    QTest::newRow("status not a wire name")
        << "Task" << taskWith("status", "\"paused\"") << "ready, running, pause, wait, error, done";
    QTest::newRow("status absent") << "Task" << taskWith("status", "") << "ready, running";
    QTest::newRow("progress without speed")
        << "Task" << taskWith("progress", R"({"used":0,"downloaded":0})") << "speed";
    QTest::newRow("created not a date")
        << "Task" << taskWith("createdAt", "\"yesterday\"") << "createdAt";
    QTest::newRow("updated a number") << "Task" << taskWith("updatedAt", "1") << "updatedAt";
    QTest::newRow("meta without opts")
        << "Task" << taskWith("meta", R"({"req":{"url":"u"}})") << "opts";
    QTest::newRow("req without url")
        << "Task" << taskWith("meta", R"({"req":{},"opts":{"name":"n","path":"p"}})") << "url";
    QTest::newRow("res not an object")
        << "Task"
        << taskWith("meta", R"({"req":{"url":"u"},"res":5,"opts":{"name":"n","path":"p"}})")
        << "res";
    QTest::newRow("resource without files") << "Resource"
                                            << R"({"name":"n"})"
                                            << "files";
    QTest::newRow("files holding a text") << "Resource"
                                          << R"({"files":["a"]})"
                                          << "files";
    QTest::newRow("resource name a number") << "Resource"
                                            << R"({"name":5,"files":[]})"
                                            << "name";
    QTest::newRow("file without name") << "FileInfo"
                                       << R"({"path":"a","size":1})"
                                       << "name";
    QTest::newRow("label value not a text") << "Request"
                                            << R"({"url":"u","labels":{"a":1}})"
                                            << "labels";
    QTest::newRow("labels a list") << "Request"
                                   << R"({"url":"u","labels":[]})"
                                   << "labels";
    QTest::newRow("options without path") << "Options"
                                          << R"({"name":"n"})"
                                          << "path";
    QTest::newRow("selectFiles holding a text") << "Options"
                                                << R"({"name":"n","path":"p","selectFiles":["1"]})"
                                                << "selectFiles";
    QTest::newRow("resolve without res") << "ResolveResult"
                                         << R"({"id":"r"})"
                                         << "res";
    QTest::newRow("create without opt") << "CreateTask"
                                        << R"({"rid":"r"})"
                                        << "opt";
    QTest::newRow("config without proxy") << "DownloaderConfig"
                                          << R"({"maxRunning":1})"
                                          << "proxy";
    QTest::newRow("protocol without http")
        << "DownloaderConfig"
        << R"({"proxy":{},"protocolConfig":{"bt":{"listenPort":0,"trackers":[]}}})"
        << "http";
    QTest::newRow("bt without listenPort")
        << "DownloaderConfig"
        << R"({"proxy":{},"protocolConfig":{"http":{},"bt":{"trackers":[]}}})"
        << "listenPort";
    QTest::newRow("bt trackers not texts")
        << "DownloaderConfig"
        << R"({"proxy":{},"protocolConfig":{"http":{},"bt":{"listenPort":0,"trackers":[1]}}})"
        << "trackers";
    QTest::newRow("extra without themeMode") << "DownloaderConfig"
                                             << R"({"proxy":{},"extra":{"locale":"","bt":{}}})"
                                             << "themeMode";
    QTest::newRow("extra bt without autoUpdateTrackers")
        << "DownloaderConfig"
        << R"({"proxy":{},"extra":{"themeMode":"","locale":"","bt":{"trackerSubscribeUrls":[],
              "subscribeTrackers":[],"customTrackers":[]}}})"
        << "autoUpdateTrackers";
    QTest::newRow("extra bt without customTrackers")
        << "DownloaderConfig"
        << R"({"proxy":{},"extra":{"themeMode":"","locale":"","bt":{"trackerSubscribeUrls":[],
              "subscribeTrackers":[],"autoUpdateTrackers":true}}})"
        << "customTrackers";
    QTest::newRow("proxy enable a text") << "DownloaderConfig"
                                         << R"({"proxy":{"enable":"yes"}})"
                                         << "enable";
    QTest::newRow("maxRunning past 64 bits") << "DownloaderConfig"
                                             << R"({"proxy":{},"maxRunning":1e19})"
                                             << "maxRunning";
    QTest::newRow("result without code") << "Result"
                                         << R"({"msg":"m"})"
                                         << "code";
    QTest::newRow("result code a text") << "Result"
                                        << R"({"code":"0"})"
                                        << "code";
    QTest::newRow("result msg a number") << "Result"
                                         << R"({"code":0,"msg":3})"
                                         << "msg";
}

void EngineModelsTest::readFailures() {
    QFETCH(QString, record);
    QFETCH(QString, json);
    QFETCH(QString, key);
    const auto& read = readers().at(record);
    try {
        read(parse(json));
        QFAIL("the read succeeded");
    } catch (const JsonReadError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(key), e.what());
    } catch (const std::invalid_argument& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(key), e.what());
    }
}

void EngineModelsTest::readDefaults_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("written");  // what the writer gives for what was read

    QTest::newRow("resource of files only")
        << "Resource"
        << R"({"files":[]})"
        << R"({"name":"","size":0,"range":false,"files":[],"hash":""})";
    QTest::newRow("nulls as absent")
        << "Resource"
        << R"({"name":null,"size":null,"range":null,"files":[],"hash":null})"
        << R"({"name":"","size":0,"range":false,"files":[],"hash":""})";
    QTest::newRow("size truncated") << "FileInfo"
                                    << R"({"name":"a","size":1.9})"
                                    << R"({"path":"","name":"a","size":1})";
    QTest::newRow("negative size truncated toward zero") << "FileInfo"
                                                         << R"({"name":"a","size":-1.9})"
                                                         << R"({"path":"","name":"a","size":-1})";
    QTest::newRow("size past 2^53 exact") << "FileInfo"
                                          << R"({"name":"a","size":9007199254740993})"
                                          << R"({"path":"","name":"a","size":9007199254740993})";
    QTest::newRow("file with its own request")
        << "FileInfo"
        << R"({"name":"a","req":{"url":"http://h/a"}})"
        << R"({"path":"","name":"a","size":0,"req":{"url":"http://h/a"}})";
    QTest::newRow("selectFiles absent written as empty list")
        << "Options"
        << R"({"name":"n","path":"p"})"
        << R"({"name":"n","path":"p","selectFiles":[]})";
    QTest::newRow("selectFiles truncated") << "Options"
                                           << R"({"name":"n","path":"p","selectFiles":[2.5,3]})"
                                           << R"({"name":"n","path":"p","selectFiles":[2,3]})";
    QTest::newRow("extra kept as decoded")
        << "Options"
        << R"({"name":"n","path":"p","extra":{"x":[1,{"y":null}]}})"
        << R"({"name":"n","path":"p","selectFiles":[],"extra":{"x":[1,{"y":null}]}})";
    QTest::newRow("request labels and extra pass through")
        << "Request"
        << R"({"url":"u","extra":"raw","labels":{"k":"v"}})"
        << R"({"url":"u","extra":"raw","labels":{"k":"v"}})";
    QTest::newRow("request labels null") << "Request"
                                         << R"({"url":"u","labels":null})"
                                         << R"({"url":"u"})";
    QTest::newRow("resolve id absent") << "ResolveResult"
                                       << R"({"res":{"files":[]}})"
                                       << R"({"id":"","res":{"name":"","size":0,"range":false,
                                             "files":[],"hash":""}})";
    QTest::newRow("create with request only")
        << "CreateTask"
        << R"({"req":{"url":"u"},"opt":{"name":"n","path":"p"}})"
        << R"({"req":{"url":"u"},"opt":{"name":"n","path":"p","selectFiles":[]}})";
    QTest::newRow("maxRunning truncated")
        << "DownloaderConfig"
        << R"({"maxRunning":2.7,"proxy":{}})"
        << QString::fromUtf8(QJsonDocument(DownloaderConfig(QString(), 2).toJson()).toJson());
    QTest::newRow("result fields as read") << "Result"
                                           << R"({"code":5,"data":[1,"a"]})"
                                           << R"({"code":5,"msg":null,"data":[1,"a"]})";
}

void EngineModelsTest::readDefaults() {
    QFETCH(QString, record);
    QFETCH(QString, json);
    QFETCH(QString, written);
    QCOMPARE(readers().at(record)(parse(json)), parse(written));
}

void EngineModelsTest::writersLeaveAbsentFieldsOut() {
    Task task = Task::fromJson(parse(QString::fromLatin1(taskJson)));
    QVERIFY(!task.meta.res.has_value());
    QCOMPARE(task.meta.toJson().keys(), QStringList({"opts", "req"}));

    CreateTask onlyRid;
    onlyRid.rid = QStringLiteral("r1");
    onlyRid.opt = Options::forDownload(QStringLiteral("n"), QStringLiteral("p"), {});
    QCOMPARE(onlyRid.toJson().keys(), QStringList({"opt", "rid"}));

    const QJsonObject request = Request::forLink(QStringLiteral("magnet:?xt=x")).toJson();
    QCOMPARE(request, parse(R"({"url":"magnet:?xt=x","extra":{"trackers":[]}})"));

    QCOMPARE(Options::forDownload(QStringLiteral("n"), QStringLiteral("p"), {4}).toJson(),
             parse(R"({"name":"n","path":"p","selectFiles":[4],
                       "extra":{"connections":0,"autoTorrent":true}})"));

    ExtraConfigBt bt;
    QVERIFY(!bt.toJson().contains(QStringLiteral("lastTrackerUpdateTime")));
    bt.lastTrackerUpdateTime = utc(2024, 2, 3, 4, 5, 6, 7);
    QCOMPARE(bt.toJson().value(QStringLiteral("lastTrackerUpdateTime")).toString(),
             QStringLiteral("2024-02-03T04:05:06.007Z"));
}

void EngineModelsTest::taskRoundTrip() {
    const QJsonArray tasks = sample("tasks.json").value("data").toArray();
    for (const QJsonValue& value : tasks) {
        const Task task = Task::fromJson(value.toObject());
        const QJsonObject written = task.toJson();
        QCOMPARE(Task::fromJson(written), task);
        QCOMPARE(written.value("status").toString(), value.toObject().value("status").toString());
        QCOMPARE(written.value("meta").toObject().contains("res"), task.meta.res.has_value());
    }
}

void EngineModelsTest::dateTimesKeepTheirInstant_data() {
    QTest::addColumn<QDateTime>("when");
    QTest::newRow("utc") << utc(2024, 5, 1, 8, 30, 0, 123);
    QTest::newRow("offset") << QDateTime(QDate(2024, 5, 1), QTime(8, 30), QTimeZone(3600 * 8));
    QTest::newRow("local") << QDateTime(QDate(2024, 12, 1), QTime(23, 59, 59, 999));
    QTest::newRow("now") << QDateTime::currentDateTime();
}

void EngineModelsTest::dateTimesKeepTheirInstant() {
    QFETCH(QDateTime, when);
    ExtraConfigBt bt;
    bt.lastTrackerUpdateTime = when;
    const QJsonObject json = bt.toJson();
    const QString text = json.value("lastTrackerUpdateTime").toString();
    // Written with milliseconds and a zone, so any reader finds the same instant.
    QVERIFY2(text.endsWith('Z') || text.contains(QLatin1Char('+')) || text.lastIndexOf('-') > 9,
             qPrintable(text));
    QVERIFY2(text.contains(QLatin1Char('.')), qPrintable(text));
    QCOMPARE(ExtraConfigBt::fromJson(json).lastTrackerUpdateTime->toMSecsSinceEpoch(),
             when.toMSecsSinceEpoch());
}

void EngineModelsTest::configDefaults() {
    const DownloaderConfig onlyProxy = DownloaderConfig::fromJson(parse(R"({"proxy":{}})"));
    QCOMPARE(onlyProxy, DownloaderConfig());
    QCOMPARE(onlyProxy.downloadDir, QString());
    QCOMPARE(onlyProxy.maxRunning, 0);
    QCOMPARE(onlyProxy.protocolConfig.http.connections, 16);
    QCOMPARE(onlyProxy.protocolConfig.http.userAgent,
             QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, "
                            "like Gecko) Chrome/116.0.0.0 Safari/537.36"));
    QCOMPARE(onlyProxy.protocolConfig.http.useServerCtime, false);
    QCOMPARE(onlyProxy.protocolConfig.bt.listenPort, 0);
    QVERIFY(onlyProxy.protocolConfig.bt.trackers.isEmpty());
    QCOMPARE(onlyProxy.extra.themeMode, QString());
    QVERIFY(onlyProxy.extra.bt.autoUpdateTrackers);
    QVERIFY(!onlyProxy.extra.bt.lastTrackerUpdateTime.has_value());

    const auto http = HttpConfig::fromJson(parse(R"({"userAgent":"curl/8"})"));
    QCOMPARE(http.connections, 16);
    QCOMPARE(http.userAgent, QStringLiteral("curl/8"));

    // A new record's JSON is a complete configuration: every required key is there.
    const DownloaderConfig fresh(QStringLiteral("/d"), 3);
    QCOMPARE(DownloaderConfig::fromJson(fresh.toJson()), fresh);
}

void EngineModelsTest::resultWritesListsElementByElement() {
    Result<QList<Progress>> result;
    result.code = 0;
    result.data = QList<Progress>{{1, 2, 3}, {4, 5, 6}};
    QCOMPARE(result.toJson(),
             parse(R"({"code":0,"msg":null,"data":[{"used":1,"speed":2,"downloaded":3},
                                                  {"used":4,"speed":5,"downloaded":6}]})"));
    Result<QString> none;
    none.code = 3;
    none.msg = QStringLiteral("m");
    QCOMPARE(none.toJson(), parse(R"({"code":3,"msg":"m","data":null})"));
}

QTEST_GUILESS_MAIN(EngineModelsTest)
#include "tst_engine_client_models.moc"
