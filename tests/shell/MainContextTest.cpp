/*
 * Follows command line switches from argv to the settings they decide. ParseSwitches turns the
 * arguments into a map, from which MainContextImpl derives the start address, background colour
 * and browser switches, and ClientApp the process type. The last test is separate and checks the
 * message printed for a missing installation file.
 */
#include "shell/MainContext.h"
#include "Backend/StartupTables.h"
#include "shell/ClientApp.h"
#include "shell/ProcessStart.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

// Builds an argv as main would get it, with the program name in front. The pointers refer to the
// strings in the local vector, so they are collected only after the insertion, which may move
// those strings.
std::map<std::string, std::string> switchesOf(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "quennix");
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    return client::ParseSwitches(static_cast<int>(argv.size()), argv.data());
}

TEST(MainContext, SwitchesAndTheirDefaults)
{
    // Five arguments give three entries: "plain" has no dashes and the bare "--" has no name, so
    // neither is stored. A switch without a value and one with nothing after the equals sign both
    // map to an empty string.
    const auto switches = switchesOf({"--url=", "--headless", "plain", "--remote-debugging-port=9222", "--"});
    EXPECT_EQ(switches.at("url"), "");
    EXPECT_EQ(switches.at("headless"), "");
    EXPECT_EQ(switches.at("remote-debugging-port"), "9222");
    EXPECT_EQ(switches.size(), 3u);

    // A url switch that is present but empty counts as not given, and the built-in start address
    // is used.
    EXPECT_EQ(client::MainContextImpl(switches).GetMainURL(), Quennix::startUrl);
    EXPECT_EQ(client::MainContextImpl(switchesOf({"--url=https://x.test/a"})).GetMainURL(), "https://x.test/a");
}

TEST(MainContext, ColourNames)
{
    // Colours are alpha, red, green, blue from the highest byte down, so opaque red is 0xFFFF0000.
    // Case is ignored, but the whole name must match, and anything unknown, hex notation included,
    // gives 0.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"red", 0xFFFF0000},   {"ReD", 0xFFFF0000},  {"white", 0xFFFFFFFF},
        {"black", 0xFF000000}, {"blue", 0xFF0000FF}, {"green", 0xFF00FF00},
        {"#ff0000", 0},        {"redd", 0},          {"", 0},
    };
    for (const auto& [name, colour] : cases)
        EXPECT_EQ(client::ParseColorName(name), colour) << name;
    // The 0 for an unknown name is not used as a colour; the context falls back to its own dark
    // grey.
    EXPECT_EQ(client::MainContextImpl(switchesOf({"--background-color=redd"})).GetBackgroundColor(), 0xFF181818u);
    EXPECT_EQ(client::MainContextImpl(switchesOf({"--background-color=Red"})).GetBackgroundColor(), 0xFFFF0000u);
}

TEST(MainContext, ShaderCacheSwitchOnlyWithoutACachePath)
{
    auto has = [](const std::vector<std::string>& all, const std::string& one)
    { return std::find(all.begin(), all.end(), one) != all.end(); };
    EXPECT_TRUE(has(client::MainContextImpl(switchesOf({})).BrowserSwitches(), "--disable-gpu-shader-disk-cache"));
    EXPECT_FALSE(has(client::MainContextImpl(switchesOf({"--cache-path=/tmp/x"})).BrowserSwitches(),
                     "--disable-gpu-shader-disk-cache"));
}

TEST(ClientApp, ProcessTypeFromTheTypeSwitch)
{
    using Type = client::ClientApp::ProcessType;
    EXPECT_EQ(client::ClientApp::DetectProcessType(switchesOf({})), Type::Browser);
    EXPECT_EQ(client::ClientApp::DetectProcessType(switchesOf({"--type=renderer"})), Type::Renderer);
    // Unlike colour names, the type is compared with its case, so "Renderer" is not the renderer.
    EXPECT_EQ(client::ClientApp::DetectProcessType(switchesOf({"--type=Renderer"})), Type::Other);
    EXPECT_EQ(client::ClientApp::DetectProcessType(switchesOf({"--type=gpu-process"})), Type::Other);
}

// A missing file is named with what brings it back on this system; no text sends the user to an installer.
TEST(MainContext, AMissingFileIsNamedWithItsRemedy)
{
    // With no display named in the environment, the message is expected on stderr, where the
    // capture can read it.
    testsupport::ScopedEnv display("DISPLAY", nullptr);
    testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(client::checkInstallationFiles("/nonexistent/quennix-test/chromium"));
    const std::string box = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(box.find("/nonexistent/quennix-test/chromium (the browser: install the chromium package"),
              std::string::npos)
        << box;
    EXPECT_EQ(box.find("installer"), std::string::npos) << box;
    EXPECT_EQ(box.find("Repair"), std::string::npos) << box;
}

} // namespace
