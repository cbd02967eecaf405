// Names from outside never lead out of the folder they are joined to.
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fs/SafePath.h"
#include "util/RandomId.h"

using namespace dlengine;
namespace fs = std::filesystem;

// The table pins down sanitizeName: slashes, backslashes, tab and NUL become underscores, names
// made only of "." or "..", or empty, become a single underscore, and "..." and non-ASCII text
// pass unchanged.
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
    // The explicit length 5 is what carries the embedded NUL into sanitizeName; a string_view
    // built from the literal alone would stop at the NUL.
    EXPECT_EQ(sanitizeName(std::string_view("nul\0x", 5)), "nul_x");
}

// Each piece of rel is handled on its own: ".." becomes "_", empty and "." pieces drop out, a
// leading slash is ignored and backslashes split pieces like slashes, so "a\\..\\..\\b" lands at
// root/a/_/_/b and "" gives root itself.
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
    // The random suffix keeps repeated or parallel runs from sharing one folder.
    const fs::path tmp = fs::temp_directory_path() / ("safepath-" + randomId());
    fs::create_directories(tmp / "root" / "sub");
    fs::create_directories(tmp / "other");
    // root/link points at the sibling folder other, so a path through it sits under root by its
    // text but resolves outside.
    fs::create_directory_symlink(tmp / "other", tmp / "root" / "link");
    struct Case {
        fs::path path;
        bool inside;
    };
    // A path that does not exist yet (root/new/f) still counts as inside, and "rootless" must be
    // outside even though "root" is a string prefix of it, so the comparison cannot be by text
    // prefix.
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
        // The root with an empty last component, a trailing separator, must give the same answer
        // for every case.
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
    // a (2).txt is free on disk but claimed here, so the search moves on to (3).
    EXPECT_EQ(freePath(tmp / "a.txt", [&](const fs::path& p) { return p == tmp / "a (2).txt"; }),
              tmp / "a (3).txt");
    // The predicate is asked about the starting name too: new.txt is absent on disk but claimed,
    // so it becomes new (1).txt.
    EXPECT_EQ(freePath(tmp / "new.txt", [&](const fs::path& p) { return p == tmp / "new.txt"; }),
              tmp / "new (1).txt");
    // A search that can never succeed ends with an error instead of running for ever.
    EXPECT_THROW(freePath(tmp / "a.txt", [](const fs::path&) { return true; }), std::exception);
    fs::remove_all(tmp);
}

namespace {

// Whether text is whole UTF-8: no character cut in two.
bool wholeUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the character length: below 0x80 one byte, 0xC0 to 0xDF two, 0xE0 to
        // 0xEF three, 0xF0 and up four; a continuation byte (0x80 to 0xBF) in lead position gives
        // 0.
        const size_t n = lead < 0x80    ? 1
                         : lead >= 0xF0 ? 4
                         : lead >= 0xE0 ? 3
                         : lead >= 0xC0 ? 2
                                        : 0;
        // A sequence running past the end of the text is a character cut in two.
        if (n == 0 || i + n > text.size()) {
            return false;
        }
        for (size_t k = 1; k < n; ++k) {
            // Every following byte of a character must have its top two bits set to 10.
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += n;
    }
    return true;
}

}  // namespace

TEST(SafePath, LongNamesAreShortenedAtACharacterKeepingTheExtension) {
    std::string cjk;
    for (int i = 0; i < 90; ++i) {
        cjk += "\xe4\xb8\xad";  // 中: three bytes each
    }
    struct Case {
        std::string what, name, extension;
    };
    const std::vector<Case> cases = {
        {"300 ASCII bytes", std::string(296, 'a') + ".mkv", ".mkv"},
        {"90 CJK characters", cjk + ".mp4", ".mp4"},
        {"CJK with a long extension", cjk + "." + std::string(40, 'e'), ""},
        {"no extension", cjk, ""},
    };
    const fs::path tmp =
        fs::temp_directory_path() / ("dlengine-long-" + std::to_string(::getpid()));
    fs::create_directories(tmp);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = sanitizeName(c.name);
        EXPECT_LE(name.size(), maxNameBytes);
        // A UTF-8 character has at most 4 bytes, so cutting back to a character start drops at
        // most 3 bytes below the limit.
        EXPECT_GT(name.size(), maxNameBytes - 4);
        EXPECT_TRUE(wholeUtf8(name));
        EXPECT_TRUE(name.ends_with(c.extension));
        // The first six bytes, six 'a' or two whole CJK characters, must survive the shortening.
        EXPECT_EQ(name.substr(0, 6), c.name.substr(0, 6));
        // The shortened name is still made unique, and stays short.
        std::ofstream(tmp / name) << "taken";
        const std::string next = freePath(tmp / name).filename().string();
        EXPECT_NE(next, name);
        EXPECT_LE(next.size(), maxNameBytes);
        EXPECT_TRUE(wholeUtf8(next));
        // name is longer than maxNameBytes - 4, so adding the 4 bytes of " (1)" while staying
        // within the limit means freePath has to cut the stem again.
        EXPECT_TRUE(next.ends_with(" (1)" + c.extension)) << next;
        std::ofstream(tmp / next) << "made";
        EXPECT_TRUE(fs::exists(tmp / next));
        fs::remove(tmp / name);  // two cases may shorten to one name
        fs::remove(tmp / next);
    }
    fs::remove_all(tmp);
}
