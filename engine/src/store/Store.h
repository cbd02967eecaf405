// The engine's own SQLite file: its configuration, its tasks and recent resolve results. Every
// write commits at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "store/StoredTask.h"

struct sqlite3;

namespace dlengine {

class Store {
public:
    // What the rows mean, as PRAGMA user_version; a store of a higher one is refused.
    // 2: a torrent's resume state may leave its metadata to the metadata table.
    static constexpr int64_t schemaVersion = 2;

    // Opens or creates the file; throws StoreDamaged when it cannot be read as a store,
    // EngineError otherwise.
    explicit Store(const std::filesystem::path& file);
    // Renames a damaged store, with its journal files, to a dated name beside it; gives the
    // new name. Throws EngineError.
    static std::filesystem::path setAside(const std::filesystem::path& file);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    std::optional<std::string> config();
    void setConfig(const std::string& json);

    std::vector<StoredTask> tasks();  // in the order they were first stored
    // A new task's row; throws when the id is taken.
    void insertTask(const StoredTask& task);
    void insertTasks(const std::vector<StoredTask>& tasks);  // one transaction
    // Later writes of a row: one that is gone (deleted) stays gone, nothing is inserted.
    void updateTask(const StoredTask& task);
    void updateTasks(const std::vector<StoredTask>& tasks);  // one transaction
    void removeTask(const std::string& id);
    void putTaskState(const std::string& id,
                      const std::string& state);  // a row that is gone stays gone

    // What a task's transfer keeps once instead of in every state (a torrent's metadata);
    // deleted with the task.
    void putTaskMetadata(const std::string& id, const std::string& data);
    std::optional<std::string> taskMetadata(const std::string& id);

    // Resolve results as JSON text, so that a create can name their id after a restart; only
    // the newest `keep` stay.
    void putResolve(const std::string& id, const std::string& json, size_t keep);
    std::optional<std::string> resolveResult(const std::string& id);

private:
    void exec(const char* sql);
    // Throws StoreDamaged when the existing file does not read as a whole database.
    static void checkIntact(const std::filesystem::path& file);
    int64_t userVersion();
    void insert(const StoredTask& task);
    void update(const StoredTask& task);
    void transaction(const std::function<void()>& work);  // mutex_ held
    // The first column of the row that `select` finds for `id`, if any.
    std::optional<std::string> textOf(const char* select, const std::string& id);

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
};

}  // namespace dlengine
