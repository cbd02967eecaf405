#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QQmlEngine;

// The crash-report client. Every report is written to the log; when a DSN is configured
// ("https://<public key>@<host>/<project>") it is also posted to that host. Registered
// secrets are masked before a report leaves the process.
class CrashReporter {
public:
    static CrashReporter& instance();

    // Installs the hooks (detached tasks, Qt fatal messages, std::terminate, fatal signals).
    void init(const QString& dsn);
    // Points the fatal-signal writer at the log file once the log is open.
    void attachLog();
    bool isEnabled() const { return m_endpoint.isValid(); }
    QUrl endpoint() const { return m_endpoint; }

    void captureException(const QString& what, const QString& stack = {});
    // Reports the engine's QML errors and warnings, each distinct text once.
    void watch(QQmlEngine* engine);

private:
    CrashReporter() = default;
    void post(const QString& what, const QString& stack);
    static void installSignalHandlers();

    QUrl m_endpoint;
    QString m_publicKey;
    QNetworkAccessManager* m_network = nullptr;
    QSet<QString> m_seenQmlErrors;
};
