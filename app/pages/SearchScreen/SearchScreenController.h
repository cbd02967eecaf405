#pragma once

#include "pages/SearchScreen/ResultList/ResultListController.h"
#include "widgets/UserProfile/UserProfileData.h"

#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QPointer>

class SearchProvider;

// The home search page, "/search": the result list of its base in four modes (search results
// and recommendations, the hot list, favourites, history), the search's sort and filters, the
// drawer and the back-to-exit rule. Registered once for the whole run.
class SearchScreenController : public ResultListController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
    Q_PROPERTY(UserProfileData userProfileData READ userProfileData NOTIFY userProfileDataChanged)
    Q_PROPERTY(bool drawerOpen READ drawerOpen WRITE setDrawerOpen NOTIFY drawerOpenChanged)
    Q_PROPERTY(QString updateCaption READ updateCaption NOTIFY updateCaptionChanged)
public:
    // Two back requests at most this far apart leave the application.
    static constexpr qint64 exitWindowMs = 2000;

    explicit SearchScreenController(SearchProvider* provider);

    void onInit() override;
    // Refuses every back request and applies the page's own rule.
    bool onBackRequested() override;

    UserProfileData userProfileData() const { return m_userProfileData; }
    bool drawerOpen() const { return m_drawerOpen; }
    void setDrawerOpen(bool open);

    // Each page reports when it is made and when it goes, so the drawer has somewhere to open.
    Q_INVOKABLE void setPageShown(bool shown);
    void openDrawer();
    void closeDrawer();

    Q_INVOKABLE void onHotPress(int days);
    Q_INVOKABLE void onFavoritePress();
    Q_INVOKABLE void onHistoryPress();
    void backToCommon();

    // A filter chip: sets its option and searches the query again from page 1.
    Q_INVOKABLE void chooseSortBy(Constants::SortBy sortBy);
    Q_INVOKABLE void choosePublishTime(Constants::PublishTime publishTime);
    Q_INVOKABLE void chooseTotalSize(Constants::TotalSize totalSize);

    Q_INVOKABLE void onProfilePress();
    Q_INVOKABLE void onJoinTelegramPress();

    // The drawer's update panel: the check (and download) while nothing downloads, the
    // installer once the download is whole, else nothing.
    Q_INVOKABLE void onDownloadUpdateTap();
    QString updateCaption() const;
    // "下载更新  <version>", "安装更新" or "下载中(<percent>%)", translated.
    static QString getDownloadStr(bool downloading, double progress, const QString& latest);

signals:
    void userProfileDataChanged();
    void drawerOpenChanged();
    void updateCaptionChanged();
    void drawerRequested(bool open);
    // Asks the window to leave, the way closing it does.
    void leaveRequested();

protected:
    ResultListProvider* listProvider() const override;
    QCoro::Task<Reply> requestSearch(QString text, int page) override;
    bool showsResults() const override;
    QVariant searchInputArgument() const override;
    void beforeSearchInput() override;
    void onProfileChanged() override;

private:
    void enterMode(SearchMode mode);
    QCoro::Task<> loadMode(SearchMode mode, QCoro::Task<QList<FileModel>> request);
    void researchWithOptions();

    QPointer<SearchProvider> m_provider;
    UserProfileData m_userProfileData;
    QDateTime m_lastBackPressed;
    bool m_drawerOpen = false;
    // Pages made, less those gone: a new page comes before the old one it replaces goes.
    int m_pagesShown = 0;
};
