/*
 * Turns a task's URL into libtorrent add parameters: a magnet link, a bare 40-digit hex hash, an
 * http(s) URL whose path ends in .torrent, or a local .torrent path. It also reads resume data. An
 * info dictionary kept from an earlier run supplies the torrent when a magnet link carries no
 * metadata or when a .torrent cannot be fetched, read or parsed, but for links only when the
 * hashes agree. Trackers from the request and from settings are appended on a tier after the
 * torrent's own. dropIfPrivate can strip the settings trackers again once metadata shows the
 * torrent to be private. Metainfo and resume data are parsed within the bounds from limits().
 */
#include "bt/TorrentSource.h"

#include <libtorrent/announce_entry.hpp>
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
    // Exactly 40 hex digits in either case, the length of a hex v1 info hash.
    return s.size() == 40 &&
           std::all_of(s.begin(), s.end(), [](char c) { return hexValue(c) >= 0; });
}

bool isHttp(std::string_view s) {
    return startsWith(s, "http://") || startsWith(s, "https://");
}

// The part of a URL before its query and fragment.
std::string_view urlPath(std::string_view url) {
    // With neither "?" nor "#", find returns npos and substr keeps the whole URL.
    return url.substr(0, url.find_first_of("?#"));
}

bool isLocalTorrent(std::string_view s) {
    // A string with no scheme that ends in .torrent, in any case, is taken as a file path.
    return s.find("://") == std::string_view::npos && endsWith(s, ".torrent");
}

std::string readLocal(const std::string& path) {
    std::error_code ec;
    // The size is checked before reading, so an oversized file is refused without being loaded.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) throw EngineError("cannot read the .torrent file " + path + ": " + ec.message());
    if (size > static_cast<uintmax_t>(MetainfoDownload::kMaxBytes)) {
        throw EngineError("the .torrent file " + path + " is larger than 10 MB");
    }
    std::ifstream in(path, std::ios::binary);
    // The buffer is sized from file_size; if the file holds fewer bytes when read, read fails and
    // this throws.
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        throw EngineError("cannot read the .torrent file " + path);
    }
    return bytes;
}

// The tier after the torrent's own: with libtorrent's defaults a tier that answers ends the
// announce, so a tracker added beside the torrent's first tier would hide its later ones.
int tierAfterOwn(lt::add_torrent_params& params) {
    // A tracker without a tier of its own shares the one listed before it.
    params.tracker_tiers.resize(params.trackers.size(),
                                params.tracker_tiers.empty() ? 0 : params.tracker_tiers.back());
    // Starting at -1 when there are no trackers makes the new tier 0. Example: list tiers {0,1}
    // and metadata tiers up to 2 give 3.
    int last = params.trackers.empty() ? -1 : 0;
    for (const int tier : params.tracker_tiers) last = std::max(last, tier);
    if (params.ti) {
        for (const lt::announce_entry& t : params.ti->trackers())
            last = std::max(last, int{t.tier});
    }
    return last + 1;
}

void addTrackers(lt::add_torrent_params& params, const model::Request& req,
                 const BackendSettings& settings, std::vector<std::string>* added) {
    // Trackers already present seed the set, so a URL already listed, or given twice across the
    // request and settings, is added only once; empty URLs are skipped.
    std::set<std::string> known(params.trackers.begin(), params.trackers.end());
    // Computed before anything is appended, so every added tracker shares one tier.
    const int tier = tierAfterOwn(params);
    auto add = [&](const std::string& url) {
        if (url.empty() || !known.insert(url).second) return false;
        params.trackers.push_back(url);
        params.tracker_tiers.push_back(tier);
        return true;
    };
    // Trackers from the request's extra "trackers" array are added even for a private torrent, and
    // they are never reported through added.
    if (req.extra && req.extra->is_object()) {
        const auto it = req.extra->find("trackers");
        if (it != req.extra->end() && it->is_array()) {
            for (const auto& t : *it) {
                if (t.is_string()) add(t.get<std::string>());
            }
        }
    }
    // A private torrent's info hash must not reach trackers other than its own.
    if (params.ti && params.ti->priv()) return;
    // Only these settings trackers are reported through added. For a magnet without metadata,
    // privacy is not yet known, so they go in and are left for dropIfPrivate to remove.
    for (const auto& t : settings.btTrackers) {
        if (add(t) && added) added->push_back(t);
    }
}

