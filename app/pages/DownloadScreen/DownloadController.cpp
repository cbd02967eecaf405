/*
 * Backs the downloads page. It holds four filter chips plus one counting filter over the download
 * manager's shared task model, and it adds tasks from a typed link or a torrent file. It also
 * pauses or continues tasks in bulk and drives the resolve dialog that picks files and a folder
 * for a resolved task. The constructor builds the filters and onInit attaches them and connects
 * the manager and item-controller signals. Actions started from QML run as detached coroutines
 * that hold the controller through a QPointer, and they emit their result signals only while the
 * page still exists.
 */
#include "pages/DownloadScreen/DownloadController.h"

#include "Core/Download/DownloadManager.h"
#include "Core/Download/DownloadTask/DownloadTask.h"
#include "Core/Download/DownloadTask/InfoHash.h"
#include "Core/Download/Torrent/MyTorrent.h"
#include "Core/Locale/Messages.h"
#include "Core/Log/LogAreas.h"
#include "pages/ProfileScreen/ProfileController.h"
#include "toolkit/Async.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Locator.h"
#include "toolkit/Notifier.h"
#include "widgets/Download/DownloadItemController.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

namespace {
QString resolveDialogPage() {
    return QStringLiteral("pages/DownloadScreen/ResolveDialog.qml");
}
QString controllerKey() {
    return QStringLiteral("controller");
}
}  // namespace

DownloadController::DownloadController(const QVariant& argument)
    // A missing argument reads "null", which matches no task.
    : m_highlightKey(argument.isValid() ? argument.toString() : QStringLiteral("null")) {
    using S = DownloadStatus;
    // Chips 0 and 3 filter the same status with a different flag. The chip's position is the index
    // QML passes to chip() and OnToggleChanged().
    m_chips[0] = new DownloadFilterModel({S::InRecycleBin}, true, this);
    m_chips[1] =
        new DownloadFilterModel({S::FetchingMetadata, S::Downloading, S::Paused}, false, this);
    m_chips[2] = new DownloadFilterModel({S::Completed}, false, this);
    m_chips[3] = new DownloadFilterModel({S::InRecycleBin}, false, this);
    // Holds the tasks toggleAll would continue. Its countChanged is passed on as
    // canContinueAllChanged because canContinueAll reads nothing else.
    m_continuable = new DownloadFilterModel({S::Paused, S::FetchMetadataFailed}, false, this);
    connect(m_continuable, &DownloadFilterModel::countChanged, this,
            &DownloadController::canContinueAllChanged);
}

void DownloadController::onInit() {
    DownloadManager& manager = DownloadManager::instance();
    m_downloadDir = manager.downloadDir();
    // The chips follow the manager's list by themselves; they go with this
    // controller, so a closed page is never told about a store.
    for (DownloadFilterModel* chip : m_chips) chip->setSourceModel(manager.taskModel());
    m_continuable->setSourceModel(manager.taskModel());
    connect(&manager, &DownloadManager::downloaderConfigChanged, this, [this] {
        // The folder is refilled only while it is empty and was not picked, so a folder the user
        // typed is never overwritten by a config change.
        if (!m_pickedDir && m_downloadDir.isEmpty()) {
            m_downloadDir = DownloadManager::instance().downloadDir();
            emit downloadDirChanged();
        }
    });
    // Only the newest downloads page answers, as the one on top when it is shown.
    const auto newest = [this] { return Locator::instance().find<DownloadController>() == this; };
    // The item controller is one shared instance. With this as the connection's context, the
    // connection ends when this controller is destroyed.
    connect(&DownloadItemController::instance(), &DownloadItemController::resolveDialogRequested,
            this, [this, newest](QObject* task) {
                if (newest()) openResolveDialog(task);
            });
}

bool DownloadController::onBackRequested() {
    ProfileController::backToSearchOrPop();
    return true;
}

DownloadFilterModel* DownloadController::chip(int index) const {
    if (index < 0 || index >= chipCount) return nullptr;
    return m_chips[static_cast<size_t>(index)];
}

void DownloadController::OnToggleChanged(int index) {
    // Out-of-range and unchanged indexes return early, so toggleIndexChanged fires only on a real
    // switch.
    if (index < 0 || index >= chipCount || index == m_toggleIndex) return;
    m_toggleIndex = index;
    emit toggleIndexChanged();
}

void DownloadController::setHighlightKey(const QString& key) {
    // The signal fires even when the key is unchanged, so a repeated request highlights again.
    m_highlightKey = key;
    emit highlightRequested();
}

