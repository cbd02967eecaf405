#pragma once

#include <QCoro/QCoroTask>

// A short vibration where the device has a vibrator. Desktop computers report none, so this
// does nothing there.
class VibrationUtils {
public:
    static QCoro::Task<> doVibrate();
    static bool hasVibrator() { return false; }
};
