#pragma once

#include "toolkit/Controller.h"

#include <QtQml/qqmlregistration.h>

// The start page: forwards to "/search" when a sign-in token is stored, else to "/signin".
class IndexController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
public:
    static constexpr int countdownMs = 1000;

    // Waits a second, then forwards, unless the start page is no longer the current page.
    Q_INVOKABLE void startCountdown();
    Q_INVOKABLE void goHome();
    void onIndexScreenShowed();
};
