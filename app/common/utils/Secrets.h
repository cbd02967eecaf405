#pragma once

#include <QByteArray>
#include <QString>

// Values that must never appear in a log line, a trace or a crash report (sign-in tokens,
// login keys, the engine's API token). redact() masks every registered value.
class Secrets {
public:
    static void add(const QString& secret);
    static QString redact(QString text);
    // A JSON text with the values of credential fields ("token", "secret_32", the password
    // fields and "code") masked at any depth, then redact()ed; a text that is no JSON is only
    // redact()ed.
    static QString redactJson(const QByteArray& json);
};
