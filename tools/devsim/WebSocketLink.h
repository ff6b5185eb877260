// The web-socket face of a simulator (--ws, --wss): the same device behind a web-socket upgrade on
// 127.0.0.1, over TLS with a PEM certificate and key for --wss.
#pragma once

#include "tools/devsim/Link.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace devsim
{

struct TlsFiles
{
    std::string certificate;
    std::string key;
};

// Throws on a port it cannot take or TLS files it cannot read.
std::unique_ptr<Link> openWebSocketLink(std::uint16_t port, const std::optional<TlsFiles>& tls);

} // namespace devsim
