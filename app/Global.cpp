/*
 * Sets up the process-wide state and runs the start-up sequence. Two Qt start-up functions run as
 * soon as the application object exists: one points the toolkit at the pages and the text table,
 * the other hands the lower layers pointers to Global's static fields, adds the download shutdown
 * to the quit path, and starts listening for sign-out requests. init then awaits a fixed series of
 * named steps one after another, each wrapped by step, so a thrown error is recorded and reported
 * and the next step still runs. The steps fill the shared static fields (device, package, release
 * URL, profile, connectivity), and the downloads step sets the pause hook that later connectivity
 * changes call.
 */
#include "Global.h"

#include "Core/Authentication/authentication.h"
#include "Core/Backend/BackendManager.h"
#include "Core/Crash/CrashReporter.h"
#include "Core/Download/Database/TaskDatabase.h"
#include "Core/Download/DownloadManager.h"
#include "Core/Intent/IntentManager.h"
#include "Core/Locale/AppLocale.h"
#include "Core/Locale/Messages.h"
#include "Core/Log/LogAreas.h"
#include "Core/Log/LogManager.h"
#include "Core/Setting/SettingManager.h"
#include "Core/Update/UpdateManager.h"
#include "common/Event/EventManager.h"
#include "common/Event/Events.h"
#include "common/provider/app.h"
#include "common/utils/AppContext.h"
#include "common/utils/AppExit.h"
#include "common/utils/BuildSettings.h"
#include "common/utils/Secrets.h"
#include "common/utils/ServiceNetwork.h"
#include "common/utils/WindowManager.h"
#include "common/utils/storage.h"
#include "toolkit/Async.h"
#include "toolkit/Notifier.h"
#include "toolkit/Router.h"
#include "toolkit/Translation.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QNetworkInformation>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QSysInfo>
#include <QWindow>

#include <functional>

QString DeviceInfo::toString() const {
    return QStringLiteral("DeviceInfo(computerName: %1, productName: %2, kernelVersion: %3)")
        .arg(computerName, productName, kernelVersion);
}

QString PackageInfo::toString() const {
    return QStringLiteral("PackageInfo(appName: %1, version: %2)").arg(appName, version);
}

AppState& Global::appState() {
    // Allocated on the first call and never deleted, so no destructor runs during static teardown
    // and the returned reference stays valid until the process ends.
    static AppState* state = new AppState;
    return *state;
}

void Global::connectToolkit() {
    Router::instance().setPageRoot(QUrl(QStringLiteral("qrc:/qt/qml/Tarvio/")));
    // The cast fixes which Messages::translate goes into the table: the one taking a single const
    // QString&.
    Translation::instance().setTable(
        {static_cast<QString (*)(const QString&)>(&Messages::translate), &Messages::fillArgs,
         &Messages::locale, &Messages::setLocale});
}

namespace {
// As soon as the application object exists, before any page or text is asked for.
void connectToolkitAtStart() {
    Global::connectToolkit();
}
// Qt calls a function registered this way from the QCoreApplication constructor, so it runs before
// main gets to start up any window.
Q_COREAPP_STARTUP_FUNCTION(connectToolkitAtStart)

// Before anything below reads them: the facts this file owns, for the layers it starts, and
// what the layers below ask the top to do (the quit path's steps, a sign-out).
void attachContextAtStart() {
    // These are addresses of Global's statics, not copies, so values that init writes later (the
    // release URL, the token, the version) are seen through them.
    AppContext::attach({&Global::releaseURL, &Global::profile.token, &Global::packageInfo.version,
                        &Global::windowsDeviceInfo.computerName, &Global::connectivity});
    AppExit::instance().addQuitStep([] { return DownloadManager::instance().shutdown(); });
    authentication::listenForSignOutRequests();
}
Q_COREAPP_STARTUP_FUNCTION(attachContextAtStart)

// Runs one start-up step; a failure is logged, reported and remembered, never rethrown.
QCoro::Task<> step(QStringList& failed, const QString& name, std::function<QCoro::Task<>()> body) {
    try {
        co_await body();
    } catch (...) {
        failed << name;
        QString what = QStringLiteral("unknown error");
        try {
            // Rethrowing the current exception inside a nested try is how its type gets tested: a
            // std::exception yields its what() text, and anything else keeps "unknown error".
            throw;
        } catch (const std::exception& e) {
            what = QString::fromUtf8(e.what());
        } catch (...) {
        }
        // The crash client writes what it captures to the log as well.
        CrashReporter::instance().captureException(
            QStringLiteral("start-up step \"%1\" failed: %2").arg(name, what));
    }
}

// Turns a plain function into a task so that synchronous steps fit step's signature; an exception
// thrown by body reaches step when the task is awaited.
QCoro::Task<> now(std::function<void()> body) {
    body();
    co_return;
}
}  // namespace

