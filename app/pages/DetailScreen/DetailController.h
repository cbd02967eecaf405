#pragma once

#include "Core/Download/DownloadTask/DownloadTask.h"
#include "Core/Download/LibDlengine/api/model/Resource.h"
#include "common/Event/EventManager.h"
#include "common/entity/FileModel.h"
#include "common/utils/Reply.h"
#include "pages/DetailScreen/ResourceFileModel.h"
#include "toolkit/Controller.h"

#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QPointer>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class DetailProvider;
struct DetailRecord;

// One resource of the search service: its record, its files from the engine, its task, and
// the page's actions. One per open detail page, tagged by the detail id.
class DetailController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
    Q_PROPERTY(QString fileName READ fileName NOTIFY detailChanged)
    Q_PROPERTY(QString infoHash READ infoHash NOTIFY detailChanged)
    Q_PROPERTY(double totalSize READ totalSize NOTIFY detailChanged)
    Q_PROPERTY(QString totalSizeText READ totalSizeText NOTIFY detailChanged)
    Q_PROPERTY(double averageRating READ averageRating NOTIFY detailChanged)
    Q_PROPERTY(int numRatings READ numRatings NOTIFY detailChanged)
    Q_PROPERTY(int myRating READ myRating NOTIFY detailChanged)
    Q_PROPERTY(QString ratingSummary READ ratingSummary NOTIFY detailChanged)
    Q_PROPERTY(int downloadCount READ downloadCount NOTIFY detailChanged)
    Q_PROPERTY(QDateTime lastDownloadedAt READ lastDownloadedAt NOTIFY detailChanged)
    Q_PROPERTY(QString lastDownloadedText READ lastDownloadedText NOTIFY detailChanged)
    Q_PROPERTY(
        int selectedRating READ selectedRating WRITE setSelectedRating NOTIFY selectedRatingChanged)
    Q_PROPERTY(int favouritedCount READ favouritedCount NOTIFY favouriteChanged)
    Q_PROPERTY(bool isFavourite READ isFavourite NOTIFY favouriteChanged)
    Q_PROPERTY(bool favouriteBusy READ favouriteBusy NOTIFY favouriteChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QStringList keywords READ keywords NOTIFY keywordsChanged)
    Q_PROPERTY(ResourceFileModel* files READ files CONSTANT)
    Q_PROPERTY(QString fileListStatus READ fileListStatus NOTIFY fileListStatusChanged)
    Q_PROPERTY(DownloadTask* downloadTask READ downloadTask NOTIFY downloadTaskChanged)
    Q_PROPERTY(DownloadState downloadState READ downloadState NOTIFY downloadStateChanged)
    Q_PROPERTY(int activeTaskCount READ activeTaskCount NOTIFY activeTaskCountChanged)
    Q_PROPERTY(QString ctime READ ctime CONSTANT)
