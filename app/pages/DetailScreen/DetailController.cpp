/*
 * Runs one search result's detail page. It loads the record, then shows its rating, favourite
 * state, keywords and file list, and links it to a download task. m_pageLife is the page's
 * lifetime token. Each coroutine guards a QPointer to it and stops after an await once onClose has
 * reset it. onInit subscribes to task events and task-model signals. onReady then awaits getDetail
 * before looking up the task and resolving metadata, because both need the info hash that the
 * record supplies.
 */
#include "pages/DetailScreen/DetailController.h"

#include "Core/Authentication/SignedInUser.h"
#include "Core/Download/DownloadManager.h"
#include "Core/Download/DownloadTask/DownloadTask.h"
#include "Core/Download/DownloadTask/InfoHash.h"
#include "Core/Locale/Messages.h"
#include "Core/Log/LogAreas.h"
#include "common/Event/Events.h"
#include "common/entity/JsonFields.h"
#include "common/entity/JsonReadError.h"
#include "common/utils/ReplyError.h"
#include "common/utils/utils.h"
#include "pages/DetailScreen/DetailProvider.h"
#include "pages/DetailScreen/DetailRecord.h"
#include "pages/ProfileScreen/ProfileController.h"
#include "pages/SearchScreen/CopySearchScreen/CopySearchBinding.h"
#include "toolkit/Async.h"
#include "toolkit/Locator.h"
#include "toolkit/Router.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {
const QString downloadsRoute = QStringLiteral("/download");

// These statuses make up m_activeTaskCount.
const QList<DownloadStatus> activeStatuses{
    DownloadStatus::Downloading, DownloadStatus::FetchingMetadata,
    DownloadStatus::FetchMetadataSuccess, DownloadStatus::Paused};

// Example: 5,000,000,000 becomes 2147483647 and -3 becomes 0.
int clampedInt(qint64 value) {
    return static_cast<int>(std::clamp<qint64>(value, 0, std::numeric_limits<int>::max()));
}

// Translates the key with the count as its one argument.
QString unit(const char* key, qint64 count) {
    return Messages::translateWithArgs(QString::fromUtf8(key), {QString::number(count)});
}
}  // namespace

DetailController::DetailController(DetailProvider* provider, FileModel file)
    : m_provider(provider),
      m_file(std::move(file)),
      m_pageLife(std::make_unique<QObject>()),
      m_lastDownloadedAt(QDate(1970, 1, 1), QTime(0, 0)),
      m_fileListStatus(Messages::translate(QStringLiteral("获取中"))) {}

DetailController::~DetailController() = default;

void DetailController::onInit() {
    // The settings of the page's binding start with the page.
    Locator::instance().find<ProfileController>();
    // The subscription is tied to m_pageLife and is also cancelled in onClose.
    m_taskSubscription = EventManager::instance().on<DownloadTaskChangeEvent>(
        m_pageLife.get(), [this] { getDownloadTask(); });
    // The empty entry stays last as the list's add entry. Keywords are always put before it.
    m_keywords.append(QString());
    DownloadTaskListModel* tasks = DownloadManager::instance().taskModel();
    const auto recount = [this] { countActiveTasks(); };
    // Every connection uses m_pageLife as context, so resetting it in onClose disconnects them
    // all.
    connect(tasks, &QAbstractItemModel::rowsInserted, m_pageLife.get(), recount);
    connect(tasks, &QAbstractItemModel::rowsRemoved, m_pageLife.get(), recount);
    connect(tasks, &QAbstractItemModel::modelReset, m_pageLife.get(), recount);
    // Progress changes every second; only a change of state can change the count.
    connect(tasks, &QAbstractItemModel::dataChanged, m_pageLife.get(),
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                // An empty role list means any role may have changed.
                if (roles.isEmpty() || roles.contains(DownloadTaskListModel::StatusRole))
                    countActiveTasks();
            });
    countActiveTasks();
}

void DetailController::onReady() {
    Async::runDetached(ready());
}

QCoro::Task<> DetailController::ready() {
    QPointer<QObject> open(m_pageLife.get());
    co_await getDetail();
    // After a close, no task lookup and no resolve start.
    if (!open) co_return;
    getDownloadTask();
    Async::runDetached(tryGetMetaData());
}

void DetailController::onClose() {
    m_taskSubscription.cancel();
    // Every wait of the page checks this object, and the engine gives up its resolve with it.
    m_pageLife.reset();
}

