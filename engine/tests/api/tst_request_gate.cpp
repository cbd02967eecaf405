// When the gate hands a connection to a worker: once the head and the body it declares are in;
// a body larger than a request may be, or a chunked one, goes with the head; a head too long is
// refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/RequestGate.h"

namespace dlengine {
namespace {

TEST(RequestGate, HandsOverOnceTheHeadAndItsBodyAreIn) {
    using Verdict = RequestGate::Verdict;
    constexpr size_t requestBytes = RequestGate::headBytes + (8u << 20);
    constexpr Verdict waiting = Verdict::waiting;
    constexpr Verdict ready = Verdict::ready;
    const std::string head = "POST /api/v1/tasks HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const std::string large = std::string(100 * 1024, 'b');
    struct Case {
        std::string what, bytes;
        Verdict verdict;
    };
    const std::vector<Case> cases = {
        {"half a request line", "GET /api/v1/ta", waiting},
        {"a head without its blank line", "GET /api/v1/tasks HTTP/1.1\r\nHost: x\r\n", waiting},
        {"a head without a body", "GET /api/v1/tasks HTTP/1.1\r\nHost: x\r\n\r\n", ready},
        {"bare line ends", "GET /api/v1/tasks HTTP/1.1\nHost: x\n\n", ready},
        {"a body that is in", head + "Content-Length: 4\r\n\r\nabcd", ready},
        {"a body short of its last byte", head + "Content-Length: 4\r\n\r\nabc", waiting},
        {"a body short of its last two bytes", head + "content-length:  4 \r\n\r\nab", waiting},
        {"a large body that is in", head + "Content-Length: 102400\r\n\r\n" + large, ready},
        {"a large body short of its last byte", head + "Content-Length: 102401\r\n\r\n" + large,
         waiting},
        {"a body larger than a request may be", head + "Content-Length: 9000000\r\n\r\nab", ready},
        {"a chunked body", head + "Transfer-Encoding: chunked\r\n\r\n4\r\nab", ready},
        {"a length that is no number", head + "Content-Length: many\r\n\r\n", ready},
        {"a head too long, not ended", "GET /" + std::string(70000, 'a'), Verdict::tooLarge},
        {"a head too long, ended", "GET /" + std::string(70000, 'a') + "\r\n\r\n",
         Verdict::tooLarge},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RequestGate::judge(c.bytes, requestBytes), c.verdict) << c.what;
    }
}

}  // namespace
}  // namespace dlengine