// Two texts match when they are equal, or when InfoHash::of finds the same non-empty hash in both.
// An empty task key matches nothing.
bool DownloadController::matchesHighlight(const QString& text, const QString& taskKey) {
    if (taskKey.isEmpty()) return false;
    if (text == taskKey) return true;
    const QString hash = InfoHash::of(text);
    return !hash.isEmpty() && hash == InfoHash::of(taskKey);
}

bool DownloadController::matchesHighlight(QObject* task) const {
    const auto* t = qobject_cast<DownloadTask*>(task);
    // Anything that is not a DownloadTask, null included, is never highlighted.
    return t && matchesHighlight(m_highlightKey, t->taskKey());
}

void DownloadController::setLinkErrorHidden(bool hidden) {
    if (m_linkErrorHidden == hidden) return;
    m_linkErrorHidden = hidden;
    emit linkErrorHiddenChanged();
}

void DownloadController::openLinkDialog() {
    // Opening the dialog clears the error left by an earlier refused link.
    setLinkErrorHidden(true);
}

void DownloadController::submitLink(const QString& text) {
    // The coroutine lambda captures nothing and takes its arguments by value, so the pointer and
    // the text live in the coroutine frame after submitLink returns. linkAccepted fires only for
    // an accepted link while the page exists.
    Async::runDetached([](QPointer<DownloadController> self, QString link) -> QCoro::Task<> {
        const bool added = co_await self->addLink(std::move(link));
        if (self && added) emit self->linkAccepted();
    }(this, text));
}

QCoro::Task<bool> DownloadController::addLink(QString text) {
    QPointer<DownloadController> self(this);
    const QString link = text.trimmed();
    DownloadManager& manager = DownloadManager::instance();
    // A web address stays one even when its path holds 40 hex digits.
    if (link.startsWith(QLatin1String("http://")) || link.startsWith(QLatin1String("https://"))) {
        // The trimmed address is passed unchanged as both arguments.
        auto adding = manager.downloadWithURL(link, link);
        co_await std::move(adding);
        co_return true;
    }
    // Any other text counts only through its first run of hex digits. The magnet is rebuilt by
    // InfoHash::magnetOf from that hash alone.
    if (const QString hash = InfoHash::firstHexRun(link); !hash.isEmpty()) {
        const QString magnet = InfoHash::magnetOf(hash);
        auto adding = manager.downloadWithMagnet(magnet, hash, Source::Other);
        co_await std::move(adding);
        co_return true;
    }
    // When no hash is found, the page shows its link error and the caller gets false, so
    // linkAccepted is not emitted.
    qCDebug(lcDownloads) << "输入的磁链不包含有效的infohash";
    if (self) self->setLinkErrorHidden(false);
    co_return false;
}

void DownloadController::selectTorrentFiles(const QUrl& file) {
    qCDebug(lcDownloads) << "torrent picker:" << file;
    // An empty URL means the picker was closed without a choice.
    if (file.isEmpty()) {
        qCDebug(lcDownloads).noquote() << Messages::translate("用户取消选择");
        return;
    }
    Async::runDetached(addTorrentFile(file.toLocalFile()));
}

QCoro::Task<bool> DownloadController::addTorrentFile(QString path) {
    std::optional<MyTorrent> torrent;
    // A parse failure thrown as std::runtime_error is logged and leaves torrent empty. The check
    // below turns that into the invalid-torrent notice.
    try {
        auto parsing = MyTorrent::parse(path);
        torrent = co_await std::move(parsing);
    } catch (const std::runtime_error& e) {
        qCDebug(lcDownloads) << "torrent file" << path << "refused:" << e.what();
    }
    if (!torrent) {
        Notifier::instance().show(Messages::translate("提示"),
                                  Messages::translate("无效的种子文件"));
        co_return false;
    }
    auto adding = DownloadManager::instance().downloadWithTorrent(std::move(*torrent));
    co_await std::move(adding);
    co_return true;
}

bool DownloadController::canContinueAll() const {
    return m_continuable->count() > 0;
}

// One button does both jobs. While any task is paused or failed to fetch metadata, those tasks are
// continued; otherwise pauseAllTasks is called.
void DownloadController::toggleAll() {
    DownloadManager& manager = DownloadManager::instance();
    if (canContinueAll())
        Async::runDetached(manager.continueAllTasks(
            {DownloadStatus::Paused, DownloadStatus::FetchMetadataFailed}));
    else
        Async::runDetached(manager.pauseAllTasks());
}

