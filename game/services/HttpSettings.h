#pragma once
// The online services' addresses, read from "services.json" in the writable folder:
//   "game_server"  the game server (host name for https, or a URL)       default "": none
//   "switch_url"   the promotion switch's server or URL                  default "": none
//   "tls_ca_file"  a CA bundle to verify servers with                     default "": the system's
// With no address nothing is sent. Plain http is accepted only for this machine's loopback.

#include <string>

struct HttpSettings {
    std::string gameServer, switchUrl, caFile;

    // Reads the file (a missing file or key gives the defaults; a damaged file is logged).
    static HttpSettings load(const std::string& path);
    static std::string defaultPath();
    // Hands the values to the transfers, the game-server requester and the switch.
    void apply() const;
};
