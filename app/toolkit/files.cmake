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
    StartRoute.h StartRoute.cpp
    Translation.h Translation.cpp
)
tarvio_qml(AppDialog.qml DialogHost.qml NotificationBar.qml RouterView.qml)
# Test builds can open any route from outside; release builds compile the switch out.
if(TARVIO_BUILD_TESTS)
    set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/StartRoute.cpp PROPERTIES
        COMPILE_DEFINITIONS TARVIO_START_ROUTE_SWITCH)
endif()
