// The store's task rows: a row written without a resume state keeps the one it has, and a
// write of a row that is gone brings nothing back.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "store/Store.h"

namespace dlengine {
namespace {

namespace fs = std::filesystem;

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A random suffix gives each test a fresh folder, so no database left from another test or
        // run is read back.
        dir = fs::temp_directory_path() /
              ("dlengine-store-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    static StoredTask row(const std::string& id, const char* status,
                          std::optional<std::string> state) {
        // Only the id, status and state vary between rows; the path follows the id and the other
        // fields are fixed.
        return StoredTask{id, "{}", status, "/downloads/" + id, std::move(state), 1, 2, 3, 4};
    }

    fs::path dir;
};

TEST_F(StoreTest, TheFileIsTheUsersAloneAndItsFolderKeepsItsMode) {
    const fs::path folder = dir / "engine";
    fs::create_directories(folder);
    // These bits make the mode 0755, which the folder must still have after the store has made its
    // files in it.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read |
                                fs::perms::group_exec | fs::perms::others_exec);
    {
        Store store(folder / "dlengine.db");
        store.insertTask(row("a", "wait", "state"));  // the journal files are made by writes
        // The database and both journal files beside it must be read and write for the owner only,
        // with no bits for group or others.
        for (const char* name : {"dlengine.db", "dlengine.db-wal", "dlengine.db-shm"}) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(fs::exists(folder / name));
            EXPECT_EQ(fs::status(folder / name).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write);
        }
    }
    // Checked after the store has been closed, so anything it does to the folder on close is
    // covered too.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read |
                  fs::perms::group_exec | fs::perms::others_exec)
        << "the store changed the mode of a folder it does not own";
}

TEST_F(StoreTest, ARowWithoutAStateKeepsTheStoredOne) {
    // Binary, as libtorrent's resume data is.
    const std::string state = std::string("d4:info") + '\0' + "e\x01\xff";
    {
        Store store(dir / "dlengine.db");
        store.insertTask(row("new", "wait", std::nullopt));  // a new row: no state yet
        store.insertTask(row("kept", "running", state));
        // Two updates with no state, one alone and one in a batch, must both leave the state
        // written at insert in place.
        store.updateTask(row("kept", "done", std::nullopt));
        store.updateTasks({row("kept", "done", std::nullopt), row("new", "pause", std::nullopt)});
        store.putTaskState("new", "fresh");
        // "new" got its state from putTaskState, and this update without one must not clear it.
        store.updateTask(row("new", "wait", std::nullopt));
        store.insertTask(row("replaced", "pause", "old"));
        store.updateTask(row("replaced", "pause", "new"));
    }
    // Reopening the file proves the values were written to disk, not only held by the open store.
    Store store(dir / "dlengine.db");
    const std::vector<StoredTask> tasks = store.tasks();
    ASSERT_EQ(tasks.size(), 3u);
    // The rows come back in insertion order: new, kept, replaced.
    EXPECT_EQ(tasks[0].id, "new");
    EXPECT_EQ(tasks[0].status, "wait");
    EXPECT_EQ(tasks[0].state, "fresh");
    EXPECT_EQ(tasks[1].id, "kept");
    EXPECT_EQ(tasks[1].status, "done");
    EXPECT_EQ(tasks[1].state, state);
    EXPECT_EQ(tasks[2].state, "new");
}

TEST_F(StoreTest, ATasksMetadataOutlivesARestartAndGoesWithTheTask) {
    const std::string metadata = std::string("d5:files") + '\0' + "\xfe" + "e";
    {
        Store store(dir / "dlengine.db");
        store.insertTask(row("one", "running", "state"));
        store.insertTask(row("two", "running", "state"));
        store.putTaskMetadata("one", "first");
        // The second put replaces the first, so only the binary metadata is read back.
        store.putTaskMetadata("one", metadata);
        store.putTaskMetadata("two", metadata);
    }
    Store store(dir / "dlengine.db");
    EXPECT_EQ(store.taskMetadata("one"), metadata);
    EXPECT_EQ(store.taskMetadata("absent"), std::nullopt);
    // Removing a task takes its metadata with it, while the other task's metadata stays.
    store.removeTask("two");
    EXPECT_EQ(store.taskMetadata("two"), std::nullopt);
    EXPECT_EQ(store.taskMetadata("one"), metadata);
}

TEST_F(StoreTest, AWriteOfADeletedRowBringsNothingBack) {
    {
        Store store(dir / "dlengine.db");
        store.insertTask(row("gone", "running", "state"));
        store.insertTask(row("stays", "wait", std::nullopt));
        store.removeTask("gone");
        // Every write below names a row that was removed, and none of them may bring it back.
        store.updateTask(row("gone", "pause", "later"));
        // The batch still applies to the row that exists, turning "stays" into done.
        store.updateTasks({row("gone", "running", std::nullopt), row("stays", "done", "s")});
        store.putTaskState("gone", "later still");
        // Inserting an id that is already stored throws, and the row keeps the status the batch
        // gave it.
        EXPECT_ANY_THROW(store.insertTask(row("stays", "wait", std::nullopt)));
    }
    Store store(dir / "dlengine.db");
    const std::vector<StoredTask> tasks = store.tasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].id, "stays");
    EXPECT_EQ(tasks[0].status, "done");
}

}  // namespace
}  // namespace dlengine
