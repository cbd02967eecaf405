tarvio_sources(MyApp.h MyApp.cpp)
tarvio_qml(MyApp.qml)
