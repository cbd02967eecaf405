/*
 * Shows paths in the desktop's file manager. Regular files are revealed with the freedesktop
 * FileManager1 ShowItems call over the session bus. Folders, and the parents of missing entries,
 * are opened with QDesktopServices. The D-Bus call is asynchronous; when it fails, the file's
 * folder is opened instead. openFile sends anything that could run down the reveal path rather
 * than launching it.
 */
#include "common/utils/FileExplorer.h"

#include "Core/Log/LogAreas.h"
#include "Core/Log/LogManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

namespace {
const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");

bool fileManagerOffered(const QDBusConnection& bus) {
    if (!bus.isConnected()) return false;
    QDBusConnectionInterface* names = bus.interface();
    if (!names) return false;
    // A service that is running, or one the bus can start on demand, both count; both queries
    // block on the bus daemon.
    return names->isServiceRegistered(fileManagerService).value() ||
           names->activatableServiceNames().value().contains(fileManagerService);
}
}  // namespace

void FileExplorer::openAndSelectFile(const QString& path) {
    qCDebug(lcApp).noquote() << "openAndSelectFile" << path;
    const QFileInfo entry(path);  // follows links
    if (entry.isFile()) {
        revealFile(entry.absoluteFilePath());
    } else if (entry.exists()) {
        // Anything that exists but is not a regular file is opened as a folder.
        openFolder(entry.absoluteFilePath());
    } else {
        // For a vanished entry, the parent is opened only if it is still a directory; otherwise
        // nothing happens and nothing is logged.
        const QString parent = entry.absolutePath();
        if (QFileInfo(parent).isDir()) openFolder(parent);
    }
}

// Failure is only logged, never reported to the caller.
void FileExplorer::openFolder(const QString& path) {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        LogManager::logger().e(QStringLiteral("cannot open folder ") + path);
}

void FileExplorer::revealFile(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no bus or no file manager service, the folder opens without the file being selected.
    if (!fileManagerOffered(bus)) {
        openFolder(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        fileManagerService, QStringLiteral("/org/freedesktop/FileManager1"), fileManagerService,
        QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id; the empty string passes no id.
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // The watcher has no parent and is freed by deleteLater in its own finished handler.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [folder](QDBusPendingCallWatcher* done) {
                         if (done->isError()) {
                             LogManager::logger().e(QStringLiteral("file manager refused: ") +
                                                    done->error().message());
                             openFolder(folder);
                         }
                         done->deleteLater();
                     });
}

bool FileExplorer::couldRun(const QString& path) {
    const QFileInfo entry(path);
    // An executable bit on a regular file is enough, whatever the file contains.
    if (entry.isFile() && entry.isExecutable()) return true;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(entry);
    // Scripts of every language inherit the executable type.
    for (const char* name :
         {"application/x-executable", "application/x-sharedlib", "application/x-desktop",
          "application/x-shellscript", "application/x-ms-dos-executable",
          "application/x-msdownload", "application/vnd.microsoft.portable-executable",
          "application/x-java-archive"})
        if (type.inherits(QString::fromLatin1(name))) return true;
    return false;
}

void FileExplorer::openFile(const QString& path) {
    // A runnable file is only revealed, never opened, so opening a download cannot start it.
    if (couldRun(path)) {
        openAndSelectFile(path);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        qCDebug(lcApp).noquote() << "no application opens" << path;
}
