#pragma once

#include "common/utils/BaseProvider.h"

// The search-input page's client of the search service; it has no call of its own.
class SearchTrendsProvider : public BaseProvider {
    Q_OBJECT
public:
    using BaseProvider::BaseProvider;
};
