/*
 * Answers base-station commands from two tables of handlers filled in the constructor, one keyed
 * by framed command id, the other by the first byte of a bare command. handle picks the table, and
 * the handlers share the EEPROM map, the beacon flag, the running sweep and the time until which
 * the station is silent. That silent time gates incoming commands, sweep results and node traffic
 * alike. While a sweep runs, the caller asks nextDue when to call due for the next result.
 */
#include "tools/devsim/SimulatedBaseStation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace devsim
{

namespace
{

constexpr std::uint8_t baseCommandType = 0x30;
constexpr std::uint8_t baseSuccessType = 0x31;
constexpr std::uint8_t baseErrorType = 0x32;
constexpr std::uint8_t rfSweepType = 0x33;
constexpr std::uint8_t nodeNoticeType = 0x34;

constexpr std::uint16_t pingCommand = 0x0001;
constexpr std::uint16_t resetCommand = 0x0030;
constexpr std::uint16_t readCommand = 0x0073;
constexpr std::uint16_t writeCommand = 0x0078;
constexpr std::uint16_t beaconCommand = 0xBEAC;
constexpr std::uint16_t beaconStatusCommand = 0xBEAD;
constexpr std::uint16_t rfSweepCommand = 0x00ED;
constexpr std::uint16_t testProtocolCommand = 0x0013;

// A bare command is recognised by its first byte alone. For ping, read and write that is the low
// byte of the framed id, for the beacon the high byte of 0xBEAC.
constexpr std::uint8_t legacyPing = 0x01;
constexpr std::uint8_t legacyRead = 0x73;
constexpr std::uint8_t legacyWrite = 0x78;
constexpr std::uint8_t legacyBeacon = 0xBE;
constexpr std::uint8_t legacyRefusal = 0x21;

// Locations count bytes while each holds a 16-bit word, so neighbouring words are two apart, as
// with 20 and 22.
constexpr std::uint16_t frequencyWord = 90;
constexpr std::uint16_t serialHighWord = 20;
constexpr std::uint16_t serialLowWord = 22;
constexpr std::uint16_t modelWord = 46;
constexpr std::uint16_t optionWord = 48;
constexpr std::uint16_t firmwareWord = 108;
constexpr std::uint16_t firmwareWord2 = 110;
constexpr std::uint16_t cyclePowerWord = 250;
constexpr std::uint16_t transmitPowerWord = 94;
constexpr std::uint16_t regionWord = 280;
constexpr std::uint16_t commProtocolWord = 1024;
// 5 dBm is in the list of every model, region and radio protocol; below firmware 4 the word holds the radio's
// legacy code for it.
constexpr std::uint16_t factoryPower = 5;
constexpr std::uint16_t factoryLegacyPower = 0x640B;
constexpr std::uint32_t firstNewPowersMajor = 4;
// Each button's long-press function and node, then its short-press function and node.
constexpr std::array<std::array<std::uint16_t, 4>, 2> buttonWords{{{232, 234, 236, 256}, {258, 260, 262, 264}}};
constexpr std::uint16_t buttonDisabled = 0xFFFF;
constexpr std::uint16_t everyNode = 0xFFFF;
constexpr std::uint16_t analogPairingFlagWord = 224;
constexpr std::uint16_t analogTimeoutTimeWord = 226;
constexpr std::uint16_t analogTimeoutVoltageWord = 228; // a float over two words
constexpr std::uint16_t analogExceedanceFlagWord = 356;
// A radio reset restarts the radio only: the base station serves again well within the 100 ms the computer
// waits after one.
constexpr std::uint8_t radioResetKind = 2;
constexpr std::chrono::milliseconds radioResetTime(50);
constexpr std::uint16_t firstExtendedWord = 1024;
// This start time switches the beacon off; any other value switches it on.
constexpr std::uint32_t beaconOff = 0xFFFFFFFF;

// A standard sweep covers the sixteen radio channels (kHz).
constexpr std::uint32_t standardSweepBegin = 2405000;
constexpr std::uint32_t standardSweepEnd = 2480000;
constexpr std::uint32_t standardSweepInterval = 5000;
// Each reading is one byte after 13 bytes of header fields, so a sweep result's payload stays
// within 213 bytes.
constexpr std::uint32_t maxSweepReadings = 200;
constexpr auto sweepPeriod = std::chrono::milliseconds(250);

// Reads big-endian and checks no bounds: the caller must know that at + 1 is inside the bytes.
std::uint16_t word16(const Bytes& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

std::uint32_t word32(const Bytes& bytes, std::size_t at)
{
    return (static_cast<std::uint32_t>(word16(bytes, at)) << 16) | word16(bytes, at + 2);
}

// The legacy checksum adds the two bytes of a word: 0x1234 gives 0x46. 0xFFFF gives 0x1FE, so the
// sum needs 16 bits.
std::uint16_t legacySum(std::uint16_t value)
{
    return static_cast<std::uint16_t>((value >> 8) + (value & 0xFF));
}

Bytes withId(std::uint16_t id, const Bytes& rest = {})
{
    Bytes payload;
    putU16(payload, id);
    payload.insert(payload.end(), rest.begin(), rest.end());
    return payload;
}

} // namespace

SimulatedBaseStation::SimulatedBaseStation(const BaseStationSettings& settings, NodeProbe nodeProbe)
    : m_settings(settings), m_nodeProbe(std::move(nodeProbe))
{
    m_eeprom[frequencyWord] = settings.frequency;
    // The decimal model number is split after its upper digits: 12345678 would be stored as 1234
    // here and 5678 in the option word.
    m_eeprom[modelWord] = static_cast<std::uint16_t>(settings.model / 10000);
    m_eeprom[optionWord] = static_cast<std::uint16_t>(settings.model % 10000);
    // Serial number 1 (words 20 and 22, high word first), as a base station from the factory has one.
    m_eeprom[serialHighWord] = 0;
    m_eeprom[serialLowWord] = 1;
    setFirmwareWords(settings.firmware);
    writeFactoryImage();
    // Comes after the factory words so that a word from the command line wins, even over the
    // serial number or firmware set above.
    for (const auto& [location, value] : settings.eeprom)
        m_eeprom[location] = value;

    addFramedCommands();
    addLegacyCommands();
    addUpgradeCommands();
}

void SimulatedBaseStation::setFirmwareWords(const FirmwareVersion& firmware)
{
    // From major 4 on the minor number may exceed 16 bits, so its upper part shares a word with
    // the major. 4.70000 (minor 0x11170) becomes 0x0401 and 0x1170. Older versions fit one word,
    // 3.7 being 0x0307, and leave the second word as it was.
    if (firmware.major >= 4)
    {
        m_eeprom[firmwareWord] = static_cast<std::uint16_t>((firmware.major << 8) | (firmware.minor >> 16));
        m_eeprom[firmwareWord2] = static_cast<std::uint16_t>(firmware.minor & 0xFFFF);
    }
    else
        m_eeprom[firmwareWord] = static_cast<std::uint16_t>((firmware.major << 8) | firmware.minor);
}

void SimulatedBaseStation::writeFactoryImage()
{
    const bool newPowers = m_settings.firmware.major >= firstNewPowersMajor;
    m_eeprom[transmitPowerWord] = newPowers ? factoryPower : factoryLegacyPower;
    m_eeprom[regionWord] = 0; // USA
    if (m_settings.firmware.major >= firstNewPowersMajor)
        m_eeprom[commProtocolWord] = 0; // the first radio protocol
    // For an unknown model the button and analog words stay unset and read as 0xFFFF.
    const BaseStationModel* model = baseStationModelOf(m_settings.model);
    if (!model)
        return;
    // Bounded by the table as well as the model, so a model with more than two buttons gets words
    // for the first two only.
    for (std::size_t button = 0; button < model->buttons && button < buttonWords.size(); ++button)
    {
        const auto& [longFunction, longNode, shortFunction, shortNode] = buttonWords[button];
        m_eeprom[longFunction] = buttonDisabled;
        m_eeprom[longNode] = everyNode;
        m_eeprom[shortFunction] = buttonDisabled;
        m_eeprom[shortNode] = everyNode;
    }
    // Pairing off, no timeout, 0 V on timeout (0.0 in both words of the float), no exceedance; the ports stay
    // unpaired, as their erased words (no node, no channel, no outputs) say.
    if (model->analogPorts > 0)
        for (const std::uint16_t word :
             {analogPairingFlagWord, analogTimeoutTimeWord, analogTimeoutVoltageWord,
              static_cast<std::uint16_t>(analogTimeoutVoltageWord + 2), analogExceedanceFlagWord})
            m_eeprom[word] = 0;
}

void SimulatedBaseStation::addFramedCommands()
{
    using Frames = std::vector<WirelessFrame>;
    // Wraps a handler so that it runs only for a payload of exactly this size, counting the two id
    // bytes. Handlers can then index the payload without checks of their own. A wrong size gets
    // silence, not an error reply. Both captures are copies because the wrapper outlives this
    // function.
    const auto sized = [](std::size_t size, FramedCommand command) -> FramedCommand
    {
        return [size, command](const WirelessFrame& frame, TimePoint now)
        { return frame.payload.size() == size ? command(frame, now) : Frames{}; };
    };

    m_framedCommands[pingCommand] =
        sized(2, [this](const WirelessFrame& c, TimePoint) { return Frames{reply(c, baseSuccessType, c.payload)}; });

    m_framedCommands[resetCommand] = sized(3,
                                           [this](const WirelessFrame& c, TimePoint now)
                                           {
                                               const std::uint8_t kind = c.payload[2];
                                               // An unknown kind is met with silence and changes
                                               // nothing.
                                               if (kind != 1 && kind != 2)
                                                   return Frames{};
                                               if (kind == radioResetKind)
                                                   resetRadio(now);
                                               else
                                                   restart(now);
                                               // The success reply still goes out although the
                                               // station is already silent: handle tests for
                                               // silence only on entry, before the handler runs.
                                               return Frames{reply(c, baseSuccessType, c.payload)};
                                           });

    m_framedCommands[readCommand] = sized(4,
                                          [this](const WirelessFrame& c, TimePoint)
                                          {
                                              const std::uint16_t location = word16(c.payload, 2);
                                              if (const auto code = refusal(location))
                                              {
                                                  // Errors echo the command and add the code, 5 bytes
                                                  // in all; a successful read adds the word instead
                                                  // and has 6.
                                                  Bytes payload = c.payload;
                                                  payload.push_back(*code);
                                                  return Frames{reply(c, baseErrorType, payload)};
                                              }
                                              Bytes payload = c.payload;
                                              putU16(payload, word(location));
                                              return Frames{reply(c, baseSuccessType, payload)};
                                          });

    m_framedCommands[writeCommand] = sized(6,
                                           [this](const WirelessFrame& c, TimePoint now)
                                           {
                                               const std::uint16_t location = word16(c.payload, 2);
                                               if (const auto code = writeRefusal(location))
                                               {
                                                   Bytes payload = c.payload;
                                                   payload.push_back(*code);
                                                   return Frames{reply(c, baseErrorType, payload)};
                                               }
                                               // A write to the cycle power word may start a
                                               // restart in here; the reply below is returned all
                                               // the same.
                                               store(location, word16(c.payload, 4), now);
                                               return Frames{reply(c, baseSuccessType, c.payload)};
                                           });

    m_framedCommands[beaconCommand] = sized(6,
                                            [this](const WirelessFrame& c, TimePoint)
                                            {
                                                // Only on or off is kept; the start time itself is
                                                // not stored.
                                                m_beaconOn = word32(c.payload, 2) != beaconOff;
                                                return Frames{reply(c, baseSuccessType, c.payload)};
                                            });

    m_framedCommands[beaconStatusCommand] =
        sized(2,
              [this](const WirelessFrame& c, TimePoint)
              {
                  // The wall clock is needed here because the steady clock passed to the handlers
                  // has no calendar epoch. Taking off the whole seconds leaves less than
                  // 1,000,000,000 ns, which fits in 32 bits. The payload is id, flag, seconds,
                  // nanoseconds: 11 bytes.
                  const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
                  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since1970);
                  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since1970 - seconds);
                  Bytes payload = c.payload;
                  payload.push_back(m_beaconOn ? 1 : 0);
                  putU32(payload, static_cast<std::uint32_t>(seconds.count()));
                  putU32(payload, static_cast<std::uint32_t>(nanoseconds.count()));
                  return Frames{reply(c, baseSuccessType, payload)};
              });

    // Id, node (16 bits, or 32 in the third framing), protocol; the failure reply of the third framing adds
    // one byte.
    m_framedCommands[testProtocolCommand] = [this](const WirelessFrame& c, TimePoint now)
    {
        // The length depends on the framing, so this handler checks it itself instead of using
        // sized: 2 + 4 + 2 bytes when wide, 2 + 2 + 2 otherwise.
        const bool wide = c.framing == Framing::third;
        if (c.payload.size() != (wide ? 8u : 6u))
            return Frames{};
        const std::uint32_t node = wide ? word32(c.payload, 2) : word16(c.payload, 2);
        const std::uint16_t protocol = word16(c.payload, wide ? 6 : 4);
        // With no node probe set, every test fails.
        if (m_nodeProbe && m_nodeProbe(node, protocol, now))
            return Frames{reply(c, baseSuccessType, c.payload)};
        Bytes payload = c.payload;
        if (wide)
            payload.push_back(0);
        return Frames{reply(c, baseErrorType, payload)};
    };

    m_framedCommands[rfSweepCommand] = sized(16,
                                             [this](const WirelessFrame& c, TimePoint now)
                                             {
                                                 // The limits start at byte 4; bytes 2 and 3 are not
                                                 // read. The framing is kept because results are sent
                                                 // later, without a command to copy it from. The
                                                 // first result is due one period after the start.
                                                 Sweep sweep{c.framing, word32(c.payload, 4), word32(c.payload, 8),
                                                             word32(c.payload, 12), now + sweepPeriod};
                                                 // Three zeros ask for the standard sweep.
                                                 if (sweep.begin == 0 && sweep.end == 0 && sweep.interval == 0)
                                                 {
                                                     sweep.begin = standardSweepBegin;
                                                     sweep.end = standardSweepEnd;
                                                     sweep.interval = standardSweepInterval;
                                                 }
                                                 m_sweep = sweep;
                                                 return Frames{reply(c, baseSuccessType, c.payload)};
                                             });
}

