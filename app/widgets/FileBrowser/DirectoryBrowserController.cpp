/*
 * Browses one directory at a time and fills an entry model from a background listing. goTo and
 * setSortOrder both lead to refresh, which raises a generation counter and starts list on a worker
 * thread. When a listing comes back, it is applied only if its generation is still the latest, so
 * older, slower listings are dropped. listed lets a caller wait for the listing in flight.
 */
#include "widgets/FileBrowser/DirectoryBrowserController.h"

#include "toolkit/Async.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

#include <stdexcept>

namespace {
// Carries the worker's outcome back to the GUI thread; failed marks a runtime_error from
// listDirectory, as distinct from an empty directory.
struct Listing {
    std::vector<DirectoryEntry> entries;
    bool failed = false;
};
}  // namespace

DirectoryBrowserController::DirectoryBrowserController(QObject* parent) : QObject(parent) {}

QString DirectoryBrowserController::name() const {
    // Takes the text after the last slash: /home/user/Downloads gives Downloads, and the root path
    // / gives an empty name.
    return m_path.mid(m_path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool DirectoryBrowserController::isStorageRoot() const {
    return QDir(m_path).isRoot();
}

void DirectoryBrowserController::goTo(const QString& path) {
    const QString cleaned = QDir::cleanPath(path);
    // An unchanged path is listed again without a pathChanged signal, so goTo also serves as a
    // reload.
    if (cleaned != m_path) {
        m_path = cleaned;
        emit pathChanged();
    }
    refresh();
}

void DirectoryBrowserController::goToParent() {
    if (isStorageRoot()) return;
    goTo(QFileInfo(m_path).absolutePath());
}

void DirectoryBrowserController::setSortOrder(int order) {
    // Values outside the DirectorySort range from Name to Size are ignored.
    if (order < int(DirectorySort::Name) || order > int(DirectorySort::Size)) return;
    if (DirectorySort(order) == m_sort) return;
    m_sort = DirectorySort(order);
    emit sortOrderChanged();
    refresh();
}

void DirectoryBrowserController::refresh() {
    m_loading = true;
    emit stateChanged();
    Async::runDetached(list(m_path, m_sort, ++m_generation));
}

QCoro::Task<> DirectoryBrowserController::listed() {
    // Returns at once when nothing is loading; otherwise waits for the next listingLanded.
    if (!m_loading) co_return;
    auto landed = qCoro(this, &DirectoryBrowserController::listingLanded);
    co_await std::move(landed);
}

QCoro::Task<> DirectoryBrowserController::list(QString path, DirectorySort sort,
                                               quint64 generation) {
    QPointer<DirectoryBrowserController> self(this);
    // The lambda captures copies of path and sort, not this, so the worker thread never touches
    // the controller.
    QFuture<Listing> future = QtConcurrent::run([path, sort] {
        Listing result;
        try {
            result.entries = listDirectory(path, sort);
        } catch (const std::runtime_error&) {
            result.failed = true;
        }
        return result;
    });
    Listing listing = co_await future;
    // self is checked because the controller may be destroyed while the worker runs, and a newer
    // refresh makes this listing stale.
    if (!self || generation != self->m_generation) co_return;
    // Emptiness is judged before the filter, so a directory whose entries are all filtered out is
    // not reported as empty.
    self->m_empty = !listing.failed && listing.entries.empty();
    if (self->m_filter)
        std::erase_if(listing.entries, [&](const DirectoryEntry& e) { return !self->m_filter(e); });
    self->m_failed = listing.failed;
    self->m_loading = false;
    self->m_model.setEntries(std::move(listing.entries));
    emit self->stateChanged();
    emit self->listingLanded();
}
