// Inertial sensor routes called as the request bridge calls them, against simulated devices on
// pseudo-terminals with their command logs and settings dumps.
#pragma once

#include "Backend/inertial/InertialSensor.h"
#include "Backend/repository/DeviceTesting.h"
#include "support/DevsimProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace Quennix::testing
{

class InertialRouteTest : public DevicesTest
{
protected:
    struct Device
    {
        std::unique_ptr<testsupport::DevsimProcess> simulator;
        std::shared_ptr<InertialSensor> sensor;
        std::string log;
        std::string dump;
    };

    // A simulated device named `name` (also its log and dump files), added to the repository and connected;
    // `inBootloader`: as the enumerator adds a device it found waiting in its bootloader.
    Device connect(const std::string& name, const std::vector<std::string>& extra = {}, bool inBootloader = false)
    {
        Device device;
        device.log = (folder / (name + ".log")).string();
        device.dump = (folder / (name + ".settings")).string();
        std::vector<std::string> args{"inertial", "--pty", "--log", device.log, "--settings-out", device.dump};
        args.insert(args.end(), extra.begin(), extra.end());
        device.simulator = std::make_unique<testsupport::DevsimProcess>(args);
        repo().newInertialSensor(name, 0,
                                 vexa::InertialNode(vexa::Connection::Serial(device.simulator->address(), 115200)),
                                 "local", SerialPortAddress{device.simulator->address(), 115200}, inBootloader);
        device.sensor = repo().findInertialSensor(name);
        return device;
    }

    static Xdr::Bytes callRaw(InertialSensor& sensor, const std::string& method, const std::string& path,
                              const std::string& query = "", const Xdr& body = {})
    {
        client::PlainRequest plain(
            method, "https://host/Quennix/devices/local/sensors/x/" + path + (query.empty() ? "" : "?" + query),
            bodyOf(body));
        ApiCallHandler::ResponseBody reply;
        sensor.delegate(path, query)(plain, reply);
        return Xdr::Bytes(reply);
    }
    // The reply, ready to be read.
    static Xdr callXdr(InertialSensor& sensor, const std::string& method, const std::string& path,
                       const std::string& query = "", const Xdr& body = {})
    {
        return Xdr(std::vector<Xdr::Bytes>{callRaw(sensor, method, path, query, body)});
    }
    static std::string errorOf(InertialSensor& sensor, const std::string& method, const std::string& path,
                               const std::string& query = "", const Xdr& body = {})
    {
        return bridgeErrorOf([&] { callRaw(sensor, method, path, query, body); });
    }

    // The device's settings: "id key" -> stored bytes, as the simulator dumps them on SIGUSR1.
    static std::map<std::string, std::string> dumpOf(const Device& device)
    {
        std::remove(device.dump.c_str());
        kill(device.simulator->pid(), SIGUSR1);
        EXPECT_TRUE(eventually([&] { return std::ifstream(device.dump).good(); }));
        std::map<std::string, std::string> settings;
        std::ifstream file(device.dump);
        for (std::string line; std::getline(file, line);)
        {
            std::istringstream words(line);
            std::string id, key, bytes;
            words >> id >> key >> bytes;
            settings[id + " " + key] = bytes;
        }
        return settings;
    }

    // The commands the device received, each as its bytes in upper-case hex separated by blanks.
    static std::vector<std::string> commandLog(const Device& device)
    {
        std::vector<std::string> commands;
        std::ifstream file(device.log);
        for (std::string line; std::getline(file, line);)
        {
            // A line is the time, then the bytes.
            const std::size_t bytes = line.find(' ');
            if (bytes != std::string::npos)
                commands.push_back(line.substr(bytes + 1));
        }
        return commands;
    }
};

} // namespace Quennix::testing
