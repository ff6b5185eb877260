/*
 * Takes the program from its command line to its exit code. RunProgram settles the starts that
 * need no browser, then registers the URL handlers, creates the loop, takes the instance lock and
 * passes both to runBrowserProcess. That fills in the settings, starts the runtime, opens the main
 * window and stays in the loop until a quit is posted. Its callbacks refer to its local variables
 * and to the loop, so these must stay alive until the loop has ended and the runtime has stopped.
 */
#include "shell/ProcessStart.h"

#include "Backend/ApiCallHandler.h"
#include "Backend/Console.h"
#include "Backend/Preferences.h"
#include "Backend/StartupRoutes.h"
#include "Backend/StartupTables.h"
#include "Backend/Utils.h"
#include "Backend/repository/DeviceEnumerator.h"
#include "runtime/devtools/ChromiumProcess.h"
#include "runtime/devtools/Runtime.h"
#include "runtime/platform/GraphicalSession.h"
#include "shell/ClientApp.h"
#include "shell/ClientHandlerStd.h"
#include "shell/CloudRequests.h"
#include "shell/DeviceChangeMonitor.h"
#include "shell/JavaScriptPush.h"
#include "shell/MainContext.h"
#include "shell/MainMessageLoop.h"
#include "shell/SingleInstance.h"
#include "vexa/core/UserFolders.h"

#include <boost/asio/signal_set.hpp>
#include <boost/filesystem/operations.hpp>

#include <iostream>
#include <string_view>

namespace client
{

std::map<std::string, std::string> ParseSwitches(int argc, char* argv[])
{
    std::map<std::string, std::string> switches;
    for (int i = 1; i < argc; ++i)
    {
        std::string argument = argv[i];
        if (argument.rfind("--", 0) != 0 || argument.size() == 2)
            continue;
        argument.erase(0, 2);
        const auto eq = argument.find('=');
        switches[argument.substr(0, eq)] = eq == std::string::npos ? std::string() : argument.substr(eq + 1);
    }
    return switches;
}

namespace
{

// What a start without a display says, in one line, as it ends: no one could see or reach the program.
constexpr const char* noDisplayNotice =
    "Quennix: no window opens because there is no display (DISPLAY and WAYLAND_DISPLAY are not set); run it in a "
    "graphical session, or with --headless --remote-debugging-port=<port> to reach its page over that port";

constexpr const char* usage = R"(Usage: quennix [switch...]

