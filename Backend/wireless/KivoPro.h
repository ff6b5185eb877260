// A network data aggregator reached over a web socket: the gateway behind which base stations are found
// under its serial. The repository keeps one per serial that the cloud pages add; API paths below the
// serial go to it.
#pragma once

#include "Backend/ApiCallDelegator.h"

#include <string>

namespace Quennix
{

class KivoPro : public ApiCallDelegator
{
public:
    KivoPro(std::string serial, bool secure) : serial_(std::move(serial)), secure_(secure) {}

    const std::string& serial() const { return serial_; }
    // Base stations behind it are reached over TLS web sockets.
    bool secure() const { return secure_; }

    // The gateway's routes come with the web-socket gateway device; until then every path is unknown
    // (std::out_of_range).
    ApiCallHandler::Handler delegate(const std::string& path, const std::string& query) override;

private:
    const std::string serial_;
    const bool secure_;
};

} // namespace Quennix
