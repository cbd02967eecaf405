#pragma once

#include "Core/Download/LibDlengine/api/model/Result.h"

#include <QJsonValue>
#include <QString>

#include <stdexcept>

namespace api {

// A call that the engine refused ("code" not 0), or that never reached it (code 1000). The
// reply stays available to whoever catches it; what() is its JSON text.
class ResultException : public std::runtime_error {
public:
    static constexpr qint64 transportFailure = 1000;

    explicit ResultException(const Result<QJsonValue>& result);

    const Result<QJsonValue>& result() const { return m_result; }

    // What a failure says in a log line: an engine refusal's code and message (its whole reply
    // may hold secrets), any other exception's what().
    static QString describe(const std::exception& e);

private:
    Result<QJsonValue> m_result;
};

}  // namespace api
