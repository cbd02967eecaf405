#pragma once

#include "Core/Authentication/SignedInUser.h"
#include "common/entity/SignInModel.h"
#include "common/utils/Connectivity.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

class AppState;
class QNetworkInformation;
class QWindow;

// Information about this computer; the host name stands for the device name.
struct DeviceInfo {
    QString computerName;
    QString productName;
    QString kernelVersion;
    QString toString() const;
};

struct PackageInfo {
    QString appName;
    QString version;
    QString toString() const;
};

// Process-wide state and the start-up sequence.
class Global {
public:
    inline static DeviceInfo windowsDeviceInfo;
    inline static PackageInfo packageInfo;
    // The sign-in record of this run (SignedInUser).
    inline static SignInResultModel& profile = SignedInUser::profile();
    inline static QString releaseURL;
    inline static bool isFirstOpen = false;
    inline static QNetworkInformation* connectivity = nullptr;
    static AppState& appState();

    // The start-up sequence. A failing step is logged, reported and shown; the remaining
    // steps still run so that the window is never left empty. Returns the failed steps.
    static QCoro::Task<QStringList> init(QWindow* window);

    // Tells the toolkit where the pages are and which table holds the texts.
    static void connectToolkit();
    // AppLocale::set.
    static void SetLocale(const QString& text);
    // AppLocale::name.
    static QString localeName();

    // Chooses the service base URL when none is chosen yet (once per run).
    static QCoro::Task<> loadReleaseURL();
    // The first candidate whose host answers, else the fallback candidate.
    static QCoro::Task<QString> checkIpAddresses();
    // Whether a plain GET of the URL answers 200 within the request time-out.
    static QCoro::Task<bool> checkIp(QString url);

    static void SaveProfile(const SignInResultModel& record);
    static bool autoRecommend() { return SignedInUser::autoRecommend(); }

    static QString getExecutablePath();
    // The executable's folder when it is writable, else the per-user data folder.
    static QString appFilesDir();

    // Pauses the tasks that fetch metadata or download; set by init as the task manager starts.
    inline static std::function<void()> pauseRunningDownloads;
    static void onConnectivityChanged(const QList<ConnectivityKind>& kinds);
    // Whether a change to these connections pauses running downloads.
    static bool pausesDownloadsOn(const QList<ConnectivityKind>& kinds);
    static QList<ConnectivityKind> currentConnectivity();

private:
    static void readStoredProfile();
    static void readFirstRunFlag();
    static void listenToConnectivity();
};
