tarvio_sources(DownloadAPIProvider.h DownloadAPIProvider.cpp DownloadManager.h DownloadManager.cpp
    DownloadTaskListModel.h DownloadTaskListModel.cpp SavePath.h SavePath.cpp)
