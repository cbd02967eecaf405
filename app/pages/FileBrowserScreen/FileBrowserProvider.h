#pragma once

#include "common/utils/BaseProvider.h"

// The file browser's service client; the page makes no request.
class FileBrowserProvider : public BaseProvider {
    Q_OBJECT
public:
    using BaseProvider::BaseProvider;
};
