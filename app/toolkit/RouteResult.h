#pragma once

#include <QObject>
#include <QVariant>

// A result delivered once: of a pushed page when it leaves the stack, or of a dialog.
class RouteResult : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void ready(const QVariant& result);
};
