/*
 * Turns the size filter into {minimum, maximum} byte bounds; Between_0_1GB and unlisted values
 * give {0, oneGiB}.
 */
#include "pages/SearchScreen/SearchScreenData/MaxContentSizeExtension.h"

QList<qint64> MaxContentSizeExtension::toIntLst(TotalSize totalSize) {
    switch (totalSize) {
        case TotalSize::Unrestricted:
            return {0, 0};
        case TotalSize::Over_1GB:
            return {oneGiB, 0};
        case TotalSize::Between_0_1GB:
            break;
    }
    return {0, oneGiB};
}
