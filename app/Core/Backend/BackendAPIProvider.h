#pragma once

#include "common/utils/BaseProvider.h"

// The administration manager's own service client; only BackendManager calls through it.
class BackendAPIProvider : public BaseProvider {
    Q_OBJECT
public:
    using BaseProvider::BaseProvider;
    using BaseProvider::get;
};
