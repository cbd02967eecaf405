/*
 * Defines the toolkit logging category that ToolkitLog.h declares.
 */
#include "toolkit/ToolkitLog.h"

Q_LOGGING_CATEGORY(lcToolkit, "tarvio.toolkit")
