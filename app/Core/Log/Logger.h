#pragma once

#include <QFile>
#include <QMutex>
#include <QString>
#include <QVariant>

// Appends one line per record to a UTF-8 file: "[I] TIME: <local ISO-8601> <message>".
class Logger {
public:
    enum class Level { Trace, Debug, Info, Warning, Error, Fatal };

    // Opens the file for appending; returns false when it cannot be opened.
    bool open(const QString& path);
    bool isOpen() const;
    QString path() const { return m_file.fileName(); }
    int handle() const { return m_file.handle(); }

    void log(Level level, const QVariant& message);
    void t(const QVariant& message) { log(Level::Trace, message); }
    void d(const QVariant& message) { log(Level::Debug, message); }
    void i(const QVariant& message) { log(Level::Info, message); }
    void w(const QVariant& message) { log(Level::Warning, message); }
    void e(const QVariant& message) { log(Level::Error, message); }
    void fatal(const QVariant& message) { log(Level::Fatal, message); }

    // The line a record becomes, without the line break.
    static QString format(Level level, const QDateTime& time, const QVariant& message);
    static QString messageText(const QVariant& message);

private:
    // The crash and fatal-message hooks log from any thread.
    mutable QMutex m_mutex;
    QFile m_file;
};
