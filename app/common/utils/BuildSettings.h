#pragma once

#include <QString>

// Settings compiled in at build time. Each can be overridden at run time by an environment
// variable of the same name, which is how tests and local runs point the client elsewhere.
class BuildSettings {
public:
    static QString primaryUrl();
    static QString fallbackUrl();
    static QString crashDsn();
    static QString communityUrl();

    static QString value(const char* name, const char* compiled);
};
