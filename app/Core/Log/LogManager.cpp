#include "Core/Log/LogManager.h"

#include "Global.h"

#include <QDir>

#include <stdexcept>

LogManager& LogManager::instance() {
    static LogManager* manager = new LogManager;
    return *manager;
}

QString LogManager::logsDir() {
    return Global::appFilesDir() + QStringLiteral("/logs");
}

QCoro::Task<> LogManager::init() {
    if (m_logger.isOpen()) co_return;  // one log file per process
    const QString dir = logsDir();
    if (!QDir().mkpath(dir)) throw std::runtime_error("cannot create " + dir.toStdString());
    if (!m_logger.open(dir + QStringLiteral("/client.log")))
        throw std::runtime_error("cannot open " + dir.toStdString() + "/client.log");
    co_return;
}
