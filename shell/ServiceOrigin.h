// The cloud service's origin under which the page is loaded; its "/Quennix/" paths never leave the
// program.
#pragma once

#include <string>

namespace client
{

inline const std::string& serviceHost()
{
    static const std::string host = "cumulix.tessaly.com";
    return host;
}

inline const std::string& serviceOrigin()
{
    static const std::string origin = "https://" + serviceHost();
    return origin;
}

} // namespace client
