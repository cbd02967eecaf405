tarvio_sources(ServerListModel.h ServerListModel.cpp BackendProvider.h BackendProvider.cpp
    BackendController.h BackendController.cpp BackendBinding.h BackendBinding.cpp)
tarvio_qml(BackendScreen.qml BackendConfirmDialog.qml)
