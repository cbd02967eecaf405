/*
 * Builds the QML singleton instance and maps a width to a layout by its thresholds.
 */
#include "widgets/ResponsiveBuilder/ScreenLayout.h"

ScreenLayout* ScreenLayout::create(QQmlEngine*, QJSEngine*) {
    return new ScreenLayout;
}

ScreenLayout::Layout ScreenLayout::forWidth(qreal width) {
    if (width >= desktopWidth) return Desktop;
    if (width >= tabletWidth) return Tablet;
    return Mobile;
}
