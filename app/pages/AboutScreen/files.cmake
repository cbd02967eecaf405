tarvio_sources(AbountBinding.h AboutController.h AboutController.cpp AboutProvider.h)
tarvio_qml(AboutScreen.qml)