void SimulatedBaseStation::addLegacyCommands()
{
    m_legacyCommands[legacyPing] = [](const Bytes&, TimePoint) { return Bytes{legacyPing}; };

    m_legacyCommands[legacyRead] = [this](const Bytes& command, TimePoint)
    {
        // The location is in bytes 1 and 2, its sum in bytes 3 and 4, so the raw command must hold
        // at least 5 bytes. A bad sum and a refused location get the same one-byte answer, without
        // the error code.
        const std::uint16_t location = word16(command, 1);
        if (word16(command, 3) != legacySum(location) || refusal(location))
            return Bytes{legacyRefusal};
        const std::uint16_t value = word(location);
        Bytes out{legacyRead};
        putU16(out, value);
        putU16(out, legacySum(value));
        return out;
    };

    m_legacyCommands[legacyWrite] = [this](const Bytes& command, TimePoint now)
    {
        const std::uint16_t location = word16(command, 1);
        const std::uint16_t value = word16(command, 3);
        // The sum covers location and value: 1 written to word 250 (0x00FA) needs 0xFA + 0x01 =
        // 0xFB. The answer carries the value and its own sum, but not the location.
        const auto sum = static_cast<std::uint16_t>(legacySum(location) + legacySum(value));
        if (word16(command, 5) != sum || writeRefusal(location))
            return Bytes{legacyRefusal};
        store(location, value, now);
        Bytes out{legacyWrite};
        putU16(out, value);
        putU16(out, legacySum(value));
        return out;
    };

    m_legacyCommands[legacyBeacon] = [this](const Bytes& command, TimePoint)
    {
        // The table matched only 0xBE, so the second byte is checked here. An empty result means
        // that nothing is sent.
        if (word16(command, 0) != beaconCommand)
            return Bytes{};
        m_beaconOn = word32(command, 2) != beaconOff;
        return withId(beaconCommand);
    };
}

