/*
 * Finds the user's folders from the environment and builds the program's own below them. A usable
 * variable comes first; the data, cache and documents folders otherwise fall back to a place below
 * the home folder. An unknown folder travels through these steps as an empty path, and nothing
 * here creates a folder or checks that it exists.
 */
#include "vexa/core/UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace vexa
{

namespace
{

std::filesystem::path absoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::filesystem::path(value) : std::filesystem::path();
}

// The variable, else `fallback` below the home folder.
std::filesystem::path folderOr(const char* variable, const char* fallback)
{
    if (auto folder = absoluteVariable(variable); !folder.empty())
        return folder;
    const auto home = homeFolder();
    return home.empty() ? home : home / fallback;
}

std::filesystem::path below(const std::filesystem::path& base, const char* name)
{
    // An empty base must stay empty: joining would give the relative path "Tessaly/Quennix",
    // resolved against the working directory.
    return base.empty() ? base : base / "Tessaly" / name;
}

} // namespace

std::filesystem::path homeFolder()
{
    if (auto home = absoluteVariable("HOME"); !home.empty())
        return home;
    const passwd* user = ::getpwuid(::getuid());
    return user && user->pw_dir && user->pw_dir[0] == '/' ? std::filesystem::path(user->pw_dir)
                                                          : std::filesystem::path();
}

std::filesystem::path dataHomeFolder()
{
    return folderOr("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path cacheHomeFolder()
{
    return folderOr("XDG_CACHE_HOME", ".cache");
}

std::filesystem::path runtimeFolder()
{
    return absoluteVariable("XDG_RUNTIME_DIR");
}

std::filesystem::path documentsFolder()
{
    return folderOr("XDG_DOCUMENTS_DIR", "Documents");
}

std::filesystem::path programDataFolder()
{
    return below(dataHomeFolder(), "Quennix");
}

std::filesystem::path programCacheFolder()
{
    return below(cacheHomeFolder(), "Quennix_Cache");
}

} // namespace vexa
