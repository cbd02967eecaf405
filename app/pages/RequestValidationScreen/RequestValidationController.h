#pragma once

#include "toolkit/Controller.h"

#include <QtQml/qqmlregistration.h>
#include <QString>

// The request-validation page: an e-mail field and a button that asks for nothing yet.
class RequestValidationController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(bool loading READ loading CONSTANT)
public:
    QString text() const { return m_text; }
    bool loading() const { return m_loading; }

    // Each change of the e-mail field goes to the console only.
    Q_INVOKABLE void printText(const QString& text) const;

private:
    QString m_text;
    bool m_loading = false;
};
