#include "Core/Download/LibDlengine/EngineLog.h"

#include "Core/Log/LogManager.h"

#include <dlengine/dlengine.h>

#include <QString>

void EngineLog::write(int32_t level, const char* text) {
    Logger::Level as = Logger::Level::Info;
    if (level == DLENGINE_LOG_WARNING) as = Logger::Level::Warning;
    if (level == DLENGINE_LOG_ERROR) as = Logger::Level::Error;
    // The logger holds its own lock: lines from several engine threads stay whole.
    LogManager::logger().log(as, QStringLiteral("engine: ") + QString::fromUtf8(text));
}
