/*
 * Writes whatever text the page passes to printText to the accounts log, unquoted.
 */
#include "pages/RequestValidationScreen/RequestValidationController.h"

#include "Core/Log/LogAreas.h"

#include <QDebug>

void RequestValidationController::printText(const QString& text) const {
    qCDebug(lcAccounts).noquote() << text;
}
