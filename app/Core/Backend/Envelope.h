#pragma once

#include "common/utils/Reply.h"

#include <QJsonObject>

class BackendError;

// The administration calls' reading of a service reply.
class Envelope {
public:
    // The reply of the service's own making (its "statusCode" as the status). An unanswered
    // request, or a body whose "statusCode" is missing or not an integer, throws BackendError.
    static Reply read(const Reply& reply);
    // The body's "data" object of a reply that both HTTP and the envelope call a success;
    // anything else throws BackendError.
    static QJsonObject data(const Reply& reply);
    // Shows a failure as a notice titled "错误".
    static void notify(const BackendError& error);
};
