// The strict readers and ordered writers of the wire records.
#include <gtest/gtest.h>

#include <functional>

#include "model/CreateTask.h"
#include "model/DownloaderConfig.h"
#include "model/Request.h"
#include "model/ResolveResult.h"
#include "model/Result.h"
#include "model/Task.h"
#include "model/WireError.h"

using dlengine::model::Json;
namespace model = dlengine::model;

namespace {

// Only required keys plus progress are given. createdAt carries milliseconds with a Z suffix and
// updatedAt a numeric offset, and the writer test below expects both back unchanged.
const char* const taskText = R"({"id":"t","meta":{"req":{"url":"u"},"opts":{"name":"n","path":"p"}},
    "status":"running","progress":{"used":1,"speed":2,"downloaded":3},
    "createdAt":"2024-05-01T08:30:00.123Z","updatedAt":"2024-05-01T08:30:00+08:00"})";

// The text is parsed afresh for each call, so each case edits its own copy and starts from the
// unedited sample.
Json with(const char* text, const std::function<void(Json&)>& change) {
    Json j = Json::parse(text);
    change(j);
    return j;
}

}  // namespace

// Every case must throw WireError specifically, not a JSON library exception and not a default
// value. The cases are a required key removed, "paused" where the wire name is "pause", a value of
// the wrong type, and a createdAt that is text but no date.
TEST(WireModel, ReadersRejectMissingOrMistypedRequiredKeys) {
    // The baseline is a default DownloaderConfig written out, so it holds every key and each case
    // misses only the one it erases.
    const Json config = Json(model::DownloaderConfig{});
    // The lambda captures the baseline by reference but edits a copy, so the cases do not affect
    // each other.
    const auto configWith = [&](const std::function<void(Json&)>& change) {
        Json j = config;
        change(j);
        return j;
    };
    struct Case {
        std::string what;
        std::function<void()> read;
    };
    const std::vector<Case> cases = {
        {"task without id",
         [] { with(taskText, [](Json& j) { j.erase("id"); }).get<model::Task>(); }},
        {"task status paused",
         [] { with(taskText, [](Json& j) { j["status"] = "paused"; }).get<model::Task>(); }},
        {"task without status",
         [] { with(taskText, [](Json& j) { j.erase("status"); }).get<model::Task>(); }},
        {"task meta a text",
         [] { with(taskText, [](Json& j) { j["meta"] = "x"; }).get<model::Task>(); }},
        {"progress speed a text",
         [] { with(taskText, [](Json& j) { j["progress"]["speed"] = "1"; }).get<model::Task>(); }},
        {"createdAt a number",
         [] { with(taskText, [](Json& j) { j["createdAt"] = 5; }).get<model::Task>(); }},
        {"createdAt not a date",
         [] { with(taskText, [](Json& j) { j["createdAt"] = "May"; }).get<model::Task>(); }},
        {"opts without path",
         [] {
             with(taskText, [](Json& j) { j["meta"]["opts"].erase("path"); }).get<model::Task>();
         }},
        {"selectFiles texts",
         [] {
             with(taskText, [](Json& j) {
                 j["meta"]["opts"]["selectFiles"] = {"a"};
             }).get<model::Task>();
         }},
        {"file without name",
         [] { Json::parse(R"({"files":[{"path":"a"}]})").get<model::Resource>(); }},
        {"resource without files", [] { Json::parse(R"({"name":"a"})").get<model::Resource>(); }},
        {"resolve result without res",
         [] { Json::parse(R"({"id":"a"})").get<model::ResolveResult>(); }},
        {"labels with a number",
         [] { Json::parse(R"({"url":"u","labels":{"a":1}})").get<model::Request>(); }},
        {"result without code", [] { Json::parse(R"({"msg":"x"})").get<model::Result>(); }},
        {"config without proxy",
         [&] { configWith([](Json& j) { j.erase("proxy"); }).get<model::DownloaderConfig>(); }},
        {"protocolConfig without http",
         [&] {
             configWith([](Json& j) {
                 j["protocolConfig"].erase("http");
             }).get<model::DownloaderConfig>();
         }},
        {"bt without listenPort",
         [&] {
             configWith([](Json& j) {
                 j["protocolConfig"]["bt"].erase("listenPort");
             }).get<model::DownloaderConfig>();
         }},
        {"extra without locale",
         [&] {
             configWith([](Json& j) { j["extra"].erase("locale"); }).get<model::DownloaderConfig>();
         }},
        {"extra.bt without autoUpdateTrackers",
         [&] {
             configWith([](Json& j) {
                 j["extra"]["bt"].erase("autoUpdateTrackers");
             }).get<model::DownloaderConfig>();
         }},
        {"extra.bt customTrackers numbers",
         [&] {
             configWith([](Json& j) {
                 j["extra"]["bt"]["customTrackers"] = {1};
             }).get<model::DownloaderConfig>();
         }},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(c.read(), model::WireError) << c.what;
    }
}

