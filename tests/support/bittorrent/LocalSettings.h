// Session settings for the fixtures and the benchmark: 127.0.0.1 only, nothing discovered.
#pragma once

#include <libtorrent/settings_pack.hpp>

namespace fixtures {

inline lt::settings_pack localSettings() {
    lt::settings_pack s;
    s.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
    s.set_bool(lt::settings_pack::enable_dht, false);
    s.set_bool(lt::settings_pack::enable_lsd, false);
    s.set_bool(lt::settings_pack::enable_upnp, false);
    s.set_bool(lt::settings_pack::enable_natpmp, false);
    return s;
}

}  // namespace fixtures
