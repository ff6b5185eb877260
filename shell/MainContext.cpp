/*
 * Turns command-line switches into the browser process's settings and checks for the files it
 * needs. The constructor reads the switches once and fills in defaults; BrowserSwitches later
 * builds its list from what was stored. checkInstallationFiles stands apart and uses none of that
 * state.
 */
#include "shell/MainContext.h"

#include "Backend/StartupTables.h"
#include "Backend/Utils.h"
#include "runtime/platform/ChildProcess.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/filesystem/operations.hpp>

namespace client
{

// 0 can stand for "unknown" because each known colour has an alpha of FF; "Red" gives 0xFFFF0000.
// Adding a fully transparent black would break that.
std::uint32_t ParseColorName(const std::string& name)
{
    const std::string lower = boost::algorithm::to_lower_copy(name);
    if (lower == "black")
        return 0xFF000000;
    if (lower == "blue")
        return 0xFF0000FF;
    if (lower == "green")
        return 0xFF00FF00;
    if (lower == "red")
        return 0xFFFF0000;
    if (lower == "white")
        return 0xFFFFFFFF;
    return 0;
}

MainContextImpl::MainContextImpl(const std::map<std::string, std::string>& switches)
{
    if (auto it = switches.find("url"); it != switches.end())
        mainUrl_ = it->second;
    // Covers a missing switch as well as "--url=" with nothing after it.
    if (mainUrl_.empty())
        mainUrl_ = std::string(Quennix::startUrl);
    if (auto it = switches.find("background-color"); it != switches.end())
        backgroundColor_ = ParseColorName(it->second);
    // A missing switch and an unknown colour name both arrive here as 0 and get the opaque dark
    // grey.
    if (backgroundColor_ == 0)
        backgroundColor_ = 0xFF181818;
    // Only the presence of the switch counts; a value given with it is not read here.
    cachePathGiven_ = switches.count("cache-path") > 0;
}

std::vector<std::string> MainContextImpl::BrowserSwitches() const
{
    // The background colour has no switch of the browser's own: its headless mode reads one of that
    // name as a command to capture the page and quit.
    std::vector<std::string> result;
    if (!cachePathGiven_)
        result.push_back("--disable-gpu-shader-disk-cache");
    for (const char* fixed : {"--disable-pinch", "--overscroll-history-navigation=0", "--no-proxy-server",
                              "--enable-webgl-draft-extensions", "--ignore-gpu-blocklist", "--disable-spell-checking"})
        result.push_back(fixed);
    return result;
}

bool checkInstallationFiles(const std::string& browserProgram)
{
    // Each missing file with what brings it back on this system: no installer repairs a build.
    std::string missing;
    // A name with a slash is a path and is tested directly; a bare name such as "chromium" is
    // searched on PATH, as a shell would do.
    if (browserProgram.find('/') != std::string::npos ? !boost::filesystem::exists(browserProgram)
                                                      : !findOnPath(browserProgram))
        missing += browserProgram + " (the browser: install the chromium package, or name the browser program in "
                                    "QUENNIX_CHROMIUM)\n";
    const auto licences = Quennix::modulePath() / "res" / "licenses" / "licenses.json";
    if (!boost::filesystem::exists(licences))
        missing += licences.string() + " (build Quennix again with \"make build\", or copy the res folder of the build "
                                       "beside the program)\n";
    // Missing files are gathered first so that one message box names them together.
    if (missing.empty())
        return true;
    Quennix::showErrorMessage("One or more files that Quennix needs are missing.\n"
                              "If you continue to see this error message, please contact support@tessaly.com.\n\n"
                              "Missing Files:\n" +
                              missing);
    return false;
}

} // namespace client
