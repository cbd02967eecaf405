// When the gate hands a connection to a worker: once the head and a small body are in; a body
// the gate does not hold, or a chunked one, goes with the head.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/RequestGate.h"

namespace dlengine {
namespace {

TEST(RequestGate, HandsOverOnceTheHeadAndASmallBodyAreIn) {
    const std::string head = "POST /api/v1/tasks HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    struct Case {
        std::string what, bytes;
        bool complete;
    };
    const std::vector<Case> cases = {
        {"half a request line", "GET /api/v1/ta", false},
        {"a head without its blank line", "GET /api/v1/tasks HTTP/1.1\r\nHost: x\r\n", false},
        {"a head without a body", "GET /api/v1/tasks HTTP/1.1\r\nHost: x\r\n\r\n", true},
        {"bare line ends", "GET /api/v1/tasks HTTP/1.1\nHost: x\n\n", true},
        {"a body that is in", head + "Content-Length: 4\r\n\r\nabcd", true},
        {"a body short of its last byte", head + "Content-Length: 4\r\n\r\nabc", false},
        {"a body short of its last two bytes", head + "content-length:  4 \r\n\r\nab", false},
        {"a body too large to hold", head + "Content-Length: 9000000\r\n\r\nab", true},
        {"a chunked body", head + "Transfer-Encoding: chunked\r\n\r\n4\r\nab", true},
        {"a length that is no number", head + "Content-Length: many\r\n\r\n", true},
        {"a head too long to hold", "GET /" + std::string(70000, 'a'), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RequestGate::complete(c.bytes), c.complete) << c.what;
    }
}

}  // namespace
}  // namespace dlengine
