#pragma once

#include <QObject>

// The root change notifier. Nothing changes it; it is the root of the component tree.
class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isGrayFilter READ isGrayFilter NOTIFY changed)
public:
    using QObject::QObject;
    bool isGrayFilter() const { return _isGrayFilter; }

signals:
    void changed();

private:
    bool _isGrayFilter = false;
};
