tarvio_sources(MyTorrent.h MyTorrent.cpp)
tarvio_libs(LibtorrentRasterbar::torrent-rasterbar metainfo_bounds)
