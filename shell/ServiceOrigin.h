// The cloud service's origin under which the page is loaded, as the shell's text values.
#pragma once

#include "Backend/StartupTables.h"

#include <string>

namespace client
{

inline const std::string& serviceHost()
{
    static const std::string host(Quennix::serviceHost);
    return host;
}

inline const std::string& serviceOrigin()
{
    static const std::string text(Quennix::origin);
    return text;
}

} // namespace client