  --headless                    no window: the page runs in a browser without one (reach it with
                                --remote-debugging-port); needed where there is no display
  --remote-debugging-port=PORT  the browser's debugging port, on 127.0.0.1
  --browser=PROGRAM             the Chromium to run (default: $QUENNIX_CHROMIUM, else chromium on PATH)
  --url=URL                     the page the window opens (default: the program's own start page)
  --cache-path                  keep the browser's GPU shader cache on disk
  --sysfs-root=FOLDER           list USB serial ports from this sysfs tree instead of /sys
  --device-folder=FOLDER        the device files of those ports, watched for changes (default: /dev)
  --cloud-auth-url=URL          the cloud service's sign-in base
  --cloud-api-url=URL           the cloud service's API base
  --cloud-allow-http            accept http:// cloud bases
  --cloud-timeout=SECONDS       the longest wait for one cloud call (default: 30)
  -h, --help                    show this and end
)";

// Looks at the raw arguments because ParseSwitches skips "-h", which has a single dash.
bool asksForHelp(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h")
            return true;
    return false;
}

// Downloads go to the user's Documents folder: $XDG_DOCUMENTS_DIR, else ~/Documents; created when missing.
boost::filesystem::path documentsFolder()
{
    const boost::filesystem::path folder = vexa::documentsFolder().string();
    boost::system::error_code ignored;
    if (!folder.empty())
        boost::filesystem::create_directories(folder, ignored);
    return folder;
}

int runBrowserProcess(const std::map<std::string, std::string>& switches, MainMessageLoop& loop, InstanceLock& lock)
{
    auto& preferences = Quennix::Preferences::instance();

    registerCloudRequests(cloudSettings(switches));

    RuntimeSettings settings;
    settings.userDataDir = preferences.cachePath();
    settings.headless = switches.count("headless") > 0;
    // std::stoi throws on an empty or non-numeric value; the exception reaches RunProgram, which
    // shows its message and returns 255.
    if (auto it = switches.find("remote-debugging-port"); it != switches.end())
        settings.remoteDebuggingPort = std::stoi(it->second);
    if (auto it = switches.find("browser"); it != switches.end())
        settings.executable = it->second;
    // Where USB serial ports are listed: another sysfs tree and device folder stand in for /sys and /dev (the
    // page tests list their simulators this way).
    if (auto sysfs = switches.find("sysfs-root"); sysfs != switches.end())
    {
        // For the listing, the device folder counts only together with another sysfs tree; the
        // folder watch further down uses it on its own too.
        const auto folder = switches.find("device-folder");
        Quennix::DeviceEnumerator::setDeviceListing(
            vexa::Devices(sysfs->second, folder != switches.end() ? folder->second : std::string("/dev")));
    }
    const MainContextImpl context(switches);
    settings.extraSwitches = context.BrowserSwitches();
    settings.browserLogPath = preferences.debugLogPath(true).string();
    // Installed before the runtime starts, so lines logged during the start already reach the
    // file, though no page can show them yet. The runtime is given the same path for the browser's
    // log.
    Quennix::installPageLog(settings.browserLogPath);
    settings.downloadFolder = documentsFolder().string();
    // Work the runtime hands to this executor is posted to the loop and so runs on the main
    // thread, in turn with the window events.
    settings.uiExecutor = [&loop](std::function<void()> task) { loop.PostTask(std::move(task)); };
    settings.onExit = [&loop](int code)
    {
        std::cerr << "Quennix: the browser ended unexpectedly (status " << code << ")" << std::endl;
        loop.Quit(255);
    };

    // The result is not used: after the message box the start goes on, and a browser that cannot
    // run shows up in the runtime's own start.
    checkInstallationFiles(ChromiumProcess::Program(settings.executable));
    Runtime runtime(settings);
    runtime.Start();
    const std::string product = runtime.Version(); // "Chrome/156.0.8078.149"
    // The second argument is the part after the slash, here "156.0.8078.149". Without a slash,
    // find gives npos, adding 1 wraps to 0, and the whole string is passed.
    Quennix::setRuntimeVersions(product, product.substr(product.find('/') + 1));

    const std::string startUrl = context.GetMainURL();
    auto client = std::make_shared<ClientHandlerStd>(startUrl);
    bool ending = false; // a signal asked the whole program to end
    // The loop ends with the last window; after a signal, the pop-outs follow the main window.
    client->setClosedListener(
        [&loop, &runtime, &ending](BrowserPtr)
        {
            // A main window closed by the user leaves `ending` false, so pop-outs that are still
            // open keep the loop running.
            const auto open = runtime.Browsers();
            if (open.empty())
                loop.Quit(0);
            else if (ending && !Quennix::mainBrowser())
                for (const auto& browser : open)
                    browser->CloseBrowser(true);
        });
    auto main = runtime.CreateBrowser(client, startUrl);

    lock.Listen(loop.context(), [main] { main->BringToFront(); });
    DeviceChangeMonitor devices(loop.context());
    DeviceChangeMonitor::SetHandler(
        []
        {
            // The handler runs inside the loop, so an exception that got out would leave Run and
            // end the program; a failed enumeration is logged instead.
            try
            {
                Quennix::DeviceEnumerator::start();
            }
            catch (const std::exception& error)
            {
                Quennix::consoleError(std::string("Device enumeration could not start: ") + error.what());
            }
        });
    // Both sources are tried whatever the other one gives: Start runs first and its result is
    // kept, and WatchFolder is the left operand below, so it is not skipped. The notice appears
    // only when both fail.
    const bool reported = devices.Start();
    const auto folder = switches.find("device-folder");
    if (!devices.WatchFolder(folder != switches.end() ? folder->second : std::string("/dev")) && !reported)
        std::cerr << "Quennix: device changes are not reported on this system" << std::endl;
    // The signals arrive as tasks of the loop, not in a raw signal handler, so closing a browser
    // from there is allowed. They no longer end the process by themselves.
    boost::asio::signal_set signals(loop.context(), SIGINT, SIGTERM);
    signals.async_wait(
        [main, &ending](const boost::system::error_code& ec, int)
        {
            // A cancelled wait also calls this handler, with an error set, and must not be taken
            // for a request to end.
            if (ec)
                return;
            ending = true;
            main->CloseBrowser(false); // the same close as the window's
        });

    const int code = loop.Run();
    // The order matters: the runtime stops first, the API workers then get up to two seconds to
    // finish, and the log sink goes last so that what they log until then still reaches the debug
    // file.
    runtime.Stop();
    Quennix::ApiCallHandler::waitForWorkers(std::chrono::seconds(2));
    Quennix::removePageLog();
    return code;
}

} // namespace

// The exit codes are 0 for help and for helper process types, 1 without a display or without the
// instance lock, and 255 after an exception; otherwise it is the code the loop was quit with.
int RunProgram(int argc, char* argv[])
{
    try
    {
        if (asksForHelp(argc, argv))
        {
            std::cout << usage;
            return 0;
        }
        const auto switches = ParseSwitches(argc, argv);
        if (ClientApp::DetectProcessType(switches) != ClientApp::ProcessType::Browser)
            return 0; // the browser runs its own helper processes; this program has none
        // Before the lock and the browser, so that such a start leaves nothing behind.
        if (switches.count("headless") == 0 && !hasGraphicalSession())
        {
            std::cerr << noDisplayNotice << std::endl;
            return 1;
        }
        const auto programFolder = Quennix::modulePath();
        registerUrlHandlers(programFolder);
        // The lock listens on the loop's context, so it must go first: it closes its socket as it goes.
        MainMessageLoop loop;
        auto lock = InstanceLock::Acquire(InstanceLock::LockFolder(programFolder));
        if (!lock)
            return 1;
        Quennix::installCustomModels(); // probes and upgrades before the page's first load resolve custom models
        return runBrowserProcess(switches, loop, *lock);
    }
    catch (const std::exception& e)
    {
        Quennix::showErrorMessage(e.what());
        return 255;
    }
    catch (...)
    {
        Quennix::showErrorMessage("A Fatal Error has occurred (not std exception).");
        return 255;
    }
}

} // namespace client
