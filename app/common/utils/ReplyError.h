#pragma once

#include "common/utils/Reply.h"

#include <optional>
#include <stdexcept>
#include <string>

// A service reply that a call cannot use: none came, its status is not one the call handles,
// or its body lacks the expected shape. The call hands back nothing of such a reply.
class ReplyError : public std::runtime_error {
public:
    ReplyError(const Reply& reply, const std::string& what);

    std::optional<int> status() const { return m_status; }
    Reply::Failure failure() const { return m_failure; }

    // Tells the user, unless the shared reply checks already did (HTTP 500 and 404).
    void notify() const;
    // Tells the user that the service cannot be reached when `reply` is one that got no
    // reply (no connection, a time-out, a TLS failure); whether it was.
    static bool notifyUnanswered(const Reply& reply);

private:
    std::optional<int> m_status;
    Reply::Failure m_failure;
};