std::vector<Bytes> SimulatedBaseStation::handle(const ComputerMessage& message, TimePoint now)
{
    std::vector<Bytes> out;
    if (restarting(now))
        return out;
    // Must come before the handler runs: the sweep command sets m_sweep, and a later reset would
    // wipe the sweep just started. Unknown or ignored commands end a sweep too.
    m_sweep.reset(); // any command ends RF sweep mode

    if (!message.frame)
    {
        // at throws std::out_of_range on an empty message.
        const auto found = m_legacyCommands.find(message.raw.at(0));
        if (found != m_legacyCommands.end())
            if (Bytes answer = found->second(message.raw, now); !answer.empty())
                out.push_back(std::move(answer));
        return out;
    }
    // Checked after the sweep reset, so a framed command still ends a sweep on a station that
    // answers legacy commands only.
    if (m_settings.legacyOnly)
        return out;
    const WirelessFrame& command = *message.frame;
    // The size check guards the id read below. Commands of another type or address get no answer
    // here.
    if (command.type != baseCommandType || command.address != baseStationAddress || command.payload.size() < 2)
        return out; // node commands come with later simulator work
    const auto found = m_framedCommands.find(word16(command.payload, 0));
    if (found == m_framedCommands.end())
        return out;
    for (const WirelessFrame& frame : found->second(command, now))
        out.push_back(encodeToComputer(frame));
    return out;
}

