#include "common/utils/WindowManager.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

QPoint WindowManager::centredPosition(const QList<Display>& displays, int primary, QPoint cursor,
                                      QSize size) {
    if (displays.isEmpty()) return {};
    const Display* chosen = &displays.at(qBound(0, primary, int(displays.size()) - 1));
    for (const auto& display : displays) {
        if (display.geometry.contains(cursor)) {
            chosen = &display;
            break;
        }
    }
    const QRect area = chosen->available.isEmpty() ? chosen->geometry : chosen->available;
    return area.topLeft() +
           QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2);
}

QCoro::Task<> WindowManager::prepare(QWindow* window, QSize size, const QString& title) {
    if (!window) co_return;
    window->setFlags(window->flags() & ~Qt::FramelessWindowHint);
    window->setWindowStates(Qt::WindowNoState);
    window->resize(size);
    QList<Display> displays;
    const auto screens = QGuiApplication::screens();
    for (QScreen* screen : screens)
        displays.append({screen->geometry(), screen->availableGeometry()});
    const int primary = int(screens.indexOf(QGuiApplication::primaryScreen()));
    // A Wayland client cannot place its window; the compositor does.
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        window->setPosition(centredPosition(displays, primary, QCursor::pos(), size));
    window->setTitle(title);
    window->show();
    window->raise();
    window->requestActivate();
}
