tarvio_sources(MyApp.h MyApp.cpp MyAppController.h MyAppController.cpp)
tarvio_qml(MyApp.qml)
tarvio_sources(Global.h Global.cpp)
