#pragma once

#include "toolkit/Route.h"

#include <vector>

// The root of the user interface: the route table and the window that hosts the page stack.
class MyApp {
public:
    static std::vector<Route> routes();
};