// The order matters: the log folder needs appFilesDir, the profile and first-run steps read
// storage opened by the preferences step, and the profile's stored locale overrides the system
// locale chosen earlier.
QCoro::Task<QStringList> Global::init(QWindow* window) {
    QStringList failed;
    co_await step(failed, QStringLiteral("device"), [] {
        return now([] {
            windowsDeviceInfo = {QSysInfo::machineHostName(), QSysInfo::prettyProductName(),
                                 QSysInfo::kernelVersion()};
        });
    });
    // First of all, so that every notice of the start-up speaks the device's language.
    co_await step(failed, QStringLiteral("locale"), [] {
        return now([] {
            // The bare "C" locale names no language: keep the default en_US then.
            if (QLocale::system().language() != QLocale::C) SetLocale(QLocale::system().name());
        });
    });
    co_await step(failed, QStringLiteral("log"), [] {
        return LogManager::instance().init(appFilesDir() + QStringLiteral("/logs"));
    });
    // Runs right after the log step whether or not that step failed, and outside step's error
    // handling.
    CrashReporter::instance().attachLog();
    co_await step(failed, QStringLiteral("preferences"),
                  [] { return StorageUtil::instance().init(); });
    co_await step(failed, QStringLiteral("window"), [window] {
        // 480 by 800 is the size handed to WindowManager::prepare for this window.
        return WindowManager::prepare(window, QSize(480, 800), QStringLiteral("tarvio"));
    });
    co_await step(failed, QStringLiteral("package"), [] {
        return now([] {
            packageInfo = {QCoreApplication::applicationName(),
                           QCoreApplication::applicationVersion()};
            qCDebug(lcApp).noquote() << "packageInfo: " + packageInfo.toString();
        });
    });
    co_await step(failed, QStringLiteral("release URL"), [] { return loadReleaseURL(); });
    // Needs the preferences step to have run, since readStoredProfile reads through StorageUtil.
    co_await step(failed, QStringLiteral("profile"), [] { return now(readStoredProfile); });
    co_await step(failed, QStringLiteral("first run"), [] { return now(readFirstRunFlag); });
    co_await step(failed, QStringLiteral("connectivity"), [] { return now(listenToConnectivity); });
    co_await step(failed, QStringLiteral("settings"),
                  [] { return SettingManager::instance().init(); });
    co_await step(failed, QStringLiteral("update"),
                  [] { return UpdateManager::instance().init(); });
    co_await step(failed, QStringLiteral("downloads"), [] {
        // A database path set before init is kept; only an empty one is replaced by the path under
        // appFilesDir.
        if (DownloadManager::dbPath().isEmpty())
            DownloadManager::setDbPath(TaskDatabase::dbPath(appFilesDir()));
        // Assigned before the manager starts, so a connectivity change can pause downloads from
        // then on; runDetached starts the pause without awaiting it.
        pauseRunningDownloads = [] {
            Async::runDetached(DownloadManager::instance().pauseAllTasks());
        };
        return DownloadManager::instance().init();
    });
    co_await step(failed, QStringLiteral("backend"),
                  [] { return BackendManager::instance().init(); });
    // Shared files may come at any later time; start-up does not wait for them.
    IntentManager::instance().init();
    // Shown only when at least one step failed; both texts are keys looked up in the translation
    // table.
    if (!failed.isEmpty())
        Notifier::instance().show(
            Messages::translate(QStringLiteral("错误")),
            Messages::translate(QStringLiteral("启动未完成,部分功能可能无法使用")));
    co_return failed;
}

