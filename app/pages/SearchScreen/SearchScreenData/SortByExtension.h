#pragma once

#include "constants/Constants.h"

#include <QString>

// The wire form of a sort option: empty for the default, else the option's name in lower case.
namespace SortByExtension {
QString toShortString(SortBy sortBy);
}
