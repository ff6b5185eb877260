// What the upgrade tests share: the base-station simulator on a pseudo-terminal with its command log and
// image file in the test's folder, its base station added to the repository, reading that log, and
// cancelling a run at a chosen point.
#pragma once

#include "Backend/firmware/FirmwareUpgrader.h"
#include "Backend/repository/DeviceTesting.h"
#include "Backend/wireless/BaseStation.h"
#include "support/DevsimProcess.h"
#include "support/Eventually.h"

#include <boost/thread/thread.hpp>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Quennix::testing
{

struct UpgradeSimulator
{
    std::unique_ptr<testsupport::DevsimProcess> simulator;
    std::shared_ptr<BaseStation> baseStation;
    // The base station's name in the repository, and its routes, ending in "/".
    std::string name;
    std::string routes;
    fs::path log;
    fs::path image;

    // Lines of the command log holding `text`.
    std::size_t linesWith(const std::string& text) const
    {
        std::ifstream file(log.string());
        std::size_t count = 0;
        for (std::string line; std::getline(file, line);)
            count += line.find(text) != std::string::npos;
        return count;
    }
};

// `options` after "basestation --pty --log FILE"; "@image" in them stands for the image file's path.
inline UpgradeSimulator startUpgradeSimulator(const fs::path& folder, const std::string& name,
                                              std::vector<std::string> options)
{
    UpgradeSimulator started;
    started.log = folder / (name + ".log");
    started.image = folder / (name + ".image");
    fs::remove(started.log);
    fs::remove(started.image);
    for (std::string& option : options)
        if (const std::size_t at = option.find("@image"); at != std::string::npos)
            option.replace(at, 6, started.image.string());
    // A serial of its own: one repository may see several simulators in a test.
    static int serial = 1000;
    options.insert(options.begin(), {"basestation", "--pty", "--log", started.log.string(), "--eeprom",
                                     "22=" + std::to_string(++serial)});
    started.simulator = std::make_unique<testsupport::DevsimProcess>(options);
    const std::string port = started.simulator->address();
    vexa::BaseStation device(vexa::Connection::Serial(port, 921600));
    // The library's 20 ms for a local link is more than a loaded or instrumented run can promise.
    device.timeout(1000);
    DeviceRepo& repository = DeviceRepo::instance();
    const std::string added =
        repository.newBaseStation(device.deviceName(), 0, device, "local", SerialPortAddress{port, 921600});
    readActivity(repository.activityStore());
    started.baseStation = repository.findBaseStation(added);
    started.name = added;
    started.routes = "devices/local/basestations/" + added + "/";
    return started;
}

// "major.minor" of the firmware an info route ("vexaInfo", base station or node) reports now; "error" when
// it fails (a device still restarting).
inline std::string reportedFirmware(const std::string& infoPath)
{
    try
    {
        Xdr info = call("GET", infoPath);
        info.readUint(); // model
        const std::uint32_t major = info.readUint();
        return std::to_string(major) + "." + std::to_string(info.readUint());
    }
    catch (...)
    {
        return "error";
    }
}

// Runs `run` on a thread of its own and interrupts it once `reached` holds (within 30 s); true when it
// held and the interruption is what ended the run.
inline bool canceledWhen(const std::function<bool()>& reached, const std::function<void()>& run)
{
    std::atomic<bool> interrupted{false};
    boost::thread worker(
        [&]
        {
            try
            {
                run();
            }
            catch (const boost::thread_interrupted&)
            {
                interrupted = true;
            }
        });
    const bool held = testsupport::eventually(reached, std::chrono::seconds(30));
    worker.interrupt();
    worker.join();
    return held && interrupted;
}

} // namespace Quennix::testing
