// Ids of tasks and resolves: 128 random bits as lowercase hex.
#pragma once

#include <string>

namespace dlengine {

std::string randomId();

}  // namespace dlengine
