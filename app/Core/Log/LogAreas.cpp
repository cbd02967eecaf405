/*
 * Defines the per-area console logging categories declared in LogAreas.h, each named under
 * "tarvio.".
 */
#include "Core/Log/LogAreas.h"

Q_LOGGING_CATEGORY(lcApp, "tarvio.app")
Q_LOGGING_CATEGORY(lcDownloads, "tarvio.downloads")
Q_LOGGING_CATEGORY(lcEngine, "tarvio.engine")
Q_LOGGING_CATEGORY(lcService, "tarvio.service")
Q_LOGGING_CATEGORY(lcSearch, "tarvio.search")
Q_LOGGING_CATEGORY(lcAccounts, "tarvio.accounts")
Q_LOGGING_CATEGORY(lcUpdate, "tarvio.update")