QCoro::Task<> Global::loadReleaseURL() {
    // Probes the hosts only while no URL is set, so a URL already present is kept and no request
    // is made.
    if (releaseURL.isEmpty()) releaseURL = co_await checkIpAddresses();
}

QCoro::Task<QString> Global::checkIpAddresses() {
    const QStringList candidates{BuildSettings::primaryUrl(), BuildSettings::fallbackUrl()};
    for (const QString& candidate : candidates) {
        // The host's root, without "/api", asked over plain HTTP.
        QString probe = candidate.left(qMax(0, candidate.size() - 4));
        probe.replace(QLatin1String("https"), QLatin1String("http"));
        if (co_await checkIp(probe)) co_return candidate;
    }
    // When no host answers, the last candidate is returned without proof that it works.
    co_return candidates.last();
}

QCoro::Task<bool> Global::checkIp(QString url) {
    const Reply reply = co_await ServiceNetwork::send(QNetworkRequest(QUrl(url)), "GET", {});
    // answered() false means no HTTP status came back at all, such as a refused connection or a
    // time-out.
    if (!reply.answered()) {
        qCDebug(lcService).noquote() << "Error checking " + url + " - " + reply.statusText;
        co_return false;
    }
    // Any status other than 200 counts as unreachable: a 301 redirect or a 404 both give false.
    co_return *reply.status == 200;
}

void Global::readStoredProfile() {
    const auto stored = StorageUtil::instance().GetJson();
    // With no stored record the profile and locale stay as they are.
    if (!stored) return;
    profile = SignInResultModel::fromJson(*stored);
    Secrets::add(profile.token);
    SetLocale(profile.profile.locale);
}

void Global::readFirstRunFlag() {
    // A missing flag marks the first run and is written at once, so the next run reads it and gets
    // false.
    isFirstOpen = !StorageUtil::instance().GetBool().has_value();
    if (isFirstOpen) StorageUtil::instance().SetBool();
}

void Global::listenToConnectivity() {
    using Feature = QNetworkInformation::Feature;
    // Prefers a backend that reports the transport medium and falls back to one that reports only
    // reachability; if neither loads, instance() gives null and nothing is connected.
    if (!QNetworkInformation::loadBackendByFeatures(Feature::TransportMedium))
        QNetworkInformation::loadBackendByFeatures(Feature::Reachability);
    connectivity = QNetworkInformation::instance();
    if (!connectivity) return;
    // Both signals recompute the whole list of connections rather than using the signal's single
    // argument.
    const auto changed = [] { onConnectivityChanged(currentConnectivity()); };
    QObject::connect(connectivity, &QNetworkInformation::transportMediumChanged, changed);
    QObject::connect(connectivity, &QNetworkInformation::reachabilityChanged, changed);
}

QList<ConnectivityKind> Global::currentConnectivity() {
    return connectivityKinds(connectivity);
}

bool Global::pausesDownloadsOn(const QList<ConnectivityKind>& kinds) {
    // Both conditions are needed: [Wifi, Mobile] with the setting off gives false, and [Wifi] with
    // it on also gives false.
    return kinds.contains(ConnectivityKind::Mobile) &&
           SettingManager::instance().pauseOnMobileNetwork();
}

void Global::onConnectivityChanged(const QList<ConnectivityKind>& kinds) {
    // The hook is empty until the downloads step runs, so a change reported before then pauses
    // nothing.
    if (pausesDownloadsOn(kinds) && pauseRunningDownloads) pauseRunningDownloads();
}

void Global::SetLocale(const QString& stored) {
    AppLocale::set(stored);
}

QString Global::localeName() {
    return AppLocale::name();
}

void Global::SaveProfile(const SignInResultModel& record) {
    SignedInUser::save(record);
}

QString Global::getExecutablePath() {
    // canonicalPath resolves links and gives the folder holding the executable; it is empty if the
    // file cannot be found.
    return QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
}

QString Global::appFilesDir() {
    const QString besideExecutable = getExecutablePath();
    // For example, an executable installed in a read-only folder makes logs and the task database
    // go to the per-user folder instead.
    if (QFileInfo(besideExecutable).isWritable()) return besideExecutable;
    const QString perUser = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Creates the per-user folder and any missing parents; the result of mkpath is not checked.
    QDir().mkpath(perUser);
    return perUser;
}
