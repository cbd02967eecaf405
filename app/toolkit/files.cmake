tarvio_sources(
    Async.h Async.cpp
    Binding.h
    Controller.h Controller.cpp
    Dialogs.h Dialogs.cpp
    Locator.h Locator.cpp
    Notifier.h Notifier.cpp
    Route.h RouteResult.h
    RouteScope.h RouteScope.cpp
    Router.h Router.cpp
    Translation.h Translation.cpp
)
tarvio_qml(AppDialog.qml DialogHost.qml NotificationBar.qml RouterView.qml)