// An info dictionary as a torrent, or null when it is not one.
std::shared_ptr<lt::torrent_info> fromInfo(std::string_view metadata) {
    if (metadata.empty()) return nullptr;
    // Wraps the raw info dictionary in a bencoded dictionary under the key "info", so torrent_info
    // can parse it as a whole .torrent.
    const std::string torrent = "d4:info" + std::string(metadata) + "e";
    lt::error_code ec;
    auto ti = std::make_shared<lt::torrent_info>(
        lt::span<const char>(torrent.data(), static_cast<std::ptrdiff_t>(torrent.size())), ec,
        lt::from_span);
    // A parse failure yields null instead of throwing.
    return ec ? nullptr : ti;
}

// Whether the hashes a link or resume data names are those of the metadata: a magnet link may
// name only one of a hybrid torrent's two.
bool sameTorrent(const lt::info_hash_t& named, const lt::info_hash_t& metadata) {
    // A link naming neither hash matches nothing. Otherwise each hash the link does name must
    // equal the metadata's.
    if (!named.has_v1() && !named.has_v2()) return false;
    return (!named.has_v1() || named.v1 == metadata.v1) &&
           (!named.has_v2() || named.v2 == metadata.v2);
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
                                                  const BackendSettings& settings,
                                                  std::string_view metadata,
                                                  std::vector<std::string>* added) {
    lt::add_torrent_params params;
    if (startsWith(req.url, "magnet:")) {
        params = fromMagnet(req.url);
    } else if (isBareHash(req.url)) {
        // A bare hash is treated as a v1 btih magnet link.
        params = fromMagnet("magnet:?xt=urn:btih:" + req.url);
    } else if (isHttp(req.url) || isLocalTorrent(req.url)) {
        try {
            // Downloaded and local files both pass through fromMetainfo, so both meet the same
            // bounds.
            params = fromMetainfo(isHttp(req.url) ? MetainfoDownload::fetch(req.url, settings)
                                                  : readLocal(req.url));
        } catch (const EngineError&) {
            // The kept metadata is the torrent; only the file's trackers are lost.
            params.ti = fromInfo(metadata);
            // With no usable kept metadata, the original fetch, read or parse error is rethrown.
            if (!params.ti) throw;
        }
    } else {
        throw EngineError("not a torrent: " + req.url);
    }
    // For a magnet, kept metadata is used only if its hashes agree with the link's; otherwise the
    // torrent is added without metadata.
    if (!params.ti) {
        if (auto ti = fromInfo(metadata); ti && sameTorrent(params.info_hashes, ti->info_hashes()))
            params.ti = std::move(ti);
    }
    addTrackers(params, req, settings, added);
    return params;
}

bool TorrentSource::dropIfPrivate(lt::add_torrent_params& params,
                                  const std::vector<std::string>& added) {
    // Nothing changes unless metadata is present, marks the torrent private, and added trackers
    // were recorded.
    if (!params.ti || !params.ti->priv() || added.empty()) return false;
    const std::set<std::string> drop(added.begin(), added.end());
    std::vector<std::string> trackers;
    std::vector<int> tiers;
    for (size_t i = 0; i < params.trackers.size(); ++i) {
        if (drop.contains(params.trackers[i])) continue;
        trackers.push_back(params.trackers[i]);
        // Tiers stay in step with the trackers that are kept.
        if (i < params.tracker_tiers.size()) tiers.push_back(params.tracker_tiers[i]);
    }
    bool dropped = trackers.size() != params.trackers.size();
    params.trackers = std::move(trackers);
    params.tracker_tiers = std::move(tiers);
    // Metadata from a torrent of the session lists that torrent's trackers as well.
    const auto& listed = params.ti->trackers();
    // The trackers inside the metadata are checked as well, since params.trackers alone may not
    // list them all.
    if (std::any_of(listed.begin(), listed.end(),
                    [&](const lt::announce_entry& t) { return drop.contains(t.url); })) {
        // A fresh copy is edited, which leaves the object params.ti pointed to unchanged.
        auto ti = std::make_shared<lt::torrent_info>(*params.ti);
        ti->clear_trackers();
        for (const lt::announce_entry& t : listed) {
            if (!drop.contains(t.url)) ti->add_tracker(t.url, t.tier);
        }
        params.ti = std::move(ti);
        dropped = true;
    }
    return dropped;
}

