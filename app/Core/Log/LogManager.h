#pragma once

#include "Core/Log/Logger.h"

#include <QCoro/QCoroTask>

// Owns the logger that writes "logs/client.log".
class LogManager {
public:
    static LogManager& instance();
    // The process logger; writes to stderr until init() has opened the file.
    static Logger& logger() { return instance().m_logger; }

    // Creates the logs folder and opens client.log once; throws std::runtime_error on failure.
    QCoro::Task<> init();
    // The folder beside the executable, or the per-user data folder when that one is read-only.
    static QString logsDir();

private:
    LogManager() = default;
    Logger m_logger;
};
