// What the simulated inertial device reports about itself and how it is asked for data: its descriptor
// lists (0x0104, with the data fields in the extended list 0x0107 when it has one), the base rates of
// its data classes (0x0C0E and the older 0x0C06, 0x0C07, 0x0C0B), one message format per class read and
// written through either 0x0C0F or the older per-class 0x0C08-0x0C0A (0x0C10 writes the support format of
// every class), polls (0x0C0D and the older
// 0x0C01-0x0C03), sensor ranges (0x0C52, 0x0C53), GNSS receivers (0x0E01), event support (0x0C2A) and
// the speed of each serial port (0x0109).
//
// The payloads are the simulator's own reading of the protocol description. Commands the options name
// with --without are neither listed nor answered, so the device behaves like an older model.
#pragma once

#include "tools/devsim/GyxFraming.h"
#include "tools/devsim/Options.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace devsim
{

class InertialCapabilities
{
public:
    using Format = std::vector<std::pair<std::uint8_t, std::uint16_t>>; // (field descriptor, decimation)

    // Base rate of a data class in hertz, 0 for a set that is no data class.
    using BaseRate = std::function<std::uint16_t(std::uint8_t dataClass)>;
    // Whether the device can stream a data field (class << 8 | descriptor).
    using Streams = std::function<bool(std::uint16_t field)>;

    struct Answer
    {
        std::uint8_t code = 0;
        std::optional<GyxField> data;
        bool silent = false;
        // A poll: the data packet to send after the acknowledgement.
        std::optional<std::pair<std::uint8_t, std::vector<std::uint8_t>>> poll;
    };

    static constexpr std::uint8_t invalidParameter = 3;

    InertialCapabilities(const Options& options, BaseRate baseRate, Streams streams);

    bool handles(std::uint16_t id) const;
    Answer answer(std::uint16_t id, const Bytes& data);

    // The commands of this class (before --without).
    std::vector<std::uint16_t> commandIds() const;
    // The descriptor-list replies from every descriptor the device lists: the commands, then the data
    // fields, as many as fit in 0x0104 and the rest in 0x0107 (one field holds 124). --without drops
    // its commands.
    GyxField descriptorList(const std::vector<std::uint16_t>& all) const;
    GyxField extendedDescriptorList(const std::vector<std::uint16_t>& all) const;
    bool absent(std::uint16_t id) const;

    // The message format of a class, and as the newer command stores it (class, n, entries) for the
    // streams; null for a class that has none.
    Format format(std::uint8_t dataClass) const;
    const Bytes* storedFormat(std::uint8_t dataClass) const;
    // The factory format of a class that has none yet.
    void adoptDefaultFormat(std::uint8_t dataClass, const Format& format);
    // The format a class starts with at power-on, as if saved as a start-up setting; throws for a field the
    // class cannot stream.
    void setPowerOnFormat(std::uint8_t dataClass, const Format& format);
    std::uint16_t baseRate(std::uint8_t dataClass) const;
    // The rate a serial port runs at now (0x0109).
    std::uint32_t portSpeedOf(std::uint8_t port) const { return m_speeds.at(port); }
    // For a change of the same UART through 0x0C40.
    void setPortSpeed(std::uint8_t port, std::uint32_t speed) { m_speeds.at(port) = speed; }

    // A settings-dump line per message format (0x0C0F, by class), sensor range (0x0C52, by type) and
    // port speed (0x0109, by port byte).
    void dumpSettings(std::vector<std::string>& lines) const;

    // The device has one UART per port: saving its rate through the older command saves the port's speed.
    void saveStartupSpeed(std::uint8_t port) { m_startupSpeeds[port] = m_speeds[port]; }
    void saveStartup();
    void loadStartup();
    void loadDefaults();

private:
    Answer messageFormat(std::optional<std::uint8_t> fixedClass, std::uint8_t replyDescriptor, const Bytes& data);
    Answer supportFormat(const Bytes& data);
    Answer baseRateAnswer(std::uint8_t dataClass, std::uint8_t replyDescriptor) const;
    Answer poll(std::uint8_t dataClass, std::vector<std::uint8_t> descriptors) const;
    Answer sensorRange(const Bytes& data);
    Answer supportedRanges(const Bytes& data) const;
    Answer gnssReceivers() const;
    Answer eventSupport(const Bytes& data) const;
    Answer portSpeed(const Bytes& data);
    bool validFormat(std::uint8_t dataClass, const Format& format) const;
    std::vector<std::uint16_t> listed(const std::vector<std::uint16_t>& all) const;

    const Options& m_options;
    BaseRate m_baseRate;
    Streams m_streams;
    std::map<std::uint8_t, Format> m_formats, m_startupFormats, m_defaultFormats;
    mutable std::map<std::uint8_t, Bytes> m_storedFormats;           // encodings handed to the streams
    std::map<std::uint8_t, std::uint8_t> m_ranges, m_startupRanges;  // sensor type -> range id
    std::map<std::uint8_t, std::uint32_t> m_speeds, m_startupSpeeds; // port -> baud rate
};

} // namespace devsim