std::vector<Bytes> SimulatedBaseStation::due(TimePoint now)
{
    std::vector<Bytes> out;
    if (!m_sweep || restarting(now) || now < m_sweep->next)
        return out;
    // Counted from now rather than from the missed time, so a late call sends one result and no
    // burst: one due at 250 ms but sent at 400 ms puts the next at 650 ms.
    m_sweep->next = now + sweepPeriod;

    WirelessFrame frame;
    frame.framing = m_sweep->framing;
    frame.flags = flag0;
    frame.type = rfSweepType;
    frame.address = baseStationAddress;
    frame.nodeRssi = m_settings.rssi;
    frame.baseRssi = m_settings.rssi;
    frame.payload.push_back(0);
    putU32(frame.payload, m_sweep->begin);
    putU32(frame.payload, m_sweep->end);
    putU32(frame.payload, m_sweep->interval);
    std::uint32_t readings = 1;
    // Both limits count, hence the + 1: the standard sweep gives 75000 / 5000 + 1 = 16 readings. A
    // zero interval or an end not above the begin would divide by zero or wrap around, so those
    // cases keep the single reading.
    if (m_sweep->interval > 0 && m_sweep->end > m_sweep->begin)
        readings = std::min(maxSweepReadings, (m_sweep->end - m_sweep->begin) / m_sweep->interval + 1);
    // A fixed pattern sent as positive magnitudes: 70, 77, 84, 91, 98, 75 and so on, so a sweep
    // with the same limits gives the same readings.
    for (std::uint32_t i = 0; i < readings; ++i)
        frame.payload.push_back(static_cast<std::uint8_t>(70 + (i * 7) % 30)); // -70 .. -99 dBm
    out.push_back(encodeToComputer(frame));
    return out;
}

