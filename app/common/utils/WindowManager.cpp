/*
 * Sizes, centres and shows the main window on the display under the cursor. The static helpers
 * work on plain Display values, so the sizing and centring can be computed without real screens.
 * prepare gathers the screens, fits the size to the chosen work area minus the window frame, and
 * centres the framed size. It skips the centring on Wayland.
 */
#include "common/utils/WindowManager.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

QRect WindowManager::workArea(const QList<Display>& displays, int primary, QPoint cursor) {
    if (displays.isEmpty()) return {};
    // Clamps `primary` into range, so an index of -1 (primary screen not in the list) falls back
    // to the first display.
    const Display* chosen = &displays.at(qBound(0, primary, int(displays.size()) - 1));
    for (const auto& display : displays) {
        if (display.geometry.contains(cursor)) {
            chosen = &display;
            break;
        }
    }
    // A display that reports an empty work area falls back to its full geometry.
    return chosen->available.isEmpty() ? chosen->geometry : chosen->available;
}

QPoint WindowManager::centredPosition(const QList<Display>& displays, int primary, QPoint cursor,
                                      QSize size) {
    const QRect area = workArea(displays, primary, cursor);
    // With no displays the area is null and the position is (0, 0).
    if (area.isNull()) return {};
    return area.topLeft() +
           QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2);
}

QSize WindowManager::fittedSize(const QList<Display>& displays, int primary, QPoint cursor,
                                QSize size, QMargins frame) {
    const QRect area = workArea(displays, primary, cursor);
    if (area.isNull()) return size;
    // Example: a 960 x 540 area with a 10-pixel frame on every side leaves 940 x 520, so 1200 x
    // 800 becomes 940 x 520 and 800 x 400 stays as it is. The floor of 1 x 1 keeps a frame larger
    // than the area from giving an empty or negative size.
    const QSize room = area.size().shrunkBy(frame);
    return size.boundedTo(room.expandedTo(QSize(1, 1)));
}

QCoro::Task<> WindowManager::prepare(QWindow* window, QSize size, const QString& title) {
    if (!window) co_return;
    window->setFlags(window->flags() & ~Qt::FramelessWindowHint);
    window->setWindowStates(Qt::WindowNoState);
    QList<Display> displays;
    const auto screens = QGuiApplication::screens();
    for (QScreen* screen : screens)
        displays.append({screen->geometry(), screen->availableGeometry()});
    // indexOf returns -1 when the primary screen is missing; workArea clamps that index.
    const int primary = int(screens.indexOf(QGuiApplication::primaryScreen()));
    // Logical pixels throughout: at scale 2 a 1920 x 1080 screen has room for 960 x 540.
    const QMargins frame = window->frameMargins();
    const QSize fitted = fittedSize(displays, primary, QCursor::pos(), size, frame);
    window->resize(fitted);
    // A Wayland client cannot place its window; the compositor does.
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        window->setFramePosition(
            centredPosition(displays, primary, QCursor::pos(), fitted.grownBy(frame)));
    window->setTitle(title);
    window->show();
    window->raise();
    window->requestActivate();
}
