tarvio_sources(MyApp.h MyApp.cpp)
tarvio_qml(MyApp.qml)
tarvio_sources(Global.h Global.cpp)
