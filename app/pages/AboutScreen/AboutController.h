#pragma once

#include "toolkit/Controller.h"

#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The About page: opening it asks the service for the newest version once.
class AboutController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged)
public:
    AboutController() = default;

    void onInit() override;
    bool isChecking() const { return m_isChecking; }

signals:
    void isCheckingChanged();

private:
    QCoro::Task<> check();
    void setChecking(bool checking);

    bool m_isChecking = false;
};
