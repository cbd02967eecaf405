#include "pages/RequestValidationScreen/RequestValidationController.h"

#include <QDebug>

void RequestValidationController::printText(const QString& text) const {
    qDebug().noquote() << text;
}
