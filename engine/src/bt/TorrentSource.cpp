#include "bt/TorrentSource.h"

#include <libtorrent/load_torrent.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/read_resume_data.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

#include "EngineError.h"
#include "MetainfoBounds.h"
#include "bt/MetainfoDownload.h"

namespace dlengine::bt {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && lower(s.substr(0, prefix.size())) == prefix;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && lower(s.substr(s.size() - suffix.size())) == suffix;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isBareHash(std::string_view s) {
    return s.size() == 40 &&
           std::all_of(s.begin(), s.end(), [](char c) { return hexValue(c) >= 0; });
}

bool isHttp(std::string_view s) {
    return startsWith(s, "http://") || startsWith(s, "https://");
}

// The part of a URL before its query and fragment.
std::string_view urlPath(std::string_view url) {
    return url.substr(0, url.find_first_of("?#"));
}

bool isLocalTorrent(std::string_view s) {
    return s.find("://") == std::string_view::npos && endsWith(s, ".torrent");
}

std::string readLocal(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) throw EngineError("cannot read the .torrent file " + path + ": " + ec.message());
    if (size > static_cast<uintmax_t>(MetainfoDownload::kMaxBytes)) {
        throw EngineError("the .torrent file " + path + " is larger than 10 MB");
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        throw EngineError("cannot read the .torrent file " + path);
    }
    return bytes;
}

void addTrackers(lt::add_torrent_params& params, const model::Request& req,
                 const BackendSettings& settings) {
    std::set<std::string> known(params.trackers.begin(), params.trackers.end());
    auto add = [&](const std::string& url) {
        if (url.empty() || !known.insert(url).second) return;
        params.trackers.push_back(url);
        if (!params.tracker_tiers.empty()) params.tracker_tiers.push_back(0);
    };
    if (req.extra && req.extra->is_object()) {
        const auto it = req.extra->find("trackers");
        if (it != req.extra->end() && it->is_array()) {
            for (const auto& t : *it) {
                if (t.is_string()) add(t.get<std::string>());
            }
        }
    }
    for (const auto& t : settings.btTrackers) add(t);
}

lt::add_torrent_params fromMagnet(const std::string& link) {
    lt::error_code ec;
    lt::add_torrent_params params = lt::parse_magnet_uri(link, ec);
    if (ec) throw EngineError("invalid magnet link: " + ec.message());
    return params;
}

}  // namespace

bool TorrentSource::recognises(const std::string& url) {
    return startsWith(url, "magnet:") || isBareHash(url) ||
           (isHttp(url) && endsWith(urlPath(url), ".torrent")) || isLocalTorrent(url);
}

lt::add_torrent_params TorrentSource::fromRequest(const model::Request& req,
                                                  const BackendSettings& settings) {
    lt::add_torrent_params params;
    if (startsWith(req.url, "magnet:")) {
        params = fromMagnet(req.url);
    } else if (isBareHash(req.url)) {
        params = fromMagnet("magnet:?xt=urn:btih:" + req.url);
    } else if (isHttp(req.url)) {
        params = fromMetainfo(MetainfoDownload::fetch(req.url, settings));
    } else if (isLocalTorrent(req.url)) {
        params = fromMetainfo(readLocal(req.url));
    } else {
        throw EngineError("not a torrent: " + req.url);
    }
    addTrackers(params, req, settings);
    return params;
}

lt::add_torrent_params TorrentSource::fromMetainfo(std::string_view bytes) {
    try {
        const lt::load_torrent_limits bounds = limits();
        if (bytes.size() > static_cast<size_t>(bounds.max_buffer_size))
            throw std::runtime_error("the file is too large");
        return metainfo::withinBudget([copy = std::string(bytes), bounds] {
            const lt::bdecode_node root =
                lt::bdecode({copy.data(), static_cast<std::ptrdiff_t>(copy.size())},
                            bounds.max_decode_depth, bounds.max_decode_tokens);
            if (const std::string why = metainfo::tooCostly(root); !why.empty())
                throw std::runtime_error(why);
            return lt::load_torrent_parsed(root, bounds);
        });
    } catch (const std::exception& e) {
        throw EngineError(std::string("invalid .torrent file: ") + e.what());
    }
}

lt::add_torrent_params TorrentSource::fromResumeData(std::string_view bytes,
                                                     std::string_view metadata) {
    lt::error_code ec;
    lt::add_torrent_params params = lt::read_resume_data(
        {bytes.data(), static_cast<std::ptrdiff_t>(bytes.size())}, ec, limits());
    if (ec) throw EngineError("unreadable resume data: " + ec.message());
    if (!params.ti && !metadata.empty()) {
        const std::string torrent = "d4:info" + std::string(metadata) + "e";
        auto ti = std::make_shared<lt::torrent_info>(
            lt::span<const char>(torrent.data(), static_cast<std::ptrdiff_t>(torrent.size())), ec,
            lt::from_span);
        if (!ec && ti->info_hashes() == params.info_hashes) params.ti = std::move(ti);
    }
    if (!params.ti) throw EngineError("resume data without metadata");
    return params;
}

std::string TorrentSource::hashHex(const lt::info_hash_t& hashes) {
    static const char* digits = "0123456789abcdef";
    auto hex = [](auto const& digest) {
        std::string out;
        for (const char c : digest) {
            const auto u = static_cast<unsigned char>(c);
            out += digits[u >> 4];
            out += digits[u & 15];
        }
        return out;
    };
    return hashes.has_v1() ? hex(hashes.v1) : hex(hashes.v2);
}

lt::load_torrent_limits TorrentSource::limits() {
    lt::load_torrent_limits l;
    l.max_buffer_size = static_cast<int>(MetainfoDownload::kMaxBytes);
    l.max_pieces = 0x200000;
    l.max_decode_depth = 100;
    l.max_decode_tokens = 3'000'000;
    return l;
}

}  // namespace dlengine::bt