// Optional keys fall back to empty strings, false and an absent req. Fractional numbers are cut
// toward zero: 1.9 gives 1 and -2.7 gives -2.
TEST(WireModel, DefaultsAndTruncation) {
    const auto res =
        Json::parse(R"({"size":1.9,"files":[{"name":"f","size":-2.7}]})").get<model::Resource>();
    EXPECT_EQ(res.name, "");
    EXPECT_EQ(res.size, 1);
    EXPECT_FALSE(res.range);
    EXPECT_EQ(res.hash, "");
    EXPECT_EQ(res.files.at(0).path, "");
    EXPECT_EQ(res.files.at(0).size, -2);
    EXPECT_FALSE(res.files.at(0).req);

    // proxy must be present, as the earlier test shows. A missing protocolConfig or extra section
    // is filled with defaults: 16 HTTP connections, the default user agent, listen port 0 and
    // trackers updated automatically. Inside a protocolConfig that is given, though, http is
    // required.
    const auto config =
        Json::parse(R"({"proxy":{},"maxRunning":2.7})").get<model::DownloaderConfig>();
    EXPECT_EQ(config.maxRunning, 2);
    EXPECT_EQ(config.downloadDir, "");
    EXPECT_EQ(config.protocolConfig.http.connections, 16);
    EXPECT_EQ(config.protocolConfig.http.userAgent, model::kDefaultUserAgent);
    EXPECT_EQ(config.protocolConfig.bt.listenPort, 0);
    EXPECT_TRUE(config.extra.bt.autoUpdateTrackers);

    // Read on its own, HttpConfig keeps the given userAgent and defaults connections to 16.
    const auto http = Json::parse(R"({"userAgent":"ua"})").get<model::HttpConfig>();
    EXPECT_EQ(http.connections, 16);
    EXPECT_EQ(http.userAgent, "ua");
}

// Keys are written in a fixed order. selectFiles is written as an empty array though the input had
// none, and meta.res is left out when absent.
TEST(WireModel, WritersKeepTheTableOrderAndLeaveOutWhatIsAbsent) {
    const model::Task task = Json::parse(taskText).get<model::Task>();
    EXPECT_FALSE(task.meta.res);
    EXPECT_EQ(
        Json(task).dump(),
        R"({"id":"t","meta":{"req":{"url":"u"},"opts":{"name":"n","path":"p","selectFiles":[]}},)"
        R"("status":"running","progress":{"used":1,"speed":2,"downloaded":3},)"
        R"("createdAt":"2024-05-01T08:30:00.123Z","updatedAt":"2024-05-01T08:30:00+08:00"})");

    // With only rid set, no req key is written, while opt gets an empty path and selectFiles.
    model::CreateTask byRid;
    byRid.rid = "r";
    byRid.opt.name = "n";
    EXPECT_EQ(Json(byRid).dump(), R"({"rid":"r","opt":{"name":"n","path":"","selectFiles":[]}})");

    EXPECT_EQ(
        Json(model::ExtraConfigBt{}).dump(),
        R"({"trackerSubscribeUrls":[],"subscribeTrackers":[],"autoUpdateTrackers":true,"customTrackers":[]})");
    // failure gives code 1 with null data, and ok gives code 0 with an empty msg.
    EXPECT_EQ(Json(model::Result::failure("nope")).dump(),
              R"({"code":1,"msg":"nope","data":null})");
    EXPECT_EQ(Json(model::Result::ok(Json::array())).dump(), R"({"code":0,"msg":"","data":[]})");
    const Json list = Json::array({Json::parse(taskText)});
    // The fixed head and tail texts, wrapped around the list's own dump, must give the same bytes
    // as the envelope writer.
    EXPECT_EQ(std::string(model::Result::okHead) + list.dump() + std::string(model::Result::okTail),
              Json(model::Result::ok(list)).dump())
        << "the list's envelope written around its text matches the writer";
}

// The six wire names survive parse and name unchanged. Parsing is case-sensitive and rejects
// "paused" and the empty name.
TEST(WireModel, StatusNamesRoundTrip) {
    for (const char* name : {"ready", "running", "pause", "wait", "error", "done"}) {
        EXPECT_EQ(model::statusName(model::parseStatus(name)), name);
    }
    for (const char* bad : {"paused", "", "Running"}) {
        EXPECT_THROW(model::parseStatus(bad), model::WireError) << bad;
    }
}
