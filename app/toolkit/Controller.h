#pragma once

#include <QObject>

// Base of every page and root controller. The locator calls onInit when the controller enters
// it, onReady on the next turn of the event loop, and onClose before disposing it.
class Controller : public QObject {
    Q_OBJECT
public:
    explicit Controller(QObject* parent = nullptr);

    virtual void onInit() {}
    virtual void onReady() {}
    virtual void onClose() {}

    // A page may refuse the router's back action and handle it itself: return true to refuse.
    virtual bool onBackRequested() { return false; }
};
