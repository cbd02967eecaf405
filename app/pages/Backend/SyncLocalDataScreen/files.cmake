tarvio_sources(SyncLocalDataProvider.h SyncLocalDataProvider.cpp SyncLocalDataController.h
    SyncLocalDataController.cpp SyncLocalDataBinding.h SyncLocalDataBinding.cpp)
tarvio_qml(SyncLocalDataScreen.qml)
