tarvio_sources(CommonNavigation.h CommonNavigation.cpp)
tarvio_qml(CommonNavigationBar.qml)
