tarvio_sources(DownloadBinding.h DownloadBinding.cpp DownloadController.h DownloadController.cpp
    DownloadFilterModel.h DownloadFilterModel.cpp DownloadProvider.h)
tarvio_qml(DownloadScreen.qml ResolveDialog.qml)
