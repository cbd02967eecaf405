#pragma once

#include <QObject>
#include <QVariant>

// The result of one pushed page, delivered once when that page leaves the stack.
class RouteResult : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void ready(const QVariant& result);
};
