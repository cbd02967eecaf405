tarvio_sources(DailyStatistics.h DailyStatistics.cpp ActiveStatisticsController.h
    ActiveStatisticsController.cpp ActiveStatisticsBinding.h ActiveStatisticsBinding.cpp)
tarvio_qml(ActiveStatisticsScreen.qml StatisticsCard.qml)
