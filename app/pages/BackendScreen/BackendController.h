#pragma once

#include "pages/BackendScreen/ServerListModel.h"
#include "toolkit/Controller.h"

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class BackendProvider;

// The administrator page: mailboxes, clearing the local task database, deleting the current
// account, recent registrations, and the server list of the server data-time page.
class BackendController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
    Q_PROPERTY(QString mailboxName READ mailboxName WRITE setMailboxName NOTIFY mailboxNameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(ServerListModel* servers READ servers CONSTANT)
    Q_PROPERTY(
        double recentRegistrations READ recentRegistrations NOTIFY recentRegistrationsChanged)
public:
    explicit BackendController(BackendProvider* provider);

    void onInit() override;
    bool onBackRequested() override;

    QString mailboxName() const { return m_mailboxName; }
    void setMailboxName(const QString& name);
    QString password() const { return m_password; }
    void setPassword(const QString& password);
    ServerListModel* servers() { return &m_servers; }
    qint64 recentRegistrations() const { return m_recentRegistrations; }

    // Hours as typed, to days with one decimal (36 gives 1.5); none when the text is not a
    // whole number.
    static std::optional<double> daysFromHours(const QString& text);

    Q_INVOKABLE void addEmail();
    Q_INVOKABLE void deleteEmail();
    Q_INVOKABLE void submitHours(const QString& text);
    Q_INVOKABLE void deleteCurrentUser();
    Q_INVOKABLE void clearLocalDownloadDB();
    Q_INVOKABLE void openSyncLocalData() const;
    Q_INVOKABLE void openActiveStatistics() const;
    // The app bar's arrow: one step back, without the page's back rule.
    Q_INVOKABLE void goBack() const;

    QCoro::Task<> operateMail(QString option, QString email, QString password);
    QCoro::Task<> getRecentRegistedUserCount(QString hoursText);
    // Asks first; signs out once the service confirmed the deletion.
    QCoro::Task<> deleteCurrentUserTask();
    // Asks first; then empties the task database.
    QCoro::Task<> clearLocalDownloadDBTask();

signals:
    void mailboxNameChanged();
    void passwordChanged();
    void recentRegistrationsChanged();

private:
    // The dialog's answer: true only when the administrator confirmed.
    static QCoro::Task<QVariant> confirm(const QString& title, const QString& message);

    QPointer<BackendProvider> m_provider;
    QString m_mailboxName;
    QString m_password;
    ServerListModel m_servers;
    qint64 m_hours = 0;
    qint64 m_recentRegistrations = 0;
};
