#pragma once

#include "common/utils/BaseProvider.h"

// The About page's service client; the page asks the service nothing itself.
class AboutProvider : public BaseProvider {
    Q_OBJECT
public:
    using BaseProvider::BaseProvider;
};
