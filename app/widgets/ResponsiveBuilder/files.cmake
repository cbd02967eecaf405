tarvio_sources(ScreenLayout.h ScreenLayout.cpp)
tarvio_qml(ResponsiveBuilder.qml)
