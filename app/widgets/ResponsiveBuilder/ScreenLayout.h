/*
 * Declares the width thresholds and a QML singleton whose private constructor leaves create as the
 * only way to make one.
 */
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

class QQmlEngine;
class QJSEngine;

// The layout a width calls for: mobile below 600, tablet from 600, desktop from 1100.
class ScreenLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum Layout { Mobile, Tablet, Desktop };
    Q_ENUM(Layout)

    static constexpr qreal tabletWidth = 600;
    static constexpr qreal desktopWidth = 1100;

    static ScreenLayout* create(QQmlEngine*, QJSEngine*);

    Q_INVOKABLE static Layout forWidth(qreal width);
    // The same test that makes forWidth return Desktop, for callers in C++.
    static bool isDesktop(qreal windowWidth) { return windowWidth >= desktopWidth; }

private:
    ScreenLayout() = default;
};
