tarvio_sources(TorrentType.h TorrentType.cpp)
