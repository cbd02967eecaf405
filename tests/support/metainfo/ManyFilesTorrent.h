// .torrent files, bencoded by hand, with as many files as a test wants: the kind that costs
// libtorrent time growing with the square of their duplicate paths.
#pragma once

#include <functional>
#include <string>

namespace metainfo_test {

inline std::string bencoded(const std::string& text) {
    return std::to_string(text.size()) + ':' + text;
}

// A torrent named `name` of `count` one-byte files, file i at the one-element path `path(i)`.
inline std::string manyFilesTorrent(const std::string& name, int count,
                                    const std::function<std::string(int)>& path) {
    std::string files;
    for (int i = 0; i < count; ++i) files += "d6:lengthi1e4:pathl" + bencoded(path(i)) + "ee";
    const int pieceLength = 16384;
    const int pieces = (count + pieceLength - 1) / pieceLength;
    return "d4:infod5:filesl" + files + "e4:name" + bencoded(name) + "12:piece lengthi" +
           std::to_string(pieceLength) + "e6:pieces" + bencoded(std::string(20 * pieces, 'p')) +
           "ee";
}

}  // namespace metainfo_test
