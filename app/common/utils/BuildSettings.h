#pragma once

#include <QString>
#include <QStringList>

// Settings compiled in at build time. Each can be overridden at run time by an environment
// variable of the same name, which is how tests and local runs point the client elsewhere.
class BuildSettings {
public:
    static QString primaryUrl();
    static QString fallbackUrl();
    static QString crashDsn();
    static QString communityUrl();
    // The administrators' local resource store (an SQLite file); empty when none is set.
    static QString resourceDb();
    // The default tracker-list subscriptions.
    static QStringList trackerSubscriptions();
    static QString trackerCodeHost();
    static QString trackerCdn();
    static QString trackerProxy();
    static QString trackerProxyMirror();

    static QString value(const char* name, const char* compiled);
};
