#pragma once

#include "constants/Constants.h"

#include <QList>

// The size bounds of a size filter, minimum first; 0 is no bound.
namespace MaxContentSizeExtension {
constexpr qint64 oneGiB = 1073741824;
QList<qint64> toIntLst(TotalSize totalSize);
}  // namespace MaxContentSizeExtension
