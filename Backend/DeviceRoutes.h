// The top-level routes that find and add devices: adding a device by hand on a serial port or at a
// TCP/IP address, the serial-port list, the network gateways of the cloud pages, the enumerator's
// restart, the reconnection of devices the user added, and the network base stations found by UPnP.
#pragma once

#include "Backend/ApiCallHandler.h"
#include "vexa/core/KivoFinder.h"

#include <cstdint>
#include <string>

namespace Quennix
{

// The kind a device was added as (the first field of comDevice's and ipDevice's replies).
enum AddedDeviceKind : std::uint32_t
{
    addedBaseStation = 0,
    addedInertialDevice = 1,
    addedDisplacementSensor = 2,
    addedRTKDevice = 3,
};

// "^devices/local/comDevice$" POST {string port, uint baud rate}: identifies the device on the port and
// adds it (or connects the repository's device of that name); replies {uint kind, string name}. The
// port must be a terminal under /dev.
void comDevice(const client::Request& request, ApiCallHandler::ResponseBody& body);
// "^devices/local/ipDevice$" POST {string address, uint port}: the same at a TCP/IP address.
void ipDevice(const client::Request& request, ApiCallHandler::ResponseBody& body);
// "^serialPorts$" GET: every listed port in order of its name: port, connection type, description,
// serial, baud rate.
void serialPorts(const client::Request& request, ApiCallHandler::ResponseBody& body);
// "^addCumulixDevice$" POST {string serial}; "^removeAllCumulixDevices" POST.
void addCumulixDevice(const client::Request& request, ApiCallHandler::ResponseBody& body);
void removeAllCumulixDevices(const client::Request& request, ApiCallHandler::ResponseBody& body);
// "^devices/local/enumerateDevices$" POST {bool}: restarts the device enumerator's ten cycles.
void enumerateDevices(const client::Request& request, ApiCallHandler::ResponseBody& body);
// "^devices/local/enumerateNonManagedDevices$" POST {bool reconnectCloud}.
void enumerateNonManagedDevices(const client::Request& request, ApiCallHandler::ResponseBody& body);
// "^kivos$" GET: the network base stations found so far; the first call starts the search.
void kivos(const client::Request& request, ApiCallHandler::ResponseBody& body);
// Where that search asks (the SSDP group by default); takes effect only before the first kivos call.
void setKivoSearchSettings(const vexa::UpnpService::Settings& settings);

// A port from a request, returned as it is when it names a terminal under /dev; anything else is refused
// (400-007).
std::string requireDevicePort(const std::string& port);
// Whether the path is a terminal: a character device that says so.
bool isTerminal(const std::string& path);
// requireDevicePort, and the port must also be a terminal now (400-007): nothing else is opened as a serial port.
std::string requireTerminalPort(const std::string& port);

// The kivos reply of a list: count, then per base station its name, the host of its URL and port 5000.
void writeKivos(const vexa::KivoFinder::KivoList& found, ApiCallHandler::ResponseBody& body);

// Reconnects the devices the user added by hand (503-002 before the repository is initialised) (serial, TCP/IP and
// web-socket rows not managed by enumeration), each after checking that the device on its stored connection is the
// stored one. A row that cannot be read or reconnected is logged and skipped; the others go on. Without reconnectCloud,
// base stations stored behind the cloud service are removed.
void reconnectNonManagedDevices(bool reconnectCloud);

} // namespace Quennix
