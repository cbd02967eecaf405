#pragma once

#include "common/utils/BaseProvider.h"

// The downloads page's service client; the page makes no request of its own.
class DownloadProvider : public BaseProvider {
    Q_OBJECT
public:
    using BaseProvider::BaseProvider;
};
