tarvio_sources(TorrentType.h TorrentType.cpp DownloadStatus.h DownloadStatus.cpp Source.h Source.cpp
    InfoHash.h InfoHash.cpp DownloadTask.h DownloadTask.cpp TaskHost.h
    TaskFailure.h TaskFailure.cpp)
