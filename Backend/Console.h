// The backend's log calls. Each writes one line to the program's one log sink (vexa/core/Log.h), which
// the shell carries to the page's console and to the debug log.
#pragma once

#include "vexa/core/Log.h"

#include <string>

namespace Quennix
{

// window.console.info / warn / error in the page.
inline void consoleInfo(const std::string& text)
{
    vexa::log::info(text);
}
inline void consoleWarn(const std::string& text)
{
    vexa::log::warning(text);
}
inline void consoleError(const std::string& text)
{
    vexa::log::error(text);
}
// The page's developer-mode log.
inline void logIfDeveloperMode(const std::string& text)
{
    vexa::log::debug(text);
}

} // namespace Quennix
