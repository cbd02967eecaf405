#pragma once

#include <QString>

// Values that must never appear in a log line, a trace or a crash report (sign-in tokens,
// login keys, the engine's API token). redact() masks every registered value.
class Secrets {
public:
    static void add(const QString& secret);
    static QString redact(QString text);
};