QCoro::Task<> DetailController::getDetail() {
    // The favourite state comes from the signed-in profile before the request, so it shows even if
    // the request fails.
    setFavourite(SignedInUser::profile().favoriteList.contains(m_file.detailid));
    if (!m_provider) co_return;
    QPointer<QObject> open(m_pageLife.get());
    setLoading(true);
    auto request = m_provider->getDetail(m_file.detailid, m_file.ext);
    const Reply reply = co_await std::move(request);
    // After a close the controller is left untouched, and the loading flag with it.
    if (!open) co_return;
    setLoading(false);
    ReplyError::notifyUnanswered(reply);
    // Non-200 replies stop here. The loading flag is already cleared.
    if (reply.status != 200) co_return;
    try {
        apply(DetailRecord::fromJson(reply.object().value_or(QJsonObject{})));
    } catch (const JsonReadError& e) {
        // Nothing of a reply that does not read is shown.
        qCDebug(lcSearch) << "detail: malformed reply:" << e.what();
        ReplyError(reply, e.what()).notify();
    }
}

void DetailController::apply(const DetailRecord& record) {
    m_infoHash = record.infoHash;
    m_fileName = record.fileName;
    m_totalSize = record.totalSize;
    m_averageRating = record.averageRating;
    // The text stays empty when the record has no time or when timeDifference gives an empty
    // string.
    m_lastDownloadedText.clear();
    if (record.lastDownloadedAt) {
        m_lastDownloadedAt = *record.lastDownloadedAt;
        const QString since = timeDifference(m_lastDownloadedAt);
        if (!since.isEmpty())
            m_lastDownloadedText =
                Messages::translateWithArgs(QStringLiteral("%s前有人下载"), {since});
    }
    m_downloadCount = clampedInt(record.downloadCount);
    m_numRatings = clampedInt(record.numRatings);
    m_myRating = clampedInt(record.myRating);
    m_favouritedCount = clampedInt(record.favouritedCount);
    emit detailChanged();
    emit favouriteChanged();
    emit downloadStateChanged();
    // Resets the rating picker to the rating just read, clamped to 0…5.
    setSelectedRating(m_myRating);

    QStringList keywords;
    for (const QString& keyword : record.keywords)
        if (!keyword.isEmpty()) keywords.append(keyword);
    // Empty keywords are dropped. With none left the list and its signal stay as they are.
    if (keywords.isEmpty()) return;
    m_keywords = keywords + m_keywords;
    emit keywordsChanged();
}

QString DetailController::timeDifference(const QDateTime& then, const QDateTime& now) {
    // A time in the future counts as 0 seconds.
    const qint64 seconds = std::max<qint64>(0, then.secsTo(now));
    const qint64 minutes = seconds / 60;
    const qint64 hours = minutes / 60;
    const qint64 days = hours / 24;
    if (minutes < 60) return unit("%s分钟", minutes);
    if (hours < 24) return unit("%s小时", hours);
    if (days < 30) return unit("%s天", days);
    // Months are 30-day blocks and years are 365-day blocks. Example: 45 days gives 1 month, 400
    // days gives 1 year. From 3650 days on, the result is empty.
    if (days < 365) return unit("%s月", days / 30);
    const qint64 years = days / 365;
    if (years < 10) return unit("%s年", years);
    return {};
}

QString DetailController::getScoreDesc(double average) {
    const char* word = "糟糕";
    // Thresholds are 4, 3.5, 3 and 2. Example: 3.7 takes the second word and 1.9 the last.
    if (average >= 4)
        word = "超赞";
    else if (average >= 3.5)
        word = "赞";
    else if (average >= 3)
        word = "一般";
    else if (average >= 2)
        word = "差劲";
    return Messages::translate(QString::fromUtf8(word));
}

