#pragma once

#include <QtGlobal>

#include <optional>

// One progress record of the installer download.
struct UpdateProgress {
    enum Status { Running = 2, Succeeded = 3, Paused = 4, Failed = 5 };

    std::optional<double> percent;  // none while the total is unknown
    qint64 speed = 0;               // bytes per second
    qint64 received = 0;
    qint64 total = 0;  // 0 while unknown
    int status = Running;
};
