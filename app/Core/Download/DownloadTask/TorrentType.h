#pragma once

#include <QString>

// What the torrent parser is given: a .torrent file (its path or its bytes) or a magnet link.
// The value names are those of the stored texts; FILE only shadows C's FILE inside the scope.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class TorrentType { FILE, MAGNET };
#pragma GCC diagnostic pop

// "TorrentType." followed by the value's name.
QString torrentTypeText(TorrentType type);
