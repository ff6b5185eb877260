// The device enumerator: one background thread that finds the maker's devices plugged into this
// computer and brings them into the repository as managed devices. Each start gives ten cycles, one a
// second; a cycle looks for base stations, then inertial devices, then RTK devices, skipping every port
// that is in use or locked, and afterwards refreshes the connection state the page sees for each kind.
//
//   no thread --start--> cycles running (retriesLeft > 0) --ten cycles--> idle (wakes each second)
//   cycles running / idle --start--> cycles running with retriesLeft = 10 (the same thread)
//   any --cancel--> no thread (interrupted at its next interruption point, joined)
//
// Cycles run only while the repository is initialised; until then the count waits. start and cancel may
// come from any thread; they are serialised with each other.
#pragma once

#include "vexa/core/Devices.h"

#include <cstdint>

namespace Quennix
{

class DeviceEnumerator
{
public:
    static constexpr std::uint8_t cyclesPerStart = 10;

    // Creates the thread unless one exists, then sets the cycles still to run to ten. A thread that
    // cannot be created throws boost::thread_resource_error.
    static void start();
    // Stops and joins the thread, logging before and after; does nothing without a thread.
    static void cancel();

    static std::uint8_t retriesLeft();
    static bool running();

    // The listing the passes (and the serial-port route) read: the system's by default; tests hand in
    // a sysfs fixture.
    static vexa::Devices deviceListing();
    static void setDeviceListing(const vexa::Devices& listing);

private:
    static void run();
    static void enumerateBaseStations();
    static void enumerateInertialDevices();
    static void enumerateRTKDevices();
};

} // namespace Quennix
