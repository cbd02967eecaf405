tarvio_sources(DownloadManager.h DownloadManager.cpp DownloadTaskListModel.h
    DownloadTaskListModel.cpp SavePath.h SavePath.cpp)
