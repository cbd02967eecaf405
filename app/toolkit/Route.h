#pragma once

#include "toolkit/Binding.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

enum class Transition { Default, None };

// One entry of the route table. `page` is a QML file under the router's page root; `properties` is
// what the builder hands the page besides its controller, built anew each time the route is
// entered.
struct Route {
    QString name;
    QString page;
    std::function<std::unique_ptr<Binding>()> binding;
    Transition transition = Transition::Default;
    std::function<QVariantMap(const QVariant& arguments)> properties;
};
