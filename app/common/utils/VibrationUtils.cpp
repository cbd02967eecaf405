/*
 * doVibrate ends at once when hasVibrator reports no vibrator.
 */
#include "common/utils/VibrationUtils.h"

QCoro::Task<> VibrationUtils::doVibrate() {
    if (!hasVibrator()) co_return;
}
