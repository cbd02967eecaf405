/*
 * Routes failed detached tasks, Qt fatal messages, std::terminate and QML errors into
 * captureException. That function masks secrets, logs, and posts when init found a usable DSN.
 * Fatal signals take a separate path that only writes a fixed line to a file descriptor and
 * re-raises. attachLog is repeated once the log file is open so that line lands there.
 */
#include "Core/Crash/CrashReporter.h"

#include "Core/Log/LogManager.h"
#include "common/utils/Secrets.h"
#include "toolkit/Async.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QSysInfo>

#include <unistd.h>
#include <csignal>
#include <exception>

namespace {
QtMessageHandler previousHandler = nullptr;

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Captured before the earlier handler runs, since that handler may end the process.
    if (type == QtFatalMsg) CrashReporter::instance().captureException(message);
    if (previousHandler) previousHandler(type, context, message);
}

void onTerminate() {
    QString what = QStringLiteral("std::terminate");
    // The exception in flight, if any, adds its what() text; an exception of any other kind adds
    // nothing.
    if (auto error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            what += QStringLiteral(": ") + QString::fromUtf8(e.what());
        } catch (...) {
        }
    }
    CrashReporter::instance().captureException(what);
    std::abort();
}

// Only async-signal-safe calls here: a fixed line to the log file, then the default action.
int fatalFd = -1;
void onFatalSignal(int signal) {
    // sizeof counts the closing NUL, hence the minus one at the write.
    static const char line[] = "[FATAL] TIME: - fatal signal, the process ends\n";
    if (fatalFd >= 0) {
        [[maybe_unused]] auto written = write(fatalFd, line, sizeof line - 1);
    }
    // Restoring the default and re-raising lets the system's usual ending for that signal happen.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
}  // namespace

CrashReporter& CrashReporter::instance() {
    static CrashReporter* reporter = new CrashReporter;
    return *reporter;
}

void CrashReporter::init(const QString& dsn) {
    // Example: the user name becomes the key, and path "/7" gives endpoint path "/api/7/reports"
    // on the same host without user info. An invalid or non-HTTP DSN leaves the endpoint invalid,
    // so reports are only logged.
    const QUrl url(dsn, QUrl::StrictMode);
    if (!dsn.isEmpty() && url.isValid() && !url.userName().isEmpty() &&
        (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))) {
        m_publicKey = url.userName();
        QUrl endpoint = url.adjusted(QUrl::RemoveUserInfo);
        endpoint.setPath(QStringLiteral("/api") + url.path() + QStringLiteral("/reports"));
        m_endpoint = endpoint;
    }
    // The hooks are installed whatever the DSN, since logging alone still needs them.
    Async::setUncaughtHandler([this](const QString& what) { captureException(what); });
    previousHandler = qInstallMessageHandler(messageHandler);
    std::set_terminate(onTerminate);
    installSignalHandlers();
}

void CrashReporter::attachLog() {
    // Before the log is open, the signal line goes to standard error.
    fatalFd = LogManager::logger().isOpen() ? LogManager::logger().handle() : STDERR_FILENO;
}

void CrashReporter::installSignalHandlers() {
    instance().attachLog();
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(signal, onFatalSignal);
}

void CrashReporter::captureException(const QString& what, const QString& stack) {
    // Both texts are masked before they reach the log or the network.
    const QString message = Secrets::redact(what);
    const QString trace = Secrets::redact(stack);
    LogManager::logger().e(trace.isEmpty() ? message : message + u'\n' + trace);
    if (isEnabled()) post(message, trace);
}

void CrashReporter::watch(QQmlEngine* engine) {
    QObject::connect(engine, &QQmlEngine::warnings, engine, [this](const QList<QQmlError>& errors) {
        for (const QQmlError& error : errors) {
            const QString text = error.toString();
            // Seen texts are kept for the whole run, so a repeated warning is reported once.
            if (m_seenQmlErrors.contains(text)) continue;
            m_seenQmlErrors.insert(text);
            captureException(QStringLiteral("QML: ") + text);
        }
    });
}

void CrashReporter::post(const QString& what, const QString& stack) {
    // Created on first use and parented to the application object.
    if (!m_network) m_network = new QNetworkAccessManager(QCoreApplication::instance());
    QNetworkRequest request(m_endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("X-Report-Key", m_publicKey.toUtf8());
    // Ten seconds, so a stalled host does not keep the request alive.
    request.setTransferTimeout(10000);
    const QJsonObject report{
        {QStringLiteral("message"), what},
        {QStringLiteral("stack"), stack},
        {QStringLiteral("release"), QCoreApplication::applicationVersion()},
        {QStringLiteral("os"), QSysInfo::prettyProductName()},
        {QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
    QNetworkReply* reply = m_network->post(request, QJsonDocument(report).toJson());
    // The reply's result is not read; the reply is only freed when done.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}
