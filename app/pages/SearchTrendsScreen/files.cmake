tarvio_sources(SearchTrendsBinding.h SearchTrendsBinding.cpp SearchTrendsController.h
    SearchTrendsController.cpp SearchTrendsProvider.h)
tarvio_qml(SearchTrendsScreen.qml ClearHistoryDialog.qml)
