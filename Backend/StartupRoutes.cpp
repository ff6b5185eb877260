/*
 * Answers the page's start-up and shut-down requests; each handler checks the HTTP method before
 * it does anything else. Two of them reply with a single string, the others only act: one logs the
 * stored version texts, one clears a flag in the preferences. The version texts are set from
 * outside the routes and read by a request, so both sides go through one mutex.
 */
#include "Backend/StartupRoutes.h"

#include "Backend/Console.h"
#include "Backend/Preferences.h"
#include "Backend/RequestParams.h"
#include "Backend/Utils.h"
#include "Backend/constants/FrontendConstants.h"

#include <fstream>
#include <mutex>
#include <sstream>

namespace Quennix
{

namespace
{

std::mutex versionsMutex;
std::string runtimeVersionText = "unknown";
std::string chromiumVersionText = "unknown";

} // namespace

void setRuntimeVersions(const std::string& runtimeVersion, const std::string& chromiumVersion)
{
    std::lock_guard lock(versionsMutex);
    runtimeVersionText = runtimeVersion;
    chromiumVersionText = chromiumVersion;
}

void documentReady(const client::Request& request, ApiCallHandler::ResponseBody&)
{
    requireHttpMethod(request, HttpMethod::Post);
    // Copied under the lock and logged after it, so a slow console cannot hold up
    // setRuntimeVersions. Until that has run, both read "unknown".
    std::string runtime, chromium;
    {
        std::lock_guard lock(versionsMutex);
        runtime = runtimeVersionText;
        chromium = chromiumVersionText;
    }
    consoleInfo("CEF Version: " + runtime);
    consoleInfo("Chromium Version: " + chromium);
}

void windowLoad(const client::Request& request, ApiCallHandler::ResponseBody& body)
{
    requireHttpMethod(request, HttpMethod::Post);
    body.writeString(buildFrontendConstants());
}

void licenses(const client::Request& request, ApiCallHandler::ResponseBody& body)
{
    requireHttpMethod(request, HttpMethod::Get);
    const auto path = modulePath() / "res" / "licenses" / "licenses.json";
    std::ifstream file(path.string());
    if (!file)
        throw std::runtime_error("cannot open " + path.string());
    // An empty file gives an empty string here, not an error.
    std::ostringstream text;
    text << file.rdbuf();
    body.writeString(text.str());
}

void frontendContinue(const client::Request& request, ApiCallHandler::ResponseBody&)
{
    requireHttpMethod(request, HttpMethod::Post);
    Preferences::instance().frontendBusy = false;
}

} // namespace Quennix
