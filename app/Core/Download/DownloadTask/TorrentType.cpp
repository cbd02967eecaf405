/*
 * Gives the stored text of a TorrentType; every value other than FILE maps to MAGNET.
 */
#include "Core/Download/DownloadTask/TorrentType.h"

QString torrentTypeText(TorrentType type) {
    return type == TorrentType::FILE ? QStringLiteral("TorrentType.FILE")
                                     : QStringLiteral("TorrentType.MAGNET");
}
