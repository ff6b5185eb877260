// The user's folders by the XDG base-directory rules, read in this one place: environment variables that
// are empty or relative are ignored, and the home folder comes from the password database when HOME is
// not usable. An empty path means the folder is not known (no home folder at all).
#pragma once

#include <filesystem>

namespace vexa
{

std::filesystem::path homeFolder();
// $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path dataHomeFolder();
// $XDG_CACHE_HOME, else ~/.cache.
std::filesystem::path cacheHomeFolder();
// $XDG_RUNTIME_DIR; empty when it is not set (it has no default).
std::filesystem::path runtimeFolder();
// $XDG_DOCUMENTS_DIR, else ~/Documents.
std::filesystem::path documentsFolder();

// The program's own folders: data home + "/Tessaly/Quennix" and cache home + "/Tessaly/Quennix_Cache".
std::filesystem::path programDataFolder();
std::filesystem::path programCacheFolder();

} // namespace vexa