std::optional<SimulatedBaseStation::TimePoint> SimulatedBaseStation::nextDue() const
{
    if (!m_sweep)
        return std::nullopt;
    // due sends nothing before either time, so the later one is the first moment at which a call
    // can succeed; an earlier wake-up would find nothing to send.
    return std::max(m_sweep->next, m_silentUntil);
}

bool SimulatedBaseStation::relaysNodeData(TimePoint now) const
{
    return !m_sweep && !restarting(now);
}

bool SimulatedBaseStation::forwardsNodeCommand(TimePoint now)
{
    // Tested before the sweep is touched, so a dropped command changes no state.
    if (restarting(now))
        return false;
    m_sweep.reset();
    return true;
}

WirelessFrame SimulatedBaseStation::nodeCommandNotice(const WirelessFrame& command, unsigned ms) const
{
    // reply puts the base station's address in the header, so the node's address has to travel in
    // the payload.
    WirelessFrame notice = reply(command, nodeNoticeType, {});
    // Every framing but the first carries a 32-bit node address here, which makes the payload 11
    // bytes instead of 9.
    const bool wide = command.framing != Framing::first;
    putU16(notice.payload, command.payload.size() >= 2 ? word16(command.payload, 0) : 0);
    notice.payload.push_back(0);
    // The wait goes out as the bits of a float in seconds: 250 ms is 0.25, or 0x3E800000.
    putU32(notice.payload, std::bit_cast<std::uint32_t>(static_cast<float>(ms) / 1000.0f));
    if (wide)
        putU32(notice.payload, command.address);
    else
        putU16(notice.payload, static_cast<std::uint16_t>(command.address));
    return notice;
}

