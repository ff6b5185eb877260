// quennix-devsim: device simulators for trying Quennix and testing it without hardware.
#include "tools/devsim/BaseStationSimulator.h"
#include "tools/devsim/GyxKinds.h"
#include "tools/devsim/InertialSimulator.h"
#include "tools/devsim/Link.h"
#include "tools/devsim/Options.h"
#include "tools/devsim/Simulator.h"
#include "tools/devsim/WebSocketLink.h"
#include "tools/devsim/cloud/CloudSimulator.h"

#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

// Exit codes separate the failures: 2 for a command line that cannot be parsed or names an unknown
// kind, 1 for an exception while the device or link is built or run, otherwise the simulator's own
// result.
int main(int argc, char** argv)
{
    using namespace devsim;
    // Tested before parseOptions, because the cloud kind takes its own arguments; argv + 2 drops
    // the program name and the kind.
    if (argc > 1 && std::string(argv[1]) == "cloud")
        return runCloudSimulator(std::vector<std::string>(argv + 2, argv + argc));
    Options options;
    try
    {
        options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    }
    catch (const std::exception& error)
    {
        std::cerr << "quennix-devsim: " << error.what() << "\n" << usage() << cloudUsage();
        return 2;
    }

    try
    {
        // The device is made before the link, so an unknown kind returns 2 with no port or pty
        // opened. Both live here until runSimulator, which gets them by reference, has returned.
        std::unique_ptr<SimulatedDevice> device;
        if (findGyxKind(options.kind))
            device = std::make_unique<InertialSimulator>(options);
        else if (options.kind == "basestation")
            device = std::make_unique<BaseStationSimulator>(options.baseStation, Clock::now());
        else
        {
            std::cerr << "quennix-devsim: unknown device kind " << options.kind << "\n" << usage() << cloudUsage();
            return 2;
        }
        // The first match wins: a pty takes precedence over a WebSocket port, and TCP is the
        // fallback. The re-enumeration delay counts only for a pty with a link path.
        std::unique_ptr<Link> link;
        if (options.pty && !options.ptyLink.empty())
            link = openPtyLink(options.ptyLink, options.reenumerateMs
                                                    ? std::optional(std::chrono::milliseconds(*options.reenumerateMs))
                                                    : std::nullopt);
        else if (options.pty)
            link = openPtyLink();
        else if (options.webSocketPort)
            link = openWebSocketLink(*options.webSocketPort,
                                     options.secureWebSocket
                                         ? std::optional<TlsFiles>(TlsFiles{options.tlsCertificate, options.tlsKey})
                                         : std::nullopt);
        else
            link = openTcpLink(options.tcpPort);
        return runSimulator(options, *device, *link);
    }
    catch (const std::exception& error)
    {
        std::cerr << "quennix-devsim: " << error.what() << "\n";
        return 1;
    }
}
