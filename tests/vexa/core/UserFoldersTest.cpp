/*
 * Checks how the per-user folders are derived from the environment. An absolute XDG variable
 * decides the folder; otherwise it is built from the home folder, which itself falls back to the
 * password database when HOME cannot be used. Scoped overrides of the variables keep the results
 * independent of the account that runs the tests.
 */
#include "vexa/core/UserFolders.h"

#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

using testsupport::ScopedEnv;

namespace
{

TEST(UserFolders, VariablesWinWhenAbsoluteAndTheHomeFillsIn)
{
    ScopedEnv home("HOME", "/home/q");
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    ScopedEnv cache("XDG_CACHE_HOME", nullptr);
    ScopedEnv run("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv documents("XDG_DOCUMENTS_DIR", nullptr);
    EXPECT_EQ(vexa::dataHomeFolder(), "/home/q/.local/share");
    EXPECT_EQ(vexa::cacheHomeFolder(), "/home/q/.cache");
    EXPECT_EQ(vexa::documentsFolder(), "/home/q/Documents");
    // The runtime folder has no substitute below the home folder: without its variable the path is
    // empty, and callers have to expect that.
    EXPECT_EQ(vexa::runtimeFolder(), "");
    EXPECT_EQ(vexa::programDataFolder(), "/home/q/.local/share/Tessaly/Quennix");
    EXPECT_EQ(vexa::programCacheFolder(), "/home/q/.cache/Tessaly/Quennix_Cache");

    const struct
    {
        const char* variable;
        std::filesystem::path (*folder)();
        const char* fallback;
    } rows[] = {
        {"XDG_DATA_HOME", vexa::dataHomeFolder, "/home/q/.local/share"},
        {"XDG_CACHE_HOME", vexa::cacheHomeFolder, "/home/q/.cache"},
        {"XDG_DOCUMENTS_DIR", vexa::documentsFolder, "/home/q/Documents"},
        {"XDG_RUNTIME_DIR", vexa::runtimeFolder, ""},
    };
    for (const auto& row : rows)
    {
        {
            // The inner scope ends this override before the next values are tried.
            ScopedEnv set(row.variable, "/elsewhere/x");
            EXPECT_EQ(row.folder(), "/elsewhere/x") << row.variable;
        }
        // An empty or relative value counts as no value, so the fallback must come back.
        for (const char* ignored : {"", "relative/x"})
        {
            ScopedEnv set(row.variable, ignored);
            EXPECT_EQ(row.folder(), row.fallback) << row.variable << " = " << ignored;
        }
    }
}

TEST(UserFolders, WithoutAUsableHomeThePasswordDatabaseNamesIt)
{
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    // Missing, empty and relative homes are treated alike. The data folder is checked as well, to
    // show that it builds on the replaced home.
    for (const char* home : {static_cast<const char*>(nullptr), "", "relative"})
    {
        ScopedEnv unset("HOME", home);
        ScopedEnv data("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(vexa::homeFolder(), user->pw_dir);
        EXPECT_EQ(vexa::dataHomeFolder(), std::filesystem::path(user->pw_dir) / ".local/share");
    }
}

} // namespace
