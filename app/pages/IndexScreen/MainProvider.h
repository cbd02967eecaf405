#pragma once

#include "common/utils/BaseProvider.h"

// A client of the search service registered with the start page; it has no call of its own.
class MainProvider : public BaseProvider {
    Q_OBJECT
public:
    using BaseProvider::BaseProvider;
};
