/*
 * Drives a file browser page rooted at the folder given as the route argument, on top of a
 * DirectoryBrowserController that lists entries and tracks the selection. Navigation keeps the
 * user at or below that root: back and up go to the parent while inside it, and otherwise leave
 * the page with an empty result. Deletion skips paths that the Downloads callbacks report as busy,
 * removes the rest on a worker thread, then refreshes the listing and fires an event if anything
 * was removed.
 */
#include "pages/FileBrowserScreen/FileBrowserController.h"

#include "Core/Locale/Messages.h"
#include "common/Event/EventManager.h"
#include "common/Event/Events.h"
#include "common/utils/FileExplorer.h"
#include "toolkit/Async.h"
#include "toolkit/Notifier.h"
#include "toolkit/Router.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace {
// The engine's own files beside the downloads.
bool isEngineFile(const DirectoryEntry& entry) {
    // The constructor's filter hides these entries from the listing.
    return entry.path.endsWith(QLatin1String(".bt.state")) ||
           entry.path.endsWith(QLatin1String("dlengine.db"));
}

// One entry, never what a link points at and never a folder's contents.
bool removeEntry(const QString& path) {
    const QFileInfo info(path);
    // A link, even one to a folder, is removed as a file. rmdir removes only an empty folder, so a
    // folder with contents fails and is reported.
    if (info.isSymLink() || !info.isDir()) return QFile::remove(path);
    return QDir().rmdir(path);
}
}  // namespace

FileBrowserController::FileBrowserController(const QVariant& argument, Downloads downloads)
    : m_argument(argument), m_downloads(std::move(downloads)) {
    m_browser.setFilter([](const DirectoryEntry& entry) { return !isEngineFile(entry); });
    connect(&m_browser, &DirectoryBrowserController::pathChanged, this,
            &FileBrowserController::locationChanged);
    connect(m_browser.entries(), &DirectoryEntryModel::selectionChanged, this,
            &FileBrowserController::selectionChanged);
}

void FileBrowserController::onInit() {
    // Without an argument the root stays empty, and isInside returns false for an empty folder, so
    // back and up leave the page at once.
    if (!m_argument.isValid() || m_argument.isNull()) return;
    m_rootPath = QDir::cleanPath(m_argument.toString());
    m_browser.goTo(m_rootPath);
}

int FileBrowserController::selectedCount() const {
    return static_cast<int>(m_browser.entries()->selected().size());
}

