#pragma once

#include "Core/Download/LibDlengine/api/model/ResolveResult.h"
#include "toolkit/Controller.h"

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <optional>

class ProfileProvider;

// The "Me" page: language, recommendations, the number of simultaneous downloads, sharing a
// magnet link, sign-out and exit.
class ProfileController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
    Q_PROPERTY(QString locale READ locale NOTIFY localeChanged)
    // The locale's row in the language list; -1 when it is none of them.
    Q_PROPERTY(int localeIndex READ localeIndex NOTIFY localeChanged)
    Q_PROPERTY(bool autoRecommend READ autoRecommend NOTIFY autoRecommendChanged)
    Q_PROPERTY(QString downloadTasks READ downloadTasks WRITE setDownloadTasksText NOTIFY
                   downloadTasksChanged)
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)
    Q_PROPERTY(QString userName READ userName CONSTANT)
    Q_PROPERTY(bool shareDialogOpen READ shareDialogOpen NOTIFY shareChanged)
    Q_PROPERTY(QString shareText READ shareText WRITE setShareText NOTIFY shareChanged)
    Q_PROPERTY(bool shareErrorHidden READ shareErrorHidden NOTIFY shareChanged)
    Q_PROPERTY(bool sharing READ sharing NOTIFY shareChanged)
public:
    struct Language {
        QString label;
        QString value;
    };
    static const QList<Language>& languageList();

    explicit ProfileController(ProfileProvider* provider);

    void onInit() override;
    void onClose() override;
    bool onBackRequested() override;
    // The back rule of the pages that cannot simply be popped.
    static void backToSearchOrPop();

    QString locale() const { return m_locale; }
    int localeIndex() const;
    bool autoRecommend() const { return m_autoRecommend; }
    QString downloadTasks() const { return m_downloadTasks; }
    QVariantList languages() const;
    QString userName() const;

    Q_INVOKABLE void changeLanguage(const QString& value);
    QCoro::Task<> changeLanguageTask(QString value);
    Q_INVOKABLE void setAutoRecommend(bool on);
    void setDownloadTasksText(const QString& text);
    // An edit of the field, kept within 1 to 256 (empty allowed); returns the text it keeps.
    Q_INVOKABLE QString editDownloadTasks(const QString& text);
    // The field lost focus or its editing finished: the number reaches the task manager.
    Q_INVOKABLE void applyDownloadTasks();
    Q_INVOKABLE void openAbout();
    Q_INVOKABLE void signOut();
    QCoro::Task<> signOutTask();
    Q_INVOKABLE void quitApp();

    // The info hash a text names: the btih parameter of a magnet link, else the first run of
    // exactly 40 hexadecimal digits; in lower case; none when there is neither.
    static std::optional<QString> infoHashIn(const QString& text);

    bool shareDialogOpen() const { return m_shareDialogOpen; }
    QString shareText() const { return m_shareText; }
    void setShareText(const QString& text);
    bool shareErrorHidden() const { return m_shareErrorHidden; }
    bool sharing() const { return m_sharing; }
    Q_INVOKABLE void openShareDialog();
    Q_INVOKABLE void cancelShare();
    Q_INVOKABLE void confirmShare();
    QCoro::Task<> confirmShareTask();
    // The engine's resolve of a magnet link without extra trackers; none when it fails.
    static QCoro::Task<std::optional<api::ResolveResult>> getResult(QString link);

signals:
    void localeChanged();
    void autoRecommendChanged();
    void downloadTasksChanged();
    void shareChanged();

private:
    QCoro::Task<> shareTorrentInBackground(QString link);

    QPointer<ProfileProvider> m_provider;
    QString m_locale;
    bool m_autoRecommend = false;
    QString m_downloadTasks;
    QString m_appliedDownloadTasks;
    bool m_shareDialogOpen = false;
    QString m_shareText;
    bool m_shareErrorHidden = true;
    bool m_sharing = false;
    // Counts the shares started and cancelled: a share the dialog was closed on leaves it be.
    quint64 m_shareRound = 0;
};
