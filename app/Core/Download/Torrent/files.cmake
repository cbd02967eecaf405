find_package(LibtorrentRasterbar 2.0 REQUIRED CONFIG)
# Debian's library is built without its asserts; the package's config would switch them on for
# our Debug builds, and they change the layout of its classes.
get_target_property(_lt_defs LibtorrentRasterbar::torrent-rasterbar INTERFACE_COMPILE_DEFINITIONS)
list(FILTER _lt_defs EXCLUDE REGEX "TORRENT_USE_ASSERTS")
set_target_properties(LibtorrentRasterbar::torrent-rasterbar PROPERTIES
    INTERFACE_COMPILE_DEFINITIONS "${_lt_defs}")
tarvio_sources(MyTorrent.h MyTorrent.cpp)
tarvio_libs(LibtorrentRasterbar::torrent-rasterbar)
