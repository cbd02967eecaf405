#pragma once

#include "Core/Backend/ResourceRecord.h"
#include "pages/BackendScreen/ServerListModel.h"
#include "toolkit/Controller.h"

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

class BackendController;
class SyncLocalDataProvider;

// The server data-time page: a server of the administrators' list, its latest data time, the
// local records newer than it, and sending those records to it.
class SyncLocalDataController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
    Q_PROPERTY(ServerListModel* servers READ servers CONSTANT)
    Q_PROPERTY(QString selectedURL READ selectedURL NOTIFY selectedURLChanged)
    Q_PROPERTY(QString targetTimeText READ targetTimeText NOTIFY targetTimeTextChanged)
    Q_PROPERTY(double aheadCount READ aheadCount NOTIFY countsChanged)
    Q_PROPERTY(double syncedCount READ syncedCount NOTIFY countsChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY syncingChanged)
    // Whether a local resource store is configured; the page says so when it is not.
    Q_PROPERTY(bool hasResourceStore READ hasResourceStore CONSTANT)
public:
    // `admin` holds the server list, copied when the page starts; without it the page reads
    // the list itself.
    SyncLocalDataController(SyncLocalDataProvider* provider, BackendController* admin);

    void onInit() override;

    ServerListModel* servers() { return &m_servers; }
    QString selectedURL() const { return m_selectedURL; }
    QString targetTimeText() const { return m_targetTimeText; }
    qint64 aheadCount() const { return m_aheadCount; }
    qint64 syncedCount() const { return m_syncedCount; }
    bool syncing() const { return m_syncing; }
    bool hasResourceStore() const;
    qint64 latestDataTime() const { return m_latestDataTime; }
    const QList<ResourceRecord>& results() const { return m_results; }

    // A choice in the server list, the current one included.
    Q_INVOKABLE void choose(const QString& url);
    Q_INVOKABLE void startSyncNow();
    Q_INVOKABLE void goBack() const;

    // Fetches the chosen server's latest data time, then counts the newer local records. Only
    // the newest choice's reply is shown.
    QCoro::Task<> getTargetServerLatestData();
    QCoro::Task<> getLocalDataCount();
    // Sends the counted records one by one to the chosen server, stopping at the first refusal.
    QCoro::Task<> startSync();

signals:
    void selectedURLChanged();
    void targetTimeTextChanged();
    void countsChanged();
    void syncingChanged();

private:
    void setTargetTimeText(const QString& text);
    void setSyncing(bool syncing);

    QPointer<SyncLocalDataProvider> m_provider;
    QPointer<BackendController> m_admin;
    ServerListModel m_servers;
    QString m_selectedURL;
    QString m_targetTimeText;
    qint64 m_aheadCount = 0;
    qint64 m_syncedCount = 0;
    qint64 m_latestDataTime = 0;
    QList<ResourceRecord> m_results;
    bool m_syncing = false;
    quint64 m_choice = 0;
};
