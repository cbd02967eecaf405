/*
 * Asks xdg-mime which desktop entry is the default handler for a URL's scheme. Unless that entry
 * looks like a web browser, it starts xdg-open on the URL, detached from this process. The result
 * pairs whether a non-browser handler exists with whether the launch started.
 */
#include "common/utils/AppLauncher.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroProcess>

#include <stdexcept>

namespace {
// The desktop entry registered for the URL's scheme, "" when none is.
QCoro::Task<QString> handlerFor(QString scheme) {
    const QString xdgMime = QStandardPaths::findExecutable(QString::fromLatin1("xdg-mime"));
    // Without xdg-mime or a scheme there is nothing to ask, and the empty answer later counts as
    // no handler.
    if (xdgMime.isEmpty() || scheme.isEmpty()) co_return QString();
    QProcess process;
    // Arguments go to the program as they are, never through a shell.
    const QStringList arguments{QString::fromLatin1("query"), QString::fromLatin1("default"),
                                QString::fromLatin1("x-scheme-handler/") + scheme};
    co_await qCoro(process).start(xdgMime, arguments);
    co_await qCoro(process).waitForFinished();
    // Trimming drops the trailing newline of the printed entry name; an empty output means no
    // handler is registered.
    co_return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool isBrowser(const QString& desktopEntry) {
    // These are case-insensitive substring matches, so an entry named "Firefox.desktop" matches
    // "firefox", and "chrom" covers every entry containing it.
    static const QStringList browsers{QStringLiteral("firefox"),   QStringLiteral("chrom"),
                                      QStringLiteral("browser"),   QStringLiteral("epiphany"),
                                      QStringLiteral("konqueror"), QStringLiteral("opera")};
    for (const auto& name : browsers)
        if (desktopEntry.contains(name, Qt::CaseInsensitive)) return true;
    return false;
}
}  // namespace

QCoro::Task<QList<bool>> AppLauncher::launchURL(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        throw std::invalid_argument("not a URI: " + url.errorString().toStdString());
    const QString handler = co_await handlerFor(url.scheme());
    // A browser handler counts as no handler at all: canOpen is false and nothing is launched.
    const bool canOpen = !handler.isEmpty() && !isBrowser(handler);
    bool opened = false;
    if (canOpen) {
        const QString xdgOpen = QStandardPaths::findExecutable(QString::fromLatin1("xdg-open"));
        // startDetached reports only that the process started, not that the handler accepted the
        // link.
        opened = !xdgOpen.isEmpty() &&
                 QProcess::startDetached(xdgOpen, {url.toString(QUrl::FullyEncoded)});
    }
    co_return QList<bool>{canOpen, opened};
}
