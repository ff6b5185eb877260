// A network data aggregator reached over a web socket: the gateway behind which base stations are found
// under its serial. The repository keeps one per serial that the cloud pages add; API paths below the
// serial go to it. Its one route, "webSocketDevice", connects the aggregator's base station and adds it to
// the repository with the gateway's serial as its parent device.
#pragma once

#include "Backend/ApiCallDelegator.h"

#include <memory>
#include <string>

namespace Quennix
{

class KivoPro : public ApiCallDelegator, public std::enable_shared_from_this<KivoPro>
{
public:
    KivoPro(std::string serial, bool secure) : serial_(std::move(serial)), secure_(secure) {}

    const std::string& serial() const { return serial_; }
    // Base stations behind it are reached over TLS web sockets.
    bool secure() const { return secure_; }

    // "webSocketDevice"; any other path is unknown (std::out_of_range).
    ApiCallHandler::Handler delegate(const std::string& path, const std::string& query) override;

    // POST {string "ws://" or "wss://" URL, uint port}: names the base station there (up to 7 s), then adds
    // it or connects the stored one; replies {uint 0, string name}. 503-003 when that base station is
    // connected already; an error when it does not answer or stays disconnected, and then nothing is added.
    void api_webSocketDevice(const client::Request& request, ApiCallHandler::ResponseBody& reply);

private:
    const std::string serial_;
    const bool secure_;
};

} // namespace Quennix