QString DetailController::ratingText(double average) {
    // Whole numbers get ".0" so the value always reads as a rating. Example: 4 becomes "4.0", 3.75
    // stays "3.75". Infinite, NaN and exponent forms stay as they are.
    QString text = QString::number(average, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(average) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

QString DetailController::ratingSummary() const {
    // With no ratings the summary is a single space, not an empty string.
    if (m_numRatings < 1) return QStringLiteral(" ");
    // Example: an average of 4 with 12 ratings gives "<word> (4.0, 12)".
    return getScoreDesc(m_averageRating) + QStringLiteral(" (") + ratingText(m_averageRating) +
           QStringLiteral(", ") + QString::number(m_numRatings) + u')';
}

QString DetailController::totalSizeText() const {
    return Utils::GetSizeStr(m_totalSize);
}

void DetailController::getDownloadTask() {
    // Called on every task-change event, so the page follows a task being created or removed
    // elsewhere.
    setDownloadTask(DownloadManager::instance().getDownloadTaskByMag(magnetLink()));
}

QCoro::Task<> DetailController::tryGetMetaData() {
    // Only one resolve loop runs at a time.
    if (m_resolving) co_return;
    QPointer<QObject> open(m_pageLife.get());
    while (open && !m_filesKnown && !m_infoHash.isEmpty()) {
        // With an engine record the loop ends whether or not the record has its resource yet.
        if (m_downloadTask && m_downloadTask->engineTask()) {
            // The task's engine record knows the files already: no resolve.
            if (const auto& resource = m_downloadTask->engineTask()->meta.res)
                takeResource(*resource);
            co_return;
        }
        m_resolving = true;
        // The page's lifetime object goes along as the engine's context, so closing the page ends
        // the resolve.
        auto resolving = DownloadManager::instance().resolveResult(magnetLink(), open.data());
        const std::optional<api::ResolveResult> result = co_await std::move(resolving);
        if (!open) co_return;
        m_resolving = false;
        if (result) {
            takeResource(result->res);
            co_return;
        }
        // m_resolveAttempts is a member. Attempts add up across calls, and the loop retries until
        // the total reaches maxResolveAttempts.
        if (++m_resolveAttempts >= maxResolveAttempts) co_return;
    }
}

void DetailController::takeResource(const api::Resource& resource) {
    // The first resource wins and later ones are ignored.
    if (m_filesKnown) return;
    m_filesKnown = true;
    m_resource = resource;
    m_files.append(resource.files);
    m_fileListStatus.clear();
    emit fileListStatusChanged();
}

QCoro::Task<> DetailController::rateFile(int rating) {
    // Rating 0 means none chosen. Re-sending the current rating is skipped.
    if (rating == m_myRating || rating == 0 || !m_provider) co_return;
    QPointer<QObject> open(m_pageLife.get());
    auto request = m_provider->rateFile(m_file.detailid, rating);
    const Reply reply = co_await std::move(request);
    if (!open) co_return;
    ReplyError::notifyUnanswered(reply);
    if (reply.status != 200) co_return;
    const QJsonObject body = reply.object().value_or(QJsonObject{});
    try {
        const QJsonValue average = body.value(QLatin1String("average_rating"));
        if (!average.isDouble()) throw JsonReadError("average_rating: expected a number");
        // Both fields are read before anything is assigned, so a malformed reply changes nothing.
        const qint64 count = JsonFields::requiredInteger(body, "num_ratings");
        m_averageRating = average.toDouble();
        m_numRatings = clampedInt(count);
    } catch (const JsonReadError& e) {
        qCDebug(lcSearch) << "rating: malformed reply:" << e.what();
        co_return;
    }
    // The user's own rating is stored only after the service accepted it.
    m_myRating = rating;
    emit detailChanged();
    setSelectedRating(rating);
}

QCoro::Task<> DetailController::addOrRemoveFavourite(qint64 detailId) {
    // The busy flag blocks a second press until the reply arrives.
    if (m_favouriteBusy || !m_provider) co_return;
    QPointer<QObject> open(m_pageLife.get());
    m_favouriteBusy = true;
    emit favouriteChanged();
    auto request = m_provider->addOrRemoveFavorite(detailId);
    const Reply reply = co_await std::move(request);
    if (!open) co_return;
    m_favouriteBusy = false;
    emit favouriteChanged();
    ReplyError::notifyUnanswered(reply);
    const QJsonObject body = reply.object().value_or(QJsonObject{});
    bool inFavour = false;
    qint64 count = 0;
    try {
        // The status is not checked here. A body without "isInFavor" changes nothing.
        if (!body.contains(QLatin1String("isInFavor"))) co_return;
        inFavour = JsonFields::requiredBoolean(body, "isInFavor");
        // A missing count is read as 0.
        count = JsonFields::integer(body, "favourited_count", 0);
    } catch (const JsonReadError& e) {
        qCDebug(lcSearch) << "favourite: malformed reply:" << e.what();
        co_return;
    }
    m_favouritedCount = clampedInt(count);
    // This is the profile's list that getDetail reads the initial state from, so other detail
    // pages see the change.
    QList<qint64>& favourites = SignedInUser::profile().favoriteList;
    // Held once: a repeated "in favour" must not add the id again.
    if (inFavour && !favourites.contains(detailId))
        favourites.append(detailId);
    else if (!inFavour)
        favourites.removeOne(detailId);
    m_isFavourite = inFavour;
    emit favouriteChanged();
}

QCoro::Task<bool> DetailController::keywordCall(QCoro::Task<Reply> request) {
    QPointer<QObject> open(m_pageLife.get());
    const Reply reply = co_await std::move(request);
    // Returns true only for a 200 reply with the page still open.
    if (!open) co_return false;
    ReplyError::notifyUnanswered(reply);
    co_return reply.status == 200;
}

QCoro::Task<> DetailController::addNewKeyword(QString keyword) {
    if (!m_provider) co_return;
    auto call = keywordCall(m_provider->addNewKeyword(m_file.detailid, keyword));
    if (!co_await std::move(call)) co_return;
    // New keywords go first, ahead of the add entry.
    m_keywords.prepend(keyword);
    emit keywordsChanged();
}

QCoro::Task<> DetailController::removeKeyword(QString keyword) {
    if (!m_provider) co_return;
    auto call = keywordCall(m_provider->removeKeyword(m_file.detailid, keyword));
    if (!co_await std::move(call)) co_return;
    // The add entry at the end is never a keyword.
    const qsizetype at = m_keywords.indexOf(keyword);
    // Only the first match is removed.
    if (at < 0 || at == m_keywords.size() - 1) co_return;
    m_keywords.removeAt(at);
    emit keywordsChanged();
}

QCoro::Task<> DetailController::download() {
    if (m_downloadTask) {
        // With a task, the downloads page is opened on that task's info hash.
        Router::instance().push(downloadsRoute, m_infoHash);
        co_return;
    }
    // One creation at a time: a press while it is on its way does nothing.
    if (m_infoHash.isEmpty() || m_downloadBusy) co_return;
    QPointer<QObject> open(m_pageLife.get());
    m_downloadBusy = true;
    DownloadTask* task = nullptr;
    try {
        auto creating = DownloadManager::instance().downloadWithMagnet(magnetLink(), m_fileName,
                                                                       Source::Tarvio);
        task = co_await std::move(creating);
    } catch (const std::exception& e) {
        // A failed start is only logged. task stays null and the busy flag is cleared below.
        qCDebug(lcSearch) << "detail: the download did not start:" << e.what();
    }
    if (!open) co_return;
    m_downloadBusy = false;
    if (task) setDownloadTask(task);
}

void DetailController::onKeywordPressed(const QString& keyword) {
    CopySearchBinding::open(keyword);
}

void DetailController::copyMagnet(const QString& hash) {
    const QString link = InfoHash::magnetOf(hash);
    // When magnetOf gives an empty link the clipboard is left unchanged.
    if (link.isEmpty()) return;
    QGuiApplication::clipboard()->setText(link);
}

QString DetailController::magnetLink() const {
    return InfoHash::magnetOf(m_infoHash);
}

void DetailController::onDownloadPressed() {
    Async::runDetached(download());
}

void DetailController::openDownloads() {
    Router::instance().push(downloadsRoute);
}

void DetailController::onFavouritePressed() {
    Async::runDetached(addOrRemoveFavourite(m_file.detailid));
}

void DetailController::openRating() {
    setSelectedRating(m_myRating);
}

void DetailController::confirmRating() {
    Async::runDetached(rateFile(m_selectedRating));
}

void DetailController::addKeyword(const QString& keyword) {
    if (keyword.isEmpty()) return;
    Async::runDetached(addNewKeyword(keyword));
}

void DetailController::confirmRemoveKeyword(const QString& keyword) {
    Async::runDetached(removeKeyword(keyword));
}

void DetailController::setSelectedRating(int rating) {
    // Example: 7 becomes 5 and -1 becomes 0.
    rating = std::clamp(rating, 0, 5);
    if (m_selectedRating == rating) return;
    m_selectedRating = rating;
    emit selectedRatingChanged();
}

DetailController::DownloadState DetailController::downloadState() const {
    if (m_downloadTask) return DownloadState::HasTask;
    // Three states: a task exists, no hash is known yet, or ready to download.
    return m_infoHash.isEmpty() ? DownloadState::NoHash : DownloadState::Ready;
}

void DetailController::setDownloadTask(DownloadTask* task) {
    if (m_downloadTask == task) return;
    m_downloadTask = task;
    // Both signals go out because the state derives from the task.
    emit downloadTaskChanged();
    emit downloadStateChanged();
}

void DetailController::setLoading(bool loading) {
    if (m_isLoading == loading) return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void DetailController::setFavourite(bool favourite) {
    if (m_isFavourite == favourite) return;
    m_isFavourite = favourite;
    emit favouriteChanged();
}

void DetailController::countActiveTasks() {
    const int count =
        static_cast<int>(DownloadManager::instance().getTasksByStatus(activeStatuses).size());
    // Emits only when the count changes.
    if (count == m_activeTaskCount) return;
    m_activeTaskCount = count;
    emit activeTaskCountChanged();
}
