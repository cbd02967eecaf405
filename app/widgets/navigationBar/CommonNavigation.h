#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

class QQmlEngine;
class QJSEngine;

// What a tap on the bottom bar does: replaces the page stack with the item's route, unless
// that route is the page already shown.
class CommonNavigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static CommonNavigation* create(QQmlEngine*, QJSEngine*);

    // 0 "/search", 1 "/download", 2 "/profile", 3 "/backend", any other the empty name.
    static QString routeFor(int position);
    Q_INVOKABLE static void select(int position);

private:
    CommonNavigation() = default;
};
