// http:// and https:// links, downloaded with libcurl.
#pragma once

#include "Backend.h"

namespace dlengine {

class HttpBackend : public Backend {
public:
    HttpBackend();
    bool handles(const model::Request& req) const override;
    model::Resource resolve(const model::Request& req, const BackendSettings& settings) override;
    std::unique_ptr<Transfer> open(const TransferSpec& spec) override;
};

}  // namespace dlengine
