#pragma once

#include "Core/Backend/ResourceRecord.h"

#include <QList>

#include <QCoro/QCoroTask>

// The administrators' local store of resource records. Failures throw BackendError.
class ResourceStore {
public:
    virtual ~ResourceStore() = default;
    // The records discovered after `seconds` (Unix time), oldest first.
    virtual QCoro::Task<QList<ResourceRecord>> rowsLaterThan(qint64 seconds) = 0;
    virtual QCoro::Task<qint64> countLaterThan(qint64 seconds) = 0;
};
