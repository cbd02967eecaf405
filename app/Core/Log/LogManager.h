#pragma once

#include "Core/Log/Logger.h"

#include <QCoro/QCoroTask>

// Owns the logger that writes "logs/client.log".
class LogManager {
public:
    static LogManager& instance();
    // The process logger; writes to stderr until init() has opened the file.
    static Logger& logger() { return instance().m_logger; }

    // Creates the folder and opens client.log in it once; throws std::runtime_error on failure.
    QCoro::Task<> init(QString dir);

private:
    LogManager() = default;
    Logger m_logger;
};