lt::add_torrent_params TorrentSource::fromMetainfo(std::string_view bytes) {
    try {
        const lt::load_torrent_limits bounds = limits();
        // Oversized input is refused before any decoding starts.
        if (bytes.size() > static_cast<size_t>(bounds.max_buffer_size))
            throw std::runtime_error("the file is too large");
        // The bytes are copied into the callable so that it owns its input. tooCostly can reject
        // the decoded tree before load_torrent_parsed builds the parameters.
        return metainfo::withinBudget([copy = std::string(bytes), bounds] {
            const lt::bdecode_node root =
                lt::bdecode({copy.data(), static_cast<std::ptrdiff_t>(copy.size())},
                            bounds.max_decode_depth, bounds.max_decode_tokens);
            if (const std::string why = metainfo::tooCostly(root); !why.empty())
                throw std::runtime_error(why);
            return lt::load_torrent_parsed(root, bounds);
        });
    } catch (const std::exception& e) {
        // Every exception, including the size check and library errors, becomes one EngineError
        // with a common prefix.
        throw EngineError(std::string("invalid .torrent file: ") + e.what());
    }
}

lt::add_torrent_params TorrentSource::fromResumeData(std::string_view bytes,
                                                     std::string_view metadata) {
    lt::error_code ec;
    lt::add_torrent_params params = lt::read_resume_data(
        {bytes.data(), static_cast<std::ptrdiff_t>(bytes.size())}, ec, limits());
    if (ec) throw EngineError("unreadable resume data: " + ec.message());
    if (!params.ti) {
        // Here the hashes must match exactly, unlike the partial match allowed for links.
        if (auto ti = fromInfo(metadata); ti && ti->info_hashes() == params.info_hashes)
            params.ti = std::move(ti);
    }
    // Resume data is usable only with metadata, either its own or the kept info dictionary.
    if (!params.ti) throw EngineError("resume data without metadata");
    return params;
}

std::vector<lt::tcp::endpoint> TorrentSource::linkPeers(const std::string& url) {
    // Returns the peers a magnet link lists; input that is not a magnet link, or is malformed,
    // gives an empty list.
    if (!startsWith(url, "magnet:")) return {};
    lt::error_code ec;
    lt::add_torrent_params params = lt::parse_magnet_uri(url, ec);
    if (ec) return {};
    return std::move(params.peers);
}

std::string TorrentSource::hashHex(const lt::info_hash_t& hashes) {
    static const char* digits = "0123456789abcdef";
    auto hex = [](auto const& digest) {
        std::string out;
        for (const char c : digest) {
            const auto u = static_cast<unsigned char>(c);
            // High nibble first, then the low one: byte 0xAB gives "ab".
            out += digits[u >> 4];
            out += digits[u & 15];
        }
        return out;
    };
    // The v1 hash is preferred. A torrent without v1 gives its 64-digit v2 hash.
    return hashes.has_v1() ? hex(hashes.v1) : hex(hashes.v2);
}

lt::load_torrent_limits TorrentSource::limits() {
    lt::load_torrent_limits l;
    // The buffer cap equals the download cap, so any file that passes the fetch or local-size
    // check is not refused for size here.
    l.max_buffer_size = static_cast<int>(MetainfoDownload::kMaxBytes);
    l.max_pieces = 0x200000;
    l.max_decode_depth = 100;
    l.max_decode_tokens = 3'000'000;
    return l;
}

}  // namespace dlengine::bt
