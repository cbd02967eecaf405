tarvio_sources(SearchBinding.h SearchBinding.cpp SearchScreenController.h
    SearchScreenController.cpp SearchProvider.h SearchProvider.cpp)
tarvio_qml(SearchScreen.qml SearchTopBar.qml SearchDrawer.qml HotDaysBar.qml FilterPanel.qml)
