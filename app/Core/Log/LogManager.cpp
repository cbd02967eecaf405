#include "Core/Log/LogManager.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

LogManager& LogManager::instance() {
    static LogManager* manager = new LogManager;
    return *manager;
}

QCoro::Task<> LogManager::init(QString dir) {
    if (m_logger.isOpen()) co_return;  // one log file per process
    if (!QDir().mkpath(dir)) throw std::runtime_error("cannot create " + dir.toStdString());
    // The log holds service replies and file paths: only the user may read it, as the
    // preferences and databases.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!m_logger.open(dir + QStringLiteral("/client.log")))
        throw std::runtime_error("cannot open " + dir.toStdString() + "/client.log");
    co_return;
}
