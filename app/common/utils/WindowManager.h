#pragma once

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <QCoro/QCoroTask>

class QWindow;

// Prepares the main window: normal state, size, centred on the display under the cursor.
class WindowManager {
public:
    struct Display {
        QRect geometry;   // full rectangle
        QRect available;  // work area; empty when the display does not report one
    };

    static QCoro::Task<> prepare(QWindow* window, QSize size, const QString& title);

    // Top-left corner that centres `size` on the work area of the first display containing
    // `cursor`, else of `primary`.
    static QPoint centredPosition(const QList<Display>& displays, int primary, QPoint cursor,
                                  QSize size);
    // `size` made to fit that work area with room for the window's `frame`: a large size, or a
    // small screen at a high scale, never puts a part of the window off the screen.
    static QSize fittedSize(const QList<Display>& displays, int primary, QPoint cursor, QSize size,
                            QMargins frame = {});

private:
    static QRect workArea(const QList<Display>& displays, int primary, QPoint cursor);
};
