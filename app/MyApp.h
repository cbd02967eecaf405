#pragma once

#include "toolkit/Route.h"

#include <vector>

class MyAppController;
class QWindow;

// The root of the user interface: the route table, and mounting it into the window's page
// stack once start-up is through.
class MyApp {
public:
    static inline const QString initialRoute = QStringLiteral("/index");

    static std::vector<Route> routes();
    // The look of every window; call before the first QML engine loads.
    static void configureStyle();
    static void mount();
    // Starts the root controller (the tray, and what closing the window does); it stays in the
    // locator for the whole run.
    static MyAppController* registerController(QWindow* window);
};
