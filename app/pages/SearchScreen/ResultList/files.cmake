tarvio_sources(FileListModel.h FileListModel.cpp ResultListProvider.h ResultListProvider.cpp
    ResultListController.h ResultListController.cpp)
tarvio_qml(ResultArea.qml BackToTopButton.qml)
