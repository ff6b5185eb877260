// The simulated inertial device's data streams: for every data class whose continuous stream is on, data
// packets at the class's base rate (of the displacement set, the output rate the device reports) divided by
// each field's decimation, with the fields the class's message format names. Field payloads follow the
// protocol's field layouts and carry moving values, the device clock (GPS time, UTC time, ticks) at the
// packet's time, and all valid flags set unless the options say otherwise. With jitter, each packet leaves up to that much after its time, never before
// the one ahead of it.
//
// Settings come from the device's store through a lookup: the message format of a class from 0x0C0F
// (keyed by class) or, for 0x80-0x82, from 0x0C08-0x0C0A; the stream switch from 0x0C11, keyed by the
// class or by its old selector (1, 2, 3). A class without a stored format streams its default fields.
#pragma once

#include "tools/devsim/GyxFraming.h"
#include "tools/devsim/Options.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace devsim
{

// Base rate of a data class in hertz (0 for a set that is not a data class).
std::uint16_t baseRateOf(std::uint8_t dataClass);

// Every data field id the simulated device can stream, ascending.
std::vector<std::uint16_t> streamableFields();

// What a field's payload takes from the device: its time and the stream's tick.
struct FieldTime
{
    std::int64_t unixNanoseconds = 0; // the device clock, UTC since 1970
    std::uint64_t tick = 0;           // base-rate ticks since the stream started
    std::uint16_t baseRate = 1;
    std::optional<std::uint16_t> gpsFlags; // valid flags of the GPS time fields, when forced
    bool utcUnset = false;                 // a receiver that has no time yet sends zeros
    std::uint8_t displacementTimeStatus = 1;
    double toneHz = 0; // above 0: float and double values are sines of this frequency
    // Values fixed by the options: field -> value index in its layout -> value.
    const std::map<std::uint16_t, std::map<unsigned, double>>* fieldValues = nullptr;
};
// The payload of one data field, by the field layouts; empty for a field the simulator does not know.
Bytes streamFieldData(std::uint16_t fieldId, const FieldTime& time);

class InertialStreams
{
public:
    using Clock = std::chrono::steady_clock;
    // The stored bytes of a setting (command id, first parameter byte or -1), or null.
    using SettingLookup = std::function<const Bytes*(std::uint16_t id, int key)>;
    // The device clock (UTC nanoseconds since 1970) at a moment of the simulator's clock.
    using DeviceTime = std::function<std::uint64_t(Clock::time_point at)>;

    InertialStreams(const Options& options, SettingLookup setting, DeviceTime deviceTime);

    // Starts streams that were switched on and stops those switched off (or all while idle).
    void update(Clock::time_point now, bool idle);
    bool streaming(std::uint8_t dataClass, bool idle) const;

    // Data packets due at `now`, and when the next one is due (none while nothing streams).
    std::vector<GyxPacket> dueData(Clock::time_point now, bool idle);
    std::optional<Clock::time_point> nextDataTime() const;

    // (field descriptor, decimation) of a class's message format.
    std::vector<std::pair<std::uint8_t, std::uint16_t>> format(std::uint8_t dataClass) const;

private:
    struct Stream
    {
        std::uint64_t tick = 0; // in base-rate ticks since the stream started
        Clock::time_point started;
        bool running = false;
    };

    struct Pending
    {
        Clock::time_point release;
        GyxPacket packet;
    };

    GyxPacket dataPacket(std::uint8_t dataClass, const Stream& stream) const;
    // The rate a class streams at: its base rate, or for the displacement set the output rate it reports.
    std::uint32_t rateOf(std::uint8_t dataClass) const;
    std::uint64_t tickStep(std::uint8_t dataClass) const;
    Clock::time_point dueTime(std::uint8_t dataClass, const Stream& stream) const;

    const Options& m_options;
    SettingLookup m_setting;
    DeviceTime m_deviceTime;
    std::map<std::uint8_t, Stream> m_streams;
    std::deque<Pending> m_pending; // made, waiting out their jitter
    std::mt19937 m_random{1};
};

} // namespace devsim
