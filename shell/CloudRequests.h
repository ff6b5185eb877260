// The page's calls to the cloud service go through the program: the request hook hands every request for the
// cloud addresses (the configured authentication and API bases) to the backend's cloud client, which sends it on
// with the session the program keeps. Only the program's own pages may make them; the page gets status, type and
// body with CORS headers for its own origin, never a cookie.
//
// A call that got no usable answer (unreachable, untrusted certificate, time-out, unreadable answer) is answered
// with status 502, the header "X-Cloud-Failure: 1" and the JSON {message: cause}: the page treats it as a
// network failure and shows the cause.
#pragma once

#include "Backend/cloud/CloudClient.h"

#include <map>
#include <memory>
#include <string>

namespace client
{

// The cloud settings from the switches --cloud-auth-url, --cloud-api-url, --cloud-allow-http and
// --cloud-timeout=S; throws std::invalid_argument for a time-out that is not a positive whole number.
Quennix::CloudClient::Settings cloudSettings(const std::map<std::string, std::string>& switches);

// Gives the hook's handler for the cloud addresses a client with these settings, whose session lives in the
// program's data folder (settings without addresses: the hook takes no cloud request).
void registerCloudRequests(const Quennix::CloudClient::Settings& settings);

} // namespace client
