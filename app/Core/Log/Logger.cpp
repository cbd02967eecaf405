/*
 * Implements the log writer. A record becomes one line (level tag, local time with milliseconds,
 * message text) and passes through Secrets::redact. It is then written under the mutex, to the
 * open file or, until open() succeeds, to stderr. Each line is flushed at once.
 */
#include "Core/Log/Logger.h"

#include "common/utils/Secrets.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

// Reopening closes the previous file first, so a second call sends all later records to the new
// path.
bool Logger::open(const QString& path) {
    const QMutexLocker lock(&m_mutex);
    if (m_file.isOpen()) m_file.close();
    m_file.setFileName(path);
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Created owner-only; a file left readable by an earlier run is closed to others as well.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append, ownerOnly)) return false;
    m_file.setPermissions(ownerOnly);
    return true;
}

bool Logger::isOpen() const {
    const QMutexLocker lock(&m_mutex);
    return m_file.isOpen();
}

// Fatal falls out of the switch to the final return, as does any value outside the enumeration.
static QLatin1String tag(Logger::Level level) {
    switch (level) {
        case Logger::Level::Trace:
            return QLatin1String("[T]");
        case Logger::Level::Debug:
            return QLatin1String("[D]");
        case Logger::Level::Info:
            return QLatin1String("[I]");
        case Logger::Level::Warning:
            return QLatin1String("[W]");
        case Logger::Level::Error:
            return QLatin1String("[E]");
        case Logger::Level::Fatal:
            break;
    }
    return QLatin1String("[FATAL]");
}

// A QVariantMap becomes {"a":1} and a QVariantList [1,2]. Strings, numbers and other values go
// through QVariant::toString.
QString Logger::messageText(const QVariant& message) {
    // Maps and other collections are written as JSON on the same line.
    const auto json = QJsonValue::fromVariant(message);
    if (json.isObject())
        return QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
    if (json.isArray())
        return QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
    return message.toString();
}

QString Logger::format(Level level, const QDateTime& time, const QVariant& message) {
    return tag(level) + QStringLiteral(" TIME: ") + time.toLocalTime().toString(Qt::ISODateWithMs) +
           u' ' + messageText(message);
}

// Formatting and redaction run before the lock is taken, so concurrent callers wait only for the
// write. The flush after each line keeps the file complete up to the last record if the process
// dies.
void Logger::log(Level level, const QVariant& message) {
    const QByteArray line =
        Secrets::redact(format(level, QDateTime::currentDateTime(), message)).toUtf8() + '\n';
    const QMutexLocker lock(&m_mutex);
    if (!m_file.isOpen()) {
        fputs(line.constData(), stderr);
        return;
    }
    m_file.write(line);
    m_file.flush();
}