bool FileBrowserController::isInside(const QString& path, const QString& folder) {
    if (folder.isEmpty()) return false;
    const QString p = QDir::cleanPath(path);
    const QString f = QDir::cleanPath(folder);
    // The root itself does not count as inside. The added '/' keeps "/data/dl2" from counting as
    // inside "/data/dl", and a folder that already ends in '/', such as "/", is used as it is.
    if (p == f) return false;
    return p.startsWith(f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/'));
}

bool FileBrowserController::isInChildDir() const {
    return isInside(m_browser.path(), m_rootPath);
}

bool FileBrowserController::isInDownloadRootDir() const {
    // An unset callback, or an empty folder, makes this false.
    const QString dir = m_downloads.downloadDir ? m_downloads.downloadDir() : QString();
    return !dir.isEmpty() && QDir::cleanPath(dir) == m_browser.path();
}

bool FileBrowserController::isValidFolderName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

void FileBrowserController::leave() {
    Router::instance().backWithResult({});
}

void FileBrowserController::setSelectionMode(bool on) {
    if (m_selectionMode == on) return;
    m_selectionMode = on;
    emit selectionModeChanged();
}

QStringList FileBrowserController::sortChoices() {
    return {QStringLiteral("Size"), QStringLiteral("Name"), QStringLiteral("Date"),
            QStringLiteral("type")};
}

void FileBrowserController::sortBy(int choice) {
    static constexpr DirectorySort orders[] = {DirectorySort::Size, DirectorySort::Name,
                                               DirectorySort::Date, DirectorySort::Type};
    // The index follows sortChoices(): 0 is size, 1 name, 2 date and 3 type. Any other value is
    // ignored.
    if (choice >= 0 && choice < int(std::size(orders))) m_browser.setSortOrder(int(orders[choice]));
}

void FileBrowserController::openRow(int row) {
    const DirectoryEntry* entry = m_browser.entries()->entry(row);
    if (!entry) return;
    if (entry->folder)
        m_browser.goTo(entry->path);
    else
        FileExplorer::openFile(entry->path);  // storage is always readable on this desktop
}

void FileBrowserController::pressAndHoldRow(int row) {
    // A long press on an existing row enters selection mode, but does not select that row.
    if (m_browser.entries()->entry(row)) setSelectionMode(true);
}

void FileBrowserController::setRowSelected(int row, bool selected) {
    if (const DirectoryEntry* entry = m_browser.entries()->entry(row))
        m_browser.entries()->setSelected(entry->path, selected);
}

void FileBrowserController::closeSelection() {
    setSelectionMode(false);
    m_browser.entries()->clearSelection();
}

void FileBrowserController::backArrow() {
    if (isInChildDir())
        m_browser.goToParent();
    else
        leave();
}

// Unlike back, up also leaves the page from the download folder, even when that folder lies below
// the page root.
void FileBrowserController::upArrow() {
    // The root is as high as the page goes.
    if (isInDownloadRootDir() || !isInChildDir())
        leave();
    else
        m_browser.goToParent();
}

bool FileBrowserController::onBackRequested() {
    // The press is always reported as handled. An open selection closes first, then the browser
    // climbs a folder, and only then does the page leave.
    handleBack();
    return true;
}

void FileBrowserController::handleBack() {
    if (m_selectionMode)
        closeSelection();
    else if (isInChildDir())
        m_browser.goToParent();
    else
        leave();
}

bool FileBrowserController::createFolder(const QString& name) {
    if (!isValidFolderName(name)) {
        Notifier::instance().show(Messages::translate(QStringLiteral("提示")),
                                  Messages::translate(QStringLiteral("文件夹名称无效")));
        return false;
    }
    const QString path = m_browser.path() + QLatin1Char('/') + name;
    // When the folder is made, the browser opens it.
    if (QDir().mkdir(path)) m_browser.goTo(path);
    return true;
}

void FileBrowserController::shareSelected() {
    QStringList paths = m_browser.entries()->selected().values();
    if (paths.isEmpty()) return;
    paths.sort();
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    // The clipboard takes ownership of the mime data. Because the paths are sorted, the text lists
    // them in order.
    auto* data = new QMimeData;
    data->setUrls(urls);
    data->setText(paths.join(QLatin1Char('\n')));
    QGuiApplication::clipboard()->setMimeData(data);
    Notifier::instance().show(Messages::translate(QStringLiteral("分享")),
                              Messages::translate(QStringLiteral("已复制到剪切板")));
}

bool FileBrowserController::isBusy(const QString& path) const {
    if (!m_downloads.busyPaths) return false;
    // A path is busy if it equals a running save path, lies inside one, or contains one. For
    // example, /dl/movies is refused while /dl/movies/a.mkv is being written.
    for (const QString& busy : m_downloads.busyPaths())
        if (QDir::cleanPath(busy) == QDir::cleanPath(path) || isInside(path, busy) ||
            isInside(busy, path))
            return true;
    return false;
}

void FileBrowserController::deleteSelected() {
    Async::runDetached(deleteSelectedEntries());
}

QCoro::Task<> FileBrowserController::deleteSelectedEntries() {
    // The QPointer shows whether the controller was destroyed during the await; after that point
    // only self is used.
    QPointer<FileBrowserController> self(this);
    QStringList paths = m_browser.entries()->selected().values();
    paths.sort();
    QStringList failed;
    QStringList candidates;
    // Busy paths are never attempted and go straight into the failed list.
    for (const QString& path : paths) (isBusy(path) ? failed : candidates) << path;
    // candidates is captured by value, so the worker thread reads its own copy of the list.
    QFuture<QStringList> removing = QtConcurrent::run([candidates] {
        QStringList notRemoved;
        for (const QString& path : candidates)
            if (!removeEntry(path)) notRemoved << path;
        return notRemoved;
    });
    const QStringList refused = co_await removing;
    failed += refused;
    if (!self) co_return;
    DirectoryEntryModel* model = self->m_browser.entries();
    bool anyDeleted = false;
    // Only removed paths are unselected; paths that failed stay selected.
    for (const QString& path : paths)
        if (!failed.contains(path)) {
            model->setSelected(path, false);
            anyDeleted = true;
        }
    self->m_browser.refresh();
    if (!failed.isEmpty()) {
        QStringList names;
        for (const QString& path : failed) names << QFileInfo(path).fileName();
        Notifier::instance().show(Messages::translate(QStringLiteral("删除")),
                                  Messages::translateWithArgs(QStringLiteral("以下文件未能删除:%s"),
                                                              {names.join(QStringLiteral(", "))}));
    }
    // The event fires once per call, however many entries were removed.
    if (anyDeleted) EventManager::instance().fire<DownloadTaskSaveDirDeletedEvent>();
}
