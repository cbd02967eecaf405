#pragma once

#include <QString>

class QNetworkInformation;

// What the application at the top owns and the layers below it read: the chosen service URL,
// the sign-in token, this build's version, the device's name and the connectivity backend. The
// application points this at its own facts once at start, so that nothing below includes it;
// until then each reads as empty.
struct AppContextSources {
    const QString* baseUrl = nullptr;
    QString* token = nullptr;
    const QString* version = nullptr;
    const QString* deviceName = nullptr;
    QNetworkInformation* const* connectivity = nullptr;
};

class AppContext {
public:
    using Sources = AppContextSources;

    static void attach(const Sources& sources) { s_sources = sources; }

    static QString baseUrl() { return read(s_sources.baseUrl); }
    static QString token() { return read(s_sources.token); }
    static void setToken(const QString& token) {
        if (s_sources.token) *s_sources.token = token;
    }
    static QString version() { return read(s_sources.version); }
    static QString deviceName() { return read(s_sources.deviceName); }
    static QNetworkInformation* connectivity() {
        return s_sources.connectivity ? *s_sources.connectivity : nullptr;
    }

private:
    static QString read(const QString* fact) { return fact ? *fact : QString(); }

    inline static Sources s_sources;
};
