#include "MyApp.h"

std::vector<Route> MyApp::routes() {
    return {
        {QStringLiteral("/notFound"), QStringLiteral("pages/NotFoundScreen/NotFoundScreen.qml"),
         nullptr, Transition::Default, nullptr},
    };
}
