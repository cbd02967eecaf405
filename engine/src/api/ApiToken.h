// The secret every API request must carry in "X-Api-Token".
#pragma once

#include <string>
#include <string_view>

namespace dlengine {

class ApiToken {
public:
    explicit ApiToken(std::string secret);
    // Takes the same time whatever prefix of the secret the candidate shares.
    bool matches(std::string_view candidate) const;

private:
    std::string secret_;
};

}  // namespace dlengine
