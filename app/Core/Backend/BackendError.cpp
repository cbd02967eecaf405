/*
 * Builds the error for replies the administration calls cannot use.
 */
#include "Core/Backend/BackendError.h"

#include "Core/Locale/Messages.h"

BackendError BackendError::serverError() {
    return BackendError(Messages::translate(QStringLiteral("服务器错误,请稍后再试")));
}
