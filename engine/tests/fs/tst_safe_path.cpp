// Names from outside never lead out of the folder they are joined to.
#include <gtest/gtest.h>

#include <fstream>

#include "fs/SafePath.h"
#include "util/RandomId.h"

using namespace dlengine;
namespace fs = std::filesystem;

TEST(SafePath, SanitizeNameTable) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain.txt", "plain.txt"},
        {"../x", ".._x"},
        {"/etc/passwd", "_etc_passwd"},
        {"a\\b", "a_b"},
        {"..", "_"},
        {".", "_"},
        {"", "_"},
        {"tab\there", "tab_here"},
        {"中文 名.mkv", "中文 名.mkv"},
        {"...", "..."},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(sanitizeName(in), out) << in;
    }
    EXPECT_EQ(sanitizeName(std::string_view("nul\0x", 5)), "nul_x");
}

TEST(SafePath, ConfinedJoinStaysUnderTheRoot) {
    const fs::path root = "/data/dl";
    const std::vector<std::pair<std::string, fs::path>> cases = {
        {"a/b.txt", root / "a" / "b.txt"},
        {"../../etc/passwd", root / "_" / "_" / "etc" / "passwd"},
        {"/abs/file", root / "abs" / "file"},
        {"a\\..\\..\\b", root / "a" / "_" / "_" / "b"},
        {"./a//b/", root / "a" / "b"},
        {"", root},
    };
    for (const auto& [rel, expected] : cases) {
        const fs::path joined = confinedJoin(root, rel);
        EXPECT_EQ(joined, expected) << rel;
        EXPECT_TRUE(isInside(root, joined)) << rel;
    }
}

TEST(SafePath, IsInsideTable) {
    const fs::path tmp = fs::temp_directory_path() / ("safepath-" + randomId());
    fs::create_directories(tmp / "root" / "sub");
    fs::create_directories(tmp / "other");
    fs::create_directory_symlink(tmp / "other", tmp / "root" / "link");
    struct Case {
        fs::path path;
        bool inside;
    };
    const std::vector<Case> cases = {
        {tmp / "root", true},
        {tmp / "root" / "sub" / "f", true},
        {tmp / "root" / "new" / "f", true},
        {tmp / "root" / ".." / "other", false},
        {tmp / "rootless", false},
        {tmp / "root" / "link" / "f", false},  // a symlink out counts as out
        {"/etc/passwd", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isInside(tmp / "root", c.path), c.inside) << c.path;
        EXPECT_EQ(isInside(tmp / "root" / "", c.path), c.inside)
            << "root with a trailing slash, " << c.path;
    }
    fs::remove_all(tmp);
}

TEST(SafePath, FreePathSkipsExistingAndClaimedNames) {
    const fs::path tmp = fs::temp_directory_path() / ("freepath-" + randomId());
    fs::create_directories(tmp / "folder");
    std::ofstream(tmp / "a.txt") << "x";
    std::ofstream(tmp / "a (1).txt") << "x";
    EXPECT_EQ(freePath(tmp / "new.txt"), tmp / "new.txt");
    EXPECT_EQ(freePath(tmp / "a.txt"), tmp / "a (2).txt");
    EXPECT_EQ(freePath(tmp / "folder"), tmp / "folder (1)");
    EXPECT_EQ(freePath(tmp / "a.txt", [&](const fs::path& p) { return p == tmp / "a (2).txt"; }),
              tmp / "a (3).txt");
    EXPECT_EQ(freePath(tmp / "new.txt", [&](const fs::path& p) { return p == tmp / "new.txt"; }),
              tmp / "new (1).txt");
    // A search that can never succeed ends with an error instead of running for ever.
    EXPECT_THROW(freePath(tmp / "a.txt", [](const fs::path&) { return true; }), std::exception);
    fs::remove_all(tmp);
}
