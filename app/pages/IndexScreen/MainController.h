#pragma once

#include "toolkit/Controller.h"

// Registered with the start page for the pages that follow it; holds no state of its own.
class MainController : public Controller {
    Q_OBJECT
public:
    using Controller::Controller;
};