public:
    // What the download button offers: the task's page, a new task, or nothing (no hash).
    enum class DownloadState { HasTask, Ready, NoHash };
    Q_ENUM(DownloadState)

    static constexpr int maxResolveAttempts = 3;

    DetailController(DetailProvider* provider, FileModel file);
    ~DetailController() override;

    void onInit() override;
    // The detail, then the task, then the file list without waiting.
    void onReady() override;
    // Ends the bus subscription and gives up whatever the page still waits for.
    void onClose() override;

    QCoro::Task<> getDetail();
    void getDownloadTask();
    // Fills the file list once: from the task's engine record, else by resolving the magnet
    // link, one request at a time and at most three in all.
    QCoro::Task<> tryGetMetaData();
    QCoro::Task<> rateFile(int rating);
    // Waits for the toggle; a press while it is on its way does nothing.
    QCoro::Task<> addOrRemoveFavourite(qint64 detailId);
    QCoro::Task<> addNewKeyword(QString keyword);
    QCoro::Task<> removeKeyword(QString keyword);
    // Creates the magnet task, or opens the downloads page on the existing one.
    QCoro::Task<> download();

    // The time since `then` as a translated "%s分钟" ... "%s年"; empty from ten years on. A
    // time later than `now` counts as no time at all.
    static QString timeDifference(const QDateTime& then,
                                  const QDateTime& now = QDateTime::currentDateTime());
    // The translated word for an average rating.
    static QString getScoreDesc(double average);
    // "4.0", "3.5": the shortest form that reads back the same, whole numbers with ".0".
    static QString ratingText(double average);

    // The page's actions.
    Q_INVOKABLE void onKeywordPressed(const QString& keyword);
    Q_INVOKABLE void copyMagnet(const QString& hash);
    Q_INVOKABLE void onDownloadPressed();
    Q_INVOKABLE void openDownloads();
    Q_INVOKABLE void onFavouritePressed();
    // The rating dialog starts from the user's own rating; its confirm sends the choice.
    Q_INVOKABLE void openRating();
    Q_INVOKABLE void confirmRating();
    // The add dialog's "添加": an empty text sends nothing.
    Q_INVOKABLE void addKeyword(const QString& keyword);
    Q_INVOKABLE void confirmRemoveKeyword(const QString& keyword);

    const FileModel& file() const { return m_file; }
    QString fileName() const { return m_fileName; }
    QString infoHash() const { return m_infoHash; }
    QString magnetLink() const;
    double totalSize() const { return m_totalSize; }
    QString totalSizeText() const;
    double averageRating() const { return m_averageRating; }
    int numRatings() const { return m_numRatings; }
    int myRating() const { return m_myRating; }
    QString ratingSummary() const;
    int downloadCount() const { return m_downloadCount; }
    QDateTime lastDownloadedAt() const { return m_lastDownloadedAt; }
    QString lastDownloadedText() const { return m_lastDownloadedText; }
    int selectedRating() const { return m_selectedRating; }
    void setSelectedRating(int rating);
    int favouritedCount() const { return m_favouritedCount; }
    bool isFavourite() const { return m_isFavourite; }
    bool favouriteBusy() const { return m_favouriteBusy; }
    bool isLoading() const { return m_isLoading; }
    QStringList keywords() const { return m_keywords; }
    ResourceFileModel* files() { return &m_files; }
    QString fileListStatus() const { return m_fileListStatus; }
    DownloadTask* downloadTask() const { return m_downloadTask; }
    DownloadState downloadState() const;
    int activeTaskCount() const { return m_activeTaskCount; }
    QString ctime() const { return m_file.ctime; }
    const std::optional<api::Resource>& resource() const { return m_resource; }
    int resolveAttempts() const { return m_resolveAttempts; }

signals:
    void detailChanged();
    void selectedRatingChanged();
    void favouriteChanged();
    void isLoadingChanged();
    void keywordsChanged();
    void fileListStatusChanged();
    void downloadTaskChanged();
    // The task or the hash changed.
    void downloadStateChanged();
    void activeTaskCountChanged();

private:
    QCoro::Task<> ready();
    // Whether a keyword call succeeded while the page stayed open.
    QCoro::Task<bool> keywordCall(QCoro::Task<Reply> request);
    void apply(const DetailRecord& record);
    void takeResource(const api::Resource& resource);
    void setDownloadTask(DownloadTask* task);
    void setLoading(bool loading);
    void setFavourite(bool favourite);
    void countActiveTasks();

    QPointer<DetailProvider> m_provider;
    FileModel m_file;
    // Lives while the page is open: what the page waits for ends with it.
    std::unique_ptr<QObject> m_pageLife;

    double m_averageRating = 0;
    int m_downloadCount = 0;
    int m_favouritedCount = 0;
    QString m_fileName;
    QString m_infoHash;
    bool m_isLoading = false;
    int m_selectedRating = 0;
    int m_numRatings = 0;
    int m_myRating = 0;
    double m_totalSize = 0;
    QDateTime m_lastDownloadedAt;
    QString m_lastDownloadedText;
    QStringList m_keywords;
    ResourceFileModel m_files;
    bool m_isFavourite = false;
    bool m_favouriteBusy = false;
    QPointer<DownloadTask> m_downloadTask;
    bool m_downloadBusy = false;
    std::optional<api::Resource> m_resource;
    QString m_fileListStatus;
    int m_resolveAttempts = 0;
    bool m_resolving = false;
    bool m_filesKnown = false;
    int m_activeTaskCount = 0;
    EventManager::Subscription m_taskSubscription;
};
