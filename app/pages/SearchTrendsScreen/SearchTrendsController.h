#pragma once

#include "toolkit/Controller.h"

#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QStringListModel>
#include <QVariant>

#include <QCoro/QCoroTask>

class QSettings;

// The search-input page, "/searchTrends": the query box and the local search history, newest
// first, at most ten entries and no two equal, kept under "searchRecords". The page leaves with
// the chosen query as its result.
class SearchTrendsController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
    Q_PROPERTY(QString queryText READ queryText WRITE setQueryText NOTIFY queryTextChanged)
    Q_PROPERTY(QAbstractItemModel* records READ recordsModel CONSTANT)
    Q_PROPERTY(bool hasRecords READ hasRecords NOTIFY hasRecordsChanged)
public:
    static inline const QString recordsKey = QStringLiteral("searchRecords");
    static constexpr int maxRecords = 10;

    explicit SearchTrendsController(QVariant routeArguments);

    // Reads the history, then puts the opening page's query into the box.
    void onInit() override;

    QString queryText() const { return m_queryText; }
    void setQueryText(const QString& text);
    QAbstractItemModel* recordsModel() { return &m_records; }
    bool hasRecords() const { return m_records.rowCount() > 0; }
    QStringList recordList() const { return m_records.stringList(); }

    // Moves `query` to the front (added when new), drops the oldest past ten, and stores.
    void addSearchHistory(const QString& query);
    Q_INVOKABLE void removeSearchHistory(const QString& query);
    void clearSearchHistory();
    void loadSearchHistory();

    // Leaves with the box's text (the empty text included); a non-empty one goes into the history.
    Q_INVOKABLE void onSearchClick();
    // Leaves with a history entry, which moves to the front.
    Q_INVOKABLE void onSearchRecordPress(const QString& record);
    Q_INVOKABLE void onSearchRecordLongPress();
    // Asks before the whole history goes.
    Q_INVOKABLE void askClearSearchHistory();

signals:
    void queryTextChanged();
    void hasRecordsChanged();

private:
    QCoro::Task<> confirmClear();
    void store();
    void leaveWith(const QString& query);
    QSettings* prefs() const;

    QVariant m_routeArguments;
    QString m_queryText;
    QStringListModel m_records;
};
