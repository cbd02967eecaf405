// The pieces of the HTTP backend that decide names and share out ranges.
#include <gtest/gtest.h>

#include "http/RemoteName.h"
#include "http/RemoteVersion.h"
#include "http/ResponseHeaders.h"
#include "http/SegmentPlan.h"

using namespace dlengine;

// Each pair is a Content-Disposition value and the name nameFromDisposition must return. The cases
// cover quoted, bare and upper-case parameter names, and filename* winning over filename. They
// also cover a semicolon and an escaped quote kept because they sit inside quotes. A directory
// part written with slashes or backslashes is cut down to its last component. A value with no
// filename parameter, or an empty value, gives an empty name.
TEST(RemoteName, DispositionForms) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"attachment; filename=\"a b.txt\"", "a b.txt"},
        {"attachment; filename=plain.bin", "plain.bin"},
        {"attachment; FILENAME=\"upper.bin\"", "upper.bin"},
        {"attachment; filename=\"x.txt\"; filename*=UTF-8''%E4%B8%AD.txt", "中.txt"},
        {"attachment; filename*=UTF-8''only%20ext.txt", "only ext.txt"},
        {"attachment; filename=\"semi;colon.txt\"", "semi;colon.txt"},
        {"attachment; filename=\"q\\\"uote.txt\"", "q\"uote.txt"},
        {"attachment; filename=\"../../etc/passwd\"", "passwd"},
        {"attachment; filename=\"C:\\\\dir\\\\file.exe\"", "file.exe"},
        {"inline", ""},
        {"", ""},
    };
    for (const auto& [header, name] : cases) {
        EXPECT_EQ(nameFromDisposition(header), name) << header;
    }
}

// The name is the last path segment once the query and fragment are dropped. A trailing slash
// falls back to the directory's name. Percent escapes are decoded, and an encoded slash still
// splits the segment, so "a%2Fb" gives "b". An invalid escape such as "%zz" is kept as written. A
// URL with no path gives an empty name.
TEST(RemoteName, UrlForms) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://h/a/b/file.iso", "file.iso"},
        {"http://h/a/b/file.iso?x=1#y", "file.iso"},
        {"http://h/dir/", "dir"},
        {"http://h/%E6%96%87%20a.txt", "文 a.txt"},
        {"http://h/a%2Fb", "b"},
        {"http://h", ""},
        {"http://h/", ""},
        {"http://h/bad%zz", "bad%zz"},
    };
    for (const auto& [url, name] : cases) {
        EXPECT_EQ(nameFromUrl(url), name) << url;
    }
}

// Sizes run from a single byte to 64 MiB, and the odd 5 MiB + 7 checks that the tail bytes land in
// some range. Each range must start where the previous one ended and must not be empty. The last
// range must end exactly at the size, there must be no more ranges than the count passed in, and
// remaining() must equal the whole size.
TEST(SegmentPlan, CoversTheFileExactlyOnce) {
    for (const int64_t size :
         {int64_t{1}, int64_t{1000}, int64_t{(1 << 20) * 5 + 7}, int64_t{(1 << 20) * 64}}) {
        const SegmentPlan plan = SegmentPlan::whole(size, 16, 1 << 20);
        int64_t next = 0;
        for (const Segment& s : plan.segments()) {
            EXPECT_EQ(s.pos, next) << size;
            EXPECT_GT(s.end, s.pos) << size;
            next = s.end;
        }
        EXPECT_EQ(next, size);
        EXPECT_LE(plan.segments().size(), 16u);
        EXPECT_EQ(plan.remaining(), size);
    }
}

TEST(SegmentPlan, SplitHandsOutTheBackHalfOfTheLargestActiveRange) {
    // Two 4 MiB ranges; the second one ends at 8 MiB and the first at 4 MiB, which is where the
    // added range must end below.
    SegmentPlan plan = SegmentPlan::whole(8 << 20, 2, 1 << 20);
    ASSERT_EQ(plan.segments().size(), 2u);
    // Only an active range, one a connection is working on, can give away its back half.
    EXPECT_FALSE(plan.split(1 << 20)) << "nothing is active yet";
    plan.segments()[0].active = true;
    plan.segments()[1].active = true;
    // After this the first range has 4 MiB left and the second 3 MiB, so the first is the one
    // split.
    plan.segments()[1].pos += 1 << 20;  // the second one got further

    // The split returns the index of the new range. The first range keeps 0 to 2 MiB and the new
    // range takes 2 to 4 MiB. remaining() stays at 8 − 1 = 7 MiB because bytes only move between
    // ranges. The new range starts inactive, so a connection must still claim it.
    const auto back = plan.split(1 << 20);
    ASSERT_TRUE(back);
    const Segment& first = plan.segments()[0];
    const Segment& added = plan.segments()[*back];
    EXPECT_EQ(first.end, added.pos) << "the largest rest was the first range";
    EXPECT_EQ(added.end, 4 << 20);
    EXPECT_EQ(plan.remaining(), (8 << 20) - (1 << 20));
    EXPECT_FALSE(added.active);

    // One range with 1 MiB left is less than two 1 MiB pieces, so split returns nothing rather
    // than making a piece smaller than the minimum.
    SegmentPlan small = SegmentPlan::whole(3 << 20, 1, 1 << 20);
    small.segments()[0].active = true;
    small.segments()[0].pos = (3 << 20) - (1 << 20);
    EXPECT_FALSE(small.split(1 << 20)) << "a rest under two pieces is not split";
}

