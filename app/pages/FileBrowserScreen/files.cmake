tarvio_sources(FileBrowserBinding.h FileBrowserBinding.cpp FileBrowserController.h
    FileBrowserController.cpp FileBrowserProvider.h)
tarvio_qml(FileBrowserScreen.qml)
