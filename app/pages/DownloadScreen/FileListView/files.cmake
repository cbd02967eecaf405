tarvio_sources(FileIcon.h FileIcon.cpp FileTreeModel.h FileTreeModel.cpp)
tarvio_qml(FileListView.qml)
