tarvio_sources(DirectoryEntry.h DirectoryEntry.cpp DirectoryEntryModel.h DirectoryEntryModel.cpp
    DirectoryBrowserController.h DirectoryBrowserController.cpp)
tarvio_qml(TarvControlBackButton.qml)
