/*
 * Defines the Controller constructor, which only passes the parent to QObject.
 */
#include "toolkit/Controller.h"

Controller::Controller(QObject* parent) : QObject(parent) {}
