// Resolving magnet links, bare hashes and .torrent files against a local seeder and tracker.
#include <chrono>
#include <fstream>
#include <future>

#include "BtTestBed.h"
#include "EngineError.h"
#include "ManyFilesTorrent.h"

namespace dlengine::bt {
namespace {

namespace fs = std::filesystem;

class BtResolveTest : public BtTestBed {
protected:
    // Seeds three files, two of them under "cd", for 100,000 + 200,000 + 7 = 300,007 bytes
    // announced to the local tracker.
    fixtures::SeededTorrent album() {
        return seeder->add("album", {{"a.bin", 100'000}, {"cd/b.bin", 200'000}, {"cd/c.txt", 7}},
                           tracker->announceUrl());
    }

    // Writes the bytes in binary mode into the downloads folder; the temporary stream is closed at
    // the end of the statement, so the file is complete when the path is returned.
    fs::path writeFile(const std::string& name, const std::string& bytes) {
        const fs::path p = downloads / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
};

// The magnet scheme and the .torrent extension match in any case, a bare hash needs exactly 40
// hexadecimal digits, and a query after the extension is allowed; 39 digits, a non-hex digit, ftp,
// and .torrent in the middle of a path are refused.
TEST_F(BtResolveTest, HandlesTorrentLinksOnly) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", true},
        {"MAGNET:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", true},
        {"0123456789ABCDEF0123456789abcdef01234567", true},
        {"http://example.org/files/x.torrent", true},
        {"https://example.org/x.TORRENT?key=1", true},
        {"/home/u/x.torrent", true},
        {"0123456789abcdef0123456789abcdef0123456", false},   // 39 digits
        {"0123456789abcdef0123456789abcdef0123456g", false},  // not hex
        {"http://example.org/file.zip", false},
        {"http://example.org/a.torrent/file.zip", false},
        {"ftp://example.org/x.torrent", false},
        {"", false},
    };
    for (const auto& [url, expected] : cases) {
        EXPECT_EQ(backend->handles(request(url)), expected) << url;
    }
}

TEST_F(BtResolveTest, EveryKindOfLinkGivesTheFileListInTorrentOrder) {
    const fixtures::SeededTorrent t = album();
    const std::string url = tracker->publish("/meta/album.torrent", t.metainfo);
    const std::vector<std::pair<std::string, model::Request>> sources = {
        {"magnet with tracker", request(t.magnet(tracker->announceUrl()))},
        {"bare hash, tracker in extra", request(t.infoHash, tracker->announceUrl())},
        {".torrent by path", request(t.torrentFile.string())},
        {".torrent by URL", request(url)},
    };
    for (const auto& [what, req] : sources) {
        SCOPED_TRACE(what);
        // A new backend for each source makes each one fetch the metadata itself instead of
        // reusing it.
        BtBackend fresh(localOptions());  // no metadata cached from an earlier case
        const model::Resource res = fresh.resolve(req, {});
        EXPECT_EQ(res.name, "album");
        EXPECT_EQ(res.hash, t.infoHash);
        // 200,007 + 100,000 is the 300,007 bytes seeded by album().
        EXPECT_EQ(res.size, 200'007 + 100'000);
        EXPECT_FALSE(res.range);
        // Hybrid metadata pads every file to a piece boundary; padding never shows.
        ASSERT_EQ(res.files.size(), 3u);
        // path holds only the folder part and is empty for a file at the top.
        EXPECT_EQ(res.files[0].path, "");
        EXPECT_EQ(res.files[0].name, "a.bin");
        EXPECT_EQ(res.files[0].size, 100'000);
        EXPECT_EQ(res.files[1].path, "cd");
        EXPECT_EQ(res.files[1].name, "b.bin");
        EXPECT_EQ(res.files[1].size, 200'000);
        EXPECT_EQ(res.files[2].path, "cd");
        EXPECT_EQ(res.files[2].name, "c.txt");
        EXPECT_EQ(res.files[2].size, 7);
    }
}

// The request carries only the hash; the tracker it needs comes from the settings alone.
TEST_F(BtResolveTest, TrackersFromTheSettingsAreUsed) {
    const fixtures::SeededTorrent t =
        seeder->add("one.bin", {{"", 50'000}}, tracker->announceUrl());
    BackendSettings settings;
    settings.btTrackers = {tracker->announceUrl()};
    const model::Resource res = backend->resolve(request(t.infoHash), settings);
    EXPECT_EQ(res.hash, t.infoHash);
    ASSERT_EQ(res.files.size(), 1u);
    EXPECT_EQ(res.files[0].name, "one.bin");
    EXPECT_EQ(res.files[0].path, "");
}

TEST_F(BtResolveTest, ConcurrentResolvesOfOneHashShareOneFetch) {
    const fixtures::SeededTorrent t = album();
    // The seeder's own announce is the one start the tracker has seen so far.
    ASSERT_EQ(tracker->started(t.infoHash), 1);  // the seeder
    const model::Request magnet = request(t.magnet(tracker->announceUrl()));
    const model::Request bare = request(t.infoHash, tracker->announceUrl());
    // The same torrent is resolved at the same time, once through its magnet link and once through
    // its bare hash.
    auto a = std::async(std::launch::async, [&] { return backend->resolve(magnet, {}); });
    auto b = std::async(std::launch::async, [&] { return backend->resolve(bare, {}); });
    const model::Resource ra = a.get();
    const model::Resource rb = b.get();
    EXPECT_EQ(ra.hash, t.infoHash);
    EXPECT_EQ(rb.hash, t.infoHash);
    EXPECT_EQ(ra.files.size(), rb.files.size());
    // Exactly one more start means the two resolves made a single fetch between them.
    EXPECT_EQ(tracker->started(t.infoHash), 2);  // one more peer: the single fetch

    // Once known, the metadata needs no peer at all.
    seeder.reset();
    const model::Resource again = backend->resolve(magnet, {});
    EXPECT_EQ(again.size, ra.size);
}

// Nobody seeds this hash, so the 2-second metadata timeout must end the resolve with an error
// naming the missing metadata.
TEST_F(BtResolveTest, NoMetadataInTimeIsAnError) {
    BtOptions options = localOptions();
    options.metadataTimeout = std::chrono::seconds(2);
    BtBackend impatient(options);
    try {
        impatient.resolve(
            request("fedcba9876543210fedcba9876543210fedcba98", tracker->announceUrl()), {});
        FAIL() << "resolved a torrent nobody has";
    } catch (const EngineError& e) {
        EXPECT_NE(std::string(e.what()).find("no metadata"), std::string::npos) << e.what();
    }
}

// The files cover empty, non-bencoded and truncated data, an info entry that is not a dictionary,
// missing pieces, a pieces string of 3 bytes where hashes take 20, a negative length, a string
// length far past the data, and 5000 levels of list nesting; the links cover a short or missing
// hash, an empty magnet, a missing file, a missing URL and an 11 MB file.
TEST_F(BtResolveTest, MalformedLinksAndFilesAreErrors) {
    const std::string pieces20(20, 'x');
    const std::vector<std::pair<std::string, std::string>> files = {
        {"empty.torrent", ""},
        {"text.torrent", "this is not bencoded"},
        {"truncated.torrent", "d4:infod4:name3:abc12:piece lengthi16384e6:pieces20:" + pieces20},
        {"info-not-dict.torrent", "d4:infoi5ee"},
        {"no-pieces.torrent", "d4:infod6:lengthi5e4:name1:a12:piece lengthi16384eee"},
        {"bad-pieces.torrent", "d4:infod6:lengthi5e4:name1:a12:piece lengthi16384e6:pieces3:abcee"},
        {"negative-length.torrent",
         "d4:infod6:lengthi-5e4:name1:a12:piece lengthi16384e6:pieces20:" + pieces20 + "ee"},
        {"huge-string.torrent", "d4:info99999999999:abc"},
        {"deep.torrent", std::string(5000, 'l') + std::string(5000, 'e')},
    };
    std::vector<std::string> urls = {
        "magnet:?xt=urn:btih:zz",
        "magnet:?dn=no-hash-here",
        "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef0123456",
        "magnet:",
        (downloads / "missing.torrent").string(),
        tracker->announceUrl() + "/../nothing-here.torrent",
        tracker->publish("/big.torrent", std::string(11'000'000, 'x')),
    };
    for (const auto& [name, bytes] : files) urls.push_back(writeFile(name, bytes).string());
    for (const std::string& url : urls) {
        // Only the first 120 characters are traced, enough to tell the cases apart.
        SCOPED_TRACE(url.substr(0, 120));
        try {
            backend->resolve(request(url), {});
            ADD_FAILURE() << "accepted";
        } catch (const EngineError& e) {
            EXPECT_STRNE(e.what(), "");
        }
    }
}

// The names climb out with "..", start at the root, carry control characters, or differ only by a
// control character, so cleaning them may make two names collide; the checks below also require
// every resulting path to be distinct.
TEST_F(BtResolveTest, HostileNamesAreSanitised) {
    const fixtures::SeededTorrent t = seeder->addHandMade("../outside",
                                                          {{{"..", "evil.txt"}, 1000},
                                                           {{"/etc", "passwd"}, 1000},
                                                           {{"a\x01"
                                                             "b.txt"},
                                                            1000},
                                                           {{"sub", "..", "..", "up.txt"}, 1000},
                                                           {{"x\x02"}, 10},
                                                           {{"x\x03"}, 10}},
                                                          tracker->announceUrl());
    const model::Resource res = backend->resolve(request(t.torrentFile.string()), {});
    ASSERT_EQ(res.files.size(), 6u);
    std::set<std::string> seen;
    for (const auto& f : res.files) {
        const std::string full = f.path.empty() ? f.name : f.path + "/" + f.name;
        SCOPED_TRACE(full);
        EXPECT_FALSE(full.empty());
        EXPECT_NE(full.front(), '/');
        for (const char c : full) EXPECT_GE(static_cast<unsigned char>(c), 0x20);
        for (const auto& part : fs::path(full)) EXPECT_NE(part, "..");
        EXPECT_TRUE(seen.insert(full).second) << "two files on one path";
    }
    // The torrent's name "../outside" must not keep its slash.
    EXPECT_EQ(res.name.find('/'), std::string::npos);
}

// One torrent lists 100,000 files on one path and the other 100,001 distinct files; each must fail
// within 30 seconds, and a normal torrent must still resolve to its 3 files afterwards.
TEST_F(BtResolveTest, CostlyTorrentsAreRefusedAndTheNextResolves) {
    using metainfo_test::manyFilesTorrent;
    const std::vector<std::pair<std::string, std::string>> costly = {
        {"same-path.torrent", manyFilesTorrent("many", 100'000, [](int) { return "a.txt"; })},
        {"many-files.torrent",
         manyFilesTorrent("many", 100'001, [](int i) { return std::to_string(i); })},
    };
    const fixtures::SeededTorrent t = album();
    for (const auto& [name, bytes] : costly) {
        SCOPED_TRACE(name);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(backend->resolve(request(writeFile(name, bytes).string()), {}), EngineError);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_EQ(backend->resolve(request(t.torrentFile.string()), {}).files.size(), 3u);
    }
}

}  // namespace
}  // namespace dlengine::bt