TEST(SegmentPlan, SavedStateRoundTripsAndRejectsRangesOutsideTheFile) {
    // Four ranges over 10 MiB. The first is marked finished by moving pos to end, and the second
    // has 5 bytes done, so three entries are saved. Reading them back needs the file size to check
    // them against.
    SegmentPlan plan = SegmentPlan::whole(10 << 20, 4, 1 << 20);
    plan.segments()[0].pos = plan.segments()[0].end;  // finished ranges are not saved
    plan.segments()[1].pos += 5;
    const auto saved = plan.toJson();
    EXPECT_EQ(saved.size(), 3u);
    const SegmentPlan back = SegmentPlan::fromJson(saved, 10 << 20);
    EXPECT_EQ(back.remaining(), plan.remaining());

    // Each must throw: not an array, an entry without its end, an end before its start, a negative
    // start, an end past the 10 MiB file, and a start given as text.
    for (const char* bad :
         {"{}", "[[0]]", "[[5,1]]", "[[-1,3]]", "[[0,99999999999]]", "[[\"0\",1]]"}) {
        EXPECT_THROW(SegmentPlan::fromJson(model::Json::parse(bad), 10 << 20), std::exception)
            << bad;
    }
}

TEST(ContentRange, ReadsOnlyWellFormedRanges) {
    struct Case {
        std::string value;
        bool valid;
        int64_t first, last, total;
    };
    const std::vector<Case> cases = {
        {"bytes 0-99/100", true, 0, 99, 100},
        {"bytes 5-9/*", true, 5, 9, -1},
        {"bytes 1048576-2097151/6291579", true, 1048576, 2097151, 6291579},
        {"bytes 9-5/100", false, 0, 0, 0},
        {"bytes 0-100/100", false, 0, 0, 0},
        {"bytes -1-5/10", false, 0, 0, 0},
        {"bytes 0-1/2x", false, 0, 0, 0},
        {"items 0-1/2", false, 0, 0, 0},
        {"bytes */100", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto r = ContentRange::parse(c.value);
        // A wrong validity ends the whole test, so the fields below are only read from a parse
        // that matched the expectation.
        ASSERT_EQ(r.has_value(), c.valid) << c.value;
        if (r) {
            EXPECT_EQ(r->first, c.first) << c.value;
            EXPECT_EQ(r->last, c.last) << c.value;
            EXPECT_EQ(r->total, c.total) << c.value;
        }
    }
}

// ifRange uses the ETag only when it is strong. With a "W/" ETag it falls back to Last-Modified,
// and with neither it is empty. differs reports a change when a validator present on both sides
// disagrees, even if only Last-Modified is given. A version with no validators never counts as a
// change. A JSON round trip must compare equal.
TEST(RemoteVersion, IfRangeTakesAStrongValidatorAndChangesShowInEither) {
    const RemoteVersion strong{"\"abc\"", "Tue, 01 Oct 2024 10:00:00 GMT"};
    const RemoteVersion weak{"W/\"abc\"", "Tue, 01 Oct 2024 10:00:00 GMT"};
    EXPECT_EQ(strong.ifRange(), "\"abc\"");
    EXPECT_EQ(weak.ifRange(), "Tue, 01 Oct 2024 10:00:00 GMT")
        << "a weak ETag is not allowed in If-Range";
    EXPECT_EQ(RemoteVersion{}.ifRange(), "");

    EXPECT_FALSE(strong.differs(strong));
    EXPECT_TRUE(strong.differs(RemoteVersion{"\"abd\"", strong.lastModified}));
    EXPECT_TRUE(strong.differs(RemoteVersion{"", "Wed, 02 Oct 2024 10:00:00 GMT"}));
    EXPECT_FALSE(strong.differs(RemoteVersion{})) << "a reply without validators proves nothing";
    EXPECT_FALSE(RemoteVersion::fromJson(strong.toJson()).differs(strong));
}

// Validators are stored exactly as the server sent their bytes, including an embedded NUL kept by
// the explicit length of 4 and an empty pair. toJson must produce something a strict dump accepts,
// and fromJson must give back the same bytes.
TEST(RemoteVersion, StoredValidatorsKeepTheServersBytes) {
    const std::vector<RemoteVersion> cases = {
        {"\"\xff\xfe\"", ""},
        {"", "Tue, 01 Oct 2024 10:00:00 \xc3("},
        {"W/\"\x80\"", "\xf5\xff"},
        {"\"a\"", "Tue, 01 Oct 2024 10:00:00 GMT"},
        {std::string("\"\0x\"", 4), ""},
        {"", ""},
    };
    for (const RemoteVersion& v : cases) {
        SCOPED_TRACE(testing::PrintToString(v.etag + " | " + v.lastModified));
        std::string text;
        ASSERT_NO_THROW(text = v.toJson().dump()) << "the state is written with a strict dump";
        const RemoteVersion back = RemoteVersion::fromJson(model::Json::parse(text));
        EXPECT_EQ(back.etag, v.etag);
        EXPECT_EQ(back.lastModified, v.lastModified);
    }

    // States stored before kept the validators as plain strings.
    const RemoteVersion old = RemoteVersion::fromJson(
        model::Json{{"etag", "\"old\""}, {"lastModified", "Tue, 01 Oct 2024 10:00:00 GMT"}});
    EXPECT_EQ(old.etag, "\"old\"");
    EXPECT_EQ(old.lastModified, "Tue, 01 Oct 2024 10:00:00 GMT");
    // An encoded value that fails to decode gives a version where known() is false, instead of an
    // exception or garbage bytes.
    EXPECT_FALSE(RemoteVersion::fromJson(model::Json{{"etagBase64", "not base64!"}}).known())
        << "a damaged value is no validator";
}
