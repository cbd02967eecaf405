#pragma once

#include <QLoggingCategory>

// The console's logging categories, one per area, so that QT_LOGGING_RULES can pick one (say
// "tarvio.downloads.debug=true"). All go to the console only: client.log takes only what is
// handed to LogManager.
Q_DECLARE_LOGGING_CATEGORY(lcApp)        // start-up, window, locale, files, QR library
Q_DECLARE_LOGGING_CATEGORY(lcDownloads)  // tasks, torrents, reports, tracker lists
Q_DECLARE_LOGGING_CATEGORY(lcEngine)     // the engine client
Q_DECLARE_LOGGING_CATEGORY(lcService)    // the service client and its server list
Q_DECLARE_LOGGING_CATEGORY(lcSearch)     // search, results and the detail page
Q_DECLARE_LOGGING_CATEGORY(lcAccounts)   // sign-in, password, verification, the Me page
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)     // the update check and installer
