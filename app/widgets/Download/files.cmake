tarvio_sources(DownloadItemController.h DownloadItemController.cpp DownloadItemState.h
    DownloadItemState.cpp)
tarvio_qml(DownloadItem.qml TaskConfirmDialog.qml)