std::uint16_t SimulatedBaseStation::word(std::uint16_t location) const
{
    // An unset word reads as erased flash, 0xFFFF, and the lookup adds no entry for it.
    const auto found = m_eeprom.find(location);
    return found == m_eeprom.end() ? 0xFFFF : found->second;
}

std::optional<std::uint8_t> SimulatedBaseStation::refusal(std::uint16_t location) const
{
    // A code set for the location comes first, ahead of the firmware check. Unset locations are
    // not refused.
    if (const auto found = m_settings.eepromErrors.find(location); found != m_settings.eepromErrors.end())
        return found->second;
    if (location >= firstExtendedWord && m_settings.firmware.major < 4)
        return 1; // not supported: older firmware has no extended EEPROM
    return std::nullopt;
}

std::optional<std::uint8_t> SimulatedBaseStation::writeRefusal(std::uint16_t location) const
{
    // Write errors apply to writes alone, while a location that refuses reads refuses writes as
    // well through the fallback.
    if (const auto found = m_settings.writeErrors.find(location); found != m_settings.writeErrors.end())
        return found->second;
    return refusal(location);
}

void SimulatedBaseStation::store(std::uint16_t location, std::uint16_t value, TimePoint now)
{
    // The word is stored before it acts and survives the restart, so word 250 still reads 1 or 2
    // afterwards. Other values there are just stored.
    m_eeprom[location] = value;
    if (location == cyclePowerWord && value == radioResetKind)
        resetRadio(now);
    else if (location == cyclePowerWord && value == 1)
        restart(now);
}

void SimulatedBaseStation::startApplication(const std::optional<FirmwareVersion>& firmware)
{
    // Clears what lives in RAM, while the EEPROM words stay. The silent time and the last restart
    // time are left alone, and so are the firmware words when no version is given.
    m_beaconOn = false;
    m_sweep.reset();
    m_upgrade.armed = false;
    m_upgrade.pages.clear();
    if (firmware)
        setFirmwareWords(*firmware);
}

void SimulatedBaseStation::resetRadio(TimePoint now)
{
    // The shorter time wins: a restart time of 3000 ms gives 50 ms of silence, one of 10 ms gives
    // 10.
    const auto silence = std::min<std::chrono::milliseconds>(std::chrono::milliseconds(m_settings.restartMs),
                                                             radioResetTime);
    // max keeps a radio reset from cutting short a longer silence. m_restartedAt, the armed state
    // and the pages are not touched, unlike in restart.
    m_silentUntil = std::max(m_silentUntil, now + silence);
    m_beaconOn = false;
    m_sweep.reset();
}

void SimulatedBaseStation::restart(TimePoint now)
{
    // Recorded here but not in resetRadio, so restartedAt tells of full restarts only.
    m_restartedAt = now;
    m_silentUntil = now + std::chrono::milliseconds(m_settings.restartMs);
    m_beaconOn = false;
    m_sweep.reset();
    m_upgrade.armed = false;
    m_upgrade.pages.clear();
    // Firmware from a taken image shows in the version words only from here on. It is then
    // cleared, so later restarts leave those words alone. The refusal count, the page count and
    // the power-cut flag are not reset.
    if (m_upgrade.pending)
        setFirmwareWords(*m_upgrade.pending);
    m_upgrade.pending.reset();
}

WirelessFrame SimulatedBaseStation::reply(const WirelessFrame& command, std::uint8_t type, Bytes payload) const
{
    WirelessFrame frame;
    // Taking over the command's framing lets the computer read the answer in the form it used. The
    // payload comes in by value, so handlers can pass the command's own payload and leave it
    // unchanged.
    frame.framing = command.framing;
    frame.flags = flag0;
    frame.type = type;
    frame.address = baseStationAddress;
    frame.payload = std::move(payload);
    frame.nodeRssi = m_settings.rssi;
    frame.baseRssi = m_settings.rssi;
    return frame;
}

} // namespace devsim
