tarvio_sources(CopySearchBinding.h CopySearchBinding.cpp CopySearchScreenController.h
    CopySearchScreenController.cpp CopySearchProvider.h CopySearchProvider.cpp)
tarvio_qml(CopySearchScreen.qml)
