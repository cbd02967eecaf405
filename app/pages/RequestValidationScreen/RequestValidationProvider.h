#pragma once

#include "common/utils/BaseProvider.h"

// The request-validation page's client; the page sends nothing yet.
class RequestValidationProvider : public BaseProvider {
    Q_OBJECT
public:
    using BaseProvider::BaseProvider;
};
