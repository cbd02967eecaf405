tarvio_sources(IndexBinding.h IndexBinding.cpp IndexController.h IndexController.cpp
    MainController.h MainProvider.h)
tarvio_qml(IndexScreen.qml)
