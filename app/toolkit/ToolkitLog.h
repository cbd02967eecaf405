#pragma once

#include <QLoggingCategory>

// The toolkit's console logging category, "tarvio.toolkit" (the application's are in
// Core/Log/LogAreas.h; the toolkit knows nothing of them).
Q_DECLARE_LOGGING_CATEGORY(lcToolkit)
