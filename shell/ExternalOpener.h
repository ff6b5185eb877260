// Hands a URL to the desktop's opener (xdg-open). Only http, https and mailto leave the program;
// anything else is dropped.
#pragma once

#include <functional>
#include <string>

namespace client
{

// True when the URL was handed on. The opener runs with an argument vector, never through a shell.
bool openExternal(const std::string& url);

// Replaces what starts the opener (tests); empty restores xdg-open.
void setExternalOpener(std::function<void(const std::string& url)> opener);

} // namespace client
