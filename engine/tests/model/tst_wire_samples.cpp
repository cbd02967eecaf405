// Every shared wire sample reads with the engine's records and writes back as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "model/CreateTask.h"
#include "model/DownloaderConfig.h"
#include "model/Request.h"
#include "model/ResolveResult.h"
#include "model/Result.h"
#include "model/Task.h"

using dlengine::model::Json;
namespace model = dlengine::model;

namespace {

// Reads the JSON into Record and writes it back, so any key the reader drops or the writer adds
// shows up as a mismatch against the sample.
template <typename Record>
Json again(const Json& j) {
    return Json(j.get<Record>());
}

// A task list is read as a vector and each task is written back into a fresh array.
Json taskList(const Json& j) {
    Json out = Json::array();
    for (const model::Task& t : j.get<std::vector<model::Task>>()) {
        out.push_back(t);
    }
    return out;
}

// Used for replies whose data is a plain string; anything else throws.
Json text(const Json& j) {
    return Json(j.get<std::string>());
}

// Reads a reply envelope, its data with the given reader, and writes it back.
std::function<Json(const Json&)> envelope(std::function<Json(const Json&)> data) {
    // With no data reader, or with data absent, the envelope's data is passed through as read.
    return [data](const Json& j) {
        model::Result r = j.get<model::Result>();
        if (r.data && data) {
            r.data = data(*r.data);
        }
        return Json(r);
    };
}

}  // namespace

// Each sample file name maps to the reader for its record. Any .json file in the samples folder
// without an entry stops the test.
TEST(WireSamples, EverySampleReadsAndWritesBackUnchanged) {
    const std::map<std::string, std::function<Json(const Json&)>> readers = {
        {"config.json", envelope(again<model::DownloaderConfig>)},
        {"create_task_req.json", again<model::CreateTask>},
        {"create_task_rid.json", again<model::CreateTask>},
        {"resolve_request.json", again<model::Request>},
        {"resolve_result.json", envelope(again<model::ResolveResult>)},
        {"result_create_task.json", envelope(text)},
        {"result_error.json", envelope(nullptr)},
        {"result_ok_no_data.json", envelope(nullptr)},
        {"result_ok_null.json", envelope(nullptr)},
        {"tasks.json", envelope(taskList)},
        {"tasks_empty.json", envelope(taskList)},
    };
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ENGINE_SAMPLES_DIR)) {
        if (entry.path().extension() != ".json") {
            continue;
        }
        const std::string name = entry.path().filename().string();
        const auto reader = readers.find(name);
        ASSERT_NE(reader, readers.end()) << name << " has no reader here: add it to the table";
        std::ifstream in(entry.path());
        Json sample = Json::parse(in);
        const Json written = reader->second(sample);
        // Only envelopes carry "code". The writer adds "msg" and "data" to those, so the
        // comparison needs the sample filled the same way.
        if (sample.contains("code")) {
            // The envelope writer always writes "msg" and "data", null when there are none.
            for (const char* key : {"msg", "data"}) {
                if (!sample.contains(key)) {
                    sample[key] = nullptr;
                }
            }
        }
        EXPECT_EQ(written.dump(), sample.dump()) << name;
        ++seen;
    }
    // Each reader is counted once per matching file. Together with the lookup above, equal counts
    // mean every table entry has its sample file.
    EXPECT_EQ(seen, static_cast<int>(readers.size()));
}
