tarvio_sources(DownloadAPIProvider.h DownloadAPIProvider.cpp DownloadManager.h DownloadManager.cpp
    DownloadManagerEngine.cpp DownloadManagerOperations.cpp DownloadManagerTaskTable.cpp
    DownloadManagerReports.cpp DownloadTaskListModel.h DownloadTaskListModel.cpp SavePath.h
    SavePath.cpp)
