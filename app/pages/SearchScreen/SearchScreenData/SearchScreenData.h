#pragma once

#include "constants/Constants.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <functional>

// The options of one search page: what the list shows, the search's sort and filters, and the
// top and bottom bars that go with the mode.
class SearchScreenData : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("held by a search controller")
    Q_PROPERTY(Constants::SearchMode mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(Constants::SortBy sortBy READ sortBy WRITE setSortBy NOTIFY sortByChanged)
    Q_PROPERTY(
        Constants::TotalSize totalSize READ totalSize WRITE setTotalSize NOTIFY totalSizeChanged)
    Q_PROPERTY(Constants::PublishTime publishTime READ publishTime WRITE setPublishTime NOTIFY
                   publishTimeChanged)
    Q_PROPERTY(bool hasLeadingAction READ hasLeadingAction NOTIFY actionsChanged)
    Q_PROPERTY(bool showCommon READ showCommon NOTIFY showCommonChanged)
public:
    using Action = std::function<void()>;

    using QObject::QObject;

    // Back to the default options; the bars keep their actions.
    void reset();

    SearchMode mode() const { return m_mode; }
    void setMode(SearchMode mode);
    SortBy sortBy() const { return m_sortBy; }
    void setSortBy(SortBy sortBy);
    TotalSize totalSize() const { return m_totalSize; }
    void setTotalSize(TotalSize totalSize);
    PublishTime publishTime() const { return m_publishTime; }
    void setPublishTime(PublishTime publishTime);
    // The age filter as the service takes it: 0 (no limit), 1, 7 or 30 days.
    int days() const;
    bool showCommon() const { return m_showCommon; }
    void setShowCommon(bool show);

    bool hasLeadingAction() const { return static_cast<bool>(m_leadingAction); }
    void setActions(Action leading, Action back);
    // The top bar's menu button and back arrow.
    Q_INVOKABLE void runLeadingAction() const;
    Q_INVOKABLE void runBackAction() const;

signals:
    void modeChanged();
    void sortByChanged();
    void totalSizeChanged();
    void publishTimeChanged();
    void actionsChanged();
    void showCommonChanged();

private:
    SearchMode m_mode = SearchMode::Common;
    SortBy m_sortBy = SortBy::Default;
    TotalSize m_totalSize = TotalSize::Unrestricted;
    PublishTime m_publishTime = PublishTime::Unrestricted;
    Action m_leadingAction;
    Action m_backAction;
    bool m_showCommon = true;
};