api::OptsExtraHttp DownloadController::parseReqOptsExtra() {
    return api::OptsExtraHttp{};
}

void DownloadController::openResolveDialog(QObject* task) {
    if (auto* t = qobject_cast<DownloadTask*>(task)) Async::runDetached(showResolveDialog(t));
}

QCoro::Task<> DownloadController::showResolveDialog(DownloadTask* task) {
    if (!task || !task->resolveResult()) co_return;
    // The task, name and file tree are set before the dialog opens, because the dialog reads them
    // through the controller passed under the "controller" key.
    m_resolveTask = task;
    const api::ResolveResult& resolve = *task->resolveResult();
    m_taskName = resolve.res.name;
    m_fileTree.setFiles(resolve.res.files);
    emit resolveChanged();
    QVariantMap properties;
    properties.insert(controllerKey(), QVariant::fromValue(static_cast<QObject*>(this)));
    const QString page = resolveDialogPage();
    auto dialog = Dialogs::instance().open(page, properties);
    co_await std::move(dialog);
}

QString DownloadController::downloadDirError() const {
    // A blank or whitespace-only folder gives the message; any other text gives an empty string,
    // meaning no error.
    return m_downloadDir.trimmed().isEmpty() ? Messages::translate("下载目录不能为空") : QString();
}

void DownloadController::setDownloadDirText(const QString& text) {
    // Typing changes only the text: it neither marks the folder as picked nor writes the engine
    // config.
    if (text == m_downloadDir) return;
    m_downloadDir = text;
    emit downloadDirChanged();
}

void DownloadController::pickDownloadDir(const QUrl& folder) {
    if (folder.isEmpty()) return;
    m_downloadDir = folder.toLocalFile();
    // A picked folder goes into the engine config at once and is saved after the next created
    // download.
    m_pickedDir = true;
    DownloadManager& manager = DownloadManager::instance();
    api::DownloaderConfig config = manager.downloaderConfig();
    config.downloadDir = m_downloadDir;
    manager.setDownloaderConfig(config);
    emit downloadDirChanged();
}

void DownloadController::setResolveBusy(bool busy) {
    if (m_resolveBusy == busy) return;
    m_resolveBusy = busy;
    emit resolveChanged();
}

void DownloadController::startResolvedDownload() {
    Async::runDetached([](QPointer<DownloadController> self) -> QCoro::Task<> {
        const bool created = co_await self->createResolvedDownload();
        // resolveFinished fires only when the download was created and the page still exists.
        if (self && created) emit self->resolveFinished();
    }(this));
}

QCoro::Task<bool> DownloadController::createResolvedDownload() {
    // A second tap while the first is under way creates nothing.
    if (m_resolveBusy) co_return false;
    QPointer<DownloadController> self(this);
    // The busy flag goes up before anything else, and every early return lowers it again.
    setResolveBusy(true);
    const QList<qint64> selected = m_fileTree.selectedFileIds();
    // Example: " /data/dl/ " trims to "/data/dl/" and cleans to "/data/dl". The emptiness check
    // below uses the trimmed text.
    const QString folder = QDir::cleanPath(m_downloadDir.trimmed());
    if (selected.isEmpty() || m_downloadDir.trimmed().isEmpty()) {
        setResolveBusy(false);
        co_return false;
    }
    // A folder typed by hand is used as it is or refused, never half-used.
    if (!QDir::isAbsolutePath(folder) ||
        (QFileInfo::exists(folder) && !QFileInfo(folder).isDir())) {
        // Reached for a relative path such as "dl" or for a path naming an existing file. An
        // absolute path that does not exist yet is not refused.
        Notifier::instance().show(Messages::translate("提示"), Messages::translate("下载目录无效"));
        setResolveBusy(false);
        co_return false;
    }
    auto creating = DownloadManager::instance().createDownload(m_resolveTask, selected, m_taskName,
                                                               folder, parseReqOptsExtra());
    // The page may close during the wait, so members after it are reached only through self.
    const bool created = co_await std::move(creating);
    // A folder picked with the folder button becomes the engine's download folder.
    if (created && self && self->m_pickedDir)
        Async::runDetached(DownloadManager::instance().saveConfig());
    // Busy is lowered only if the page still exists; created is returned either way.
    if (self) self->setResolveBusy(false);
    co_return created;
}
