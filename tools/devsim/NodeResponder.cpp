/*
 * Simulates a node's side of the radio link: commands come in as frames or raw bytes, and the
 * replies are built from a map of EEPROM words and the node's settings. The constructor fills that
 * map and registers one handler per command id; answer() then looks up the id in the first two
 * payload bytes and runs its handler, while answerRaw() branches on the first byte instead. Both
 * first check whether the node is listening, so a handler may put the node to sleep or restart it
 * and still return its reply. Slow commands return a "started" frame and queue their result, which
 * the caller must collect with takeDelayed(). Firmware changes become visible at a restart, when
 * the radio channel is read again too.
 */
#include "tools/devsim/NodeResponder.h"

#include "tools/devsim/NodeModels.h"

#include <array>
#include <bit>
#include <cstring>
#include <utility>

namespace devsim
{

namespace
{

constexpr std::uint8_t nodeCommandType = 0x00;
constexpr std::uint8_t nodeErrorType = 0x02;
constexpr std::uint8_t nodeSuccessType = 0x22;

constexpr std::uint8_t onlyFlag0 = flag0;
constexpr std::uint8_t allFlags = 0x0F;

constexpr std::uint16_t pingCommand = 0x0002;
constexpr std::uint16_t legacyReadCommand = 0x0003;
constexpr std::uint16_t legacyWriteCommand = 0x0004;
constexpr std::uint16_t readCommand = 0x0007;
constexpr std::uint16_t writeCommand = 0x0008;
constexpr std::uint16_t batchCommand = 0x000A;
constexpr std::uint16_t resetCommand = 0x0031;
constexpr std::uint16_t sleepCommand = 0x0032;

constexpr std::uint8_t nodeStartedType = 0x20;
constexpr std::uint16_t autoCalCommand = 0x0064;
constexpr std::uint16_t autoBalanceCommand = 0x0065;
constexpr std::uint16_t pollCommand = 0xDA7A;
constexpr std::uint16_t diagnosticCommand = 0x0009;
constexpr auto resultDelay = std::chrono::seconds(1);
constexpr float secondsUntilResult = 1.0f;
// 0x0800 is 2048. Auto-balance both stores it in the channel's offset word and reports it in the
// reply, so a later read of that word agrees with what was reported.
constexpr std::uint16_t balancedOffset = 0x0800;

constexpr std::uint8_t rawPage = 0x05;
constexpr std::uint8_t rawAutoBalance = 0x62;
constexpr std::uint8_t rawSingleSensor = 0x03;
constexpr std::uint16_t singleSensorValue = 2048;
constexpr std::uint8_t rawSleep = 0x32;
constexpr std::uint8_t rawErase = 0x06;
// In bytes, and also the step in EEPROM locations: locations count bytes and each word takes two,
// so page 1 starts at location 264 and holds 132 words.
constexpr std::size_t pageSize = 264;

constexpr std::uint16_t nodeAddressWord = 50;
constexpr std::uint16_t firmwareWord = 108;
constexpr std::uint16_t firmwareWord2 = 110;
constexpr std::uint16_t cyclePowerWord = 250;
constexpr std::uint16_t firstExtendedWord = 1024;
constexpr std::uint32_t firstExtendedMajor = 10;
constexpr std::uint32_t firstProtocolMajor = 11;
// The radio protocol version word (major in the high byte), and the firmware from which a node polls.
constexpr std::uint16_t protocolVersionWord = 124;
constexpr std::uint16_t pollProtocolVersion = 0x0109;
constexpr FirmwareVersion pollFirmware{12, 44849, 0};

// High byte first: 0xDA, 0x7A gives 0xDA7A. Nothing here checks the length, so callers must know
// that at + 1 lies inside the bytes.
std::uint16_t word16(const Bytes& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

// The start of most reply payloads: the command id as two bytes, to which the handler appends its
// own fields.
Bytes withId(std::uint16_t id)
{
    Bytes payload;
    putU16(payload, id);
    return payload;
}

// The word holding a channel's hardware offset: channels 1-4 from 26, 5-8 from 504.
std::uint16_t hardwareOffsetWord(std::uint8_t channel)
{
    // Channel 3 gives 26 + 2 * 2 = 30.
    if (channel >= 1 && channel <= 4)
        return static_cast<std::uint16_t>(26 + 2 * (channel - 1));
    // Channel 6 gives 504 + 2 * 1 = 506.
    if (channel >= 5 && channel <= 8)
        return static_cast<std::uint16_t>(504 + 2 * (channel - 5));
    // 0 stands for "no such word"; the auto-balance handler tests for it before it stores
    // anything.
    return 0;
}

// Diagnostic items 0 to 12: id and the width of its value bytes.
constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 13> diagnosticItems{
    {{0, 1}, {1, 16}, {2, 2}, {3, 1}, {4, 8}, {5, 12}, {6, 4}, {7, 2}, {8, 1}, {9, 1}, {10, 12}, {11, 2}, {12, 2}}};

} // namespace

// The order of the writes sets which one wins: the model's defaults come first, then the firmware
// words, then the locations set explicitly, which may replace either. The handlers capture this,
// so copying or moving a responder would leave the copy's handlers working on the original object.
NodeResponder::NodeResponder(std::uint32_t address, const NodeEepromSettings& eeprom, std::int16_t nodeRssi,
                             std::int16_t baseRssi, unsigned restartMs, std::uint16_t batchWords)
    : m_address(address), m_settings(eeprom), m_nodeRssi(nodeRssi), m_baseRssi(baseRssi), m_restartMs(restartMs),
      m_batchWords(batchWords)
{
    // Keeps the low 16 bits of the address; the full address is in the serial number words when a
    // model is given.
    m_eeprom[nodeAddressWord] = static_cast<std::uint16_t>(address);
    if (eeprom.model)
        writeModelImage(*eeprom.model);
    setFirmwareWords(eeprom.firmware);
    for (const auto& [location, value] : eeprom.eeprom)
        m_eeprom[location] = value;
    // Read after the explicit settings, so that a channel given there counts from the start. Later
    // writes to word 90 wait for a restart.
    m_radioChannel = word(90);
    addCommands();
    addCalibrationCommands();
    addSamplingCommands();
    addUpgradeCommands();
}

// Called at construction and again when a restart applies an upgrade. It changes only the words
// that can be read back; the version that steers refusals and protocol choices is
// m_settings.firmware, which the caller keeps in step.
void NodeResponder::setFirmwareWords(const FirmwareVersion& firmware)
{
    // Below major 10 the minor is the low byte of 108; from 10 on it spans that byte and word 110.
    if (firmware.major >= firstExtendedMajor)
    {
        // For 12.44849 the minor fits in 16 bits, so word 108 becomes 0x0C00 and word 110 holds
        // 44849. A minor of 65536 or more spills its upper bits into the low byte of 108.
        m_eeprom[firmwareWord] = static_cast<std::uint16_t>((firmware.major << 8) | ((firmware.minor >> 16) & 0xFF));
        m_eeprom[firmwareWord2] = static_cast<std::uint16_t>(firmware.minor & 0xFFFF);
    }
    else
        m_eeprom[firmwareWord] = static_cast<std::uint16_t>((firmware.major << 8) | (firmware.minor & 0xFF));
    // A firmware that answers the poll command names the first radio protocol with it; an older one leaves
    // the word unset and the computer goes by the firmware, whose protocol has no poll.
    if (firmware.major > pollFirmware.major ||
        (firmware.major == pollFirmware.major && firmware.minor >= pollFirmware.minor))
        m_eeprom[protocolVersionWord] = pollProtocolVersion;
}

// Fills the defaults for one model. A later step may overwrite any of them, so nothing here has to
// respect the locations set by the user.
void NodeResponder::writeModelImage(std::uint32_t model)
{
    // The model number is split in decimal, not at a bit boundary: 12345678 is stored as 1234 and
    // 5678.
    m_eeprom[46] = static_cast<std::uint16_t>(model / 10000);
    m_eeprom[48] = static_cast<std::uint16_t>(model % 10000);
    // The serial number is the address.
    m_eeprom[20] = static_cast<std::uint16_t>(m_address >> 16);
    m_eeprom[22] = static_cast<std::uint16_t>(m_address & 0xFFFF);
    const NodeModel* known = nodeModelOf(model);
    // A model without an entry still gets a usable image from this fallback, so later code need
    // not treat it apart.
    const NodeModel::Image image = known ? known->image : NodeModel::Image{0x0001, 1};
    m_eeprom[12] = image.channels;
    m_eeprom[24] = image.samplingMode;
    m_eeprom[72] = image.sampleRate;
    m_eeprom[76] = image.dataFormat;
    m_eeprom[94] = 10;    // 10 dBm: in every model's and region's list
    m_eeprom[410] = 2500; // bridge excitation in millivolts
    m_eeprom[438] = 0;    // accelerometers put out acceleration
    // Temperature inputs' sensor configuration (its transducer picks the input ranges offered).
    m_eeprom[1100] = image.tempSensor;
    m_eeprom[1102] = image.tempSensor;
    // The list has a fixed number of places and 0 marks an unused one; without the test an unused
    // place would write to location 0. The filter list below works the same way.
    for (const std::uint16_t word : image.gainWords)
        if (word != 0)
            m_eeprom[word] = image.gain;
    // Every channel calibrated as it leaves the factory: action 0, slope 1, offset 0.
    for (std::uint16_t channel = 1; channel <= 16; ++channel)
    {
        // Each channel takes ten locations: the action at + 0, the slope at + 2 and + 4, the
        // offset at + 6 and + 8. Channel 1 thus fills 150 to 158 and channel 2 starts at 160.
        const std::uint16_t action = calibrationWord(channel);
        m_eeprom[action] = 0;
        storeFloat(static_cast<std::uint16_t>(action + 2), 1.0f);
        storeFloat(static_cast<std::uint16_t>(action + 6), 0.0f);
    }
    m_eeprom[38] = 2;   // transmit only
    m_eeprom[282] = 1;  // raw data
    m_eeprom[16] = 1;   // 100 sweeps
    m_eeprom[268] = 60; // a burst every minute
    m_eeprom[330] = 0;  // no event triggers
    for (const std::uint16_t word : image.filters)
        if (word != 0)
            m_eeprom[word] = image.filter;
    m_eeprom[136] = 0; // flash id 0
    m_eeprom[280] = 0; // region
    m_eeprom[300] = 0; // no diagnostic reports
    m_eeprom[138] = 1; // logging stops when the memory is full: in every model's list
    m_eeprom[306] = 1; // K-type thermocouples
    m_eeprom[430] = 0; // pulse inputs: no debounce, pull-up resistor off
    m_eeprom[432] = 0;
    if (known && known->calibration != Calibration::shunt)
        writeStructuralImage();
}

// Continues the model image for known models whose calibration is not the shunt kind. Floats take
// two words each, so the locations of neighbouring floats lie 4 apart.
void NodeResponder::writeStructuralImage()
{
    for (const std::uint16_t word : std::array<std::uint16_t, 4>{782, 786, 790, 794})
        storeFloat(word, 2.0f); // foil gauges
    m_eeprom[854] = 350;        // a full bridge of 350-ohm gauges, where the model has one
    m_eeprom[864] = 4;
    // Fatigue from angle strain at the rosette's three gauge angles (whole degrees on the first model, floats
    // on the later ones), a steel's constants and S-N curve, debug output off.
    m_eeprom[746] = 0;
    const std::array<std::uint16_t, 3> angles{0, 45, 90};
    for (std::size_t i = 0; i < angles.size(); ++i)
    {
        // Each angle is stored twice, so that either kind of model finds its own form: whole
        // degrees at 676, 678 and 680, floats at 734, 738 and 742.
        m_eeprom[static_cast<std::uint16_t>(676 + 2 * i)] = angles[i];
        storeFloat(static_cast<std::uint16_t>(734 + 4 * i), static_cast<float>(angles[i]));
    }
    storeFloat(724, 0.2f); // Young's modulus, TPa
    storeFloat(728, 0.3f); // Poisson's ratio
    m_eeprom[688] = 100;   // peak-valley threshold, micro-strain
    m_eeprom[826] = 0;
    // Every segment is a pair of floats over eight locations, so 700, 708 and 716 lie back to back
    // and end just before Young's modulus at 724; 758 and 766 are a second run.
    for (const std::uint16_t segment : std::array<std::uint16_t, 5>{700, 708, 716, 758, 766})
    {
        storeFloat(segment, 12.0f);                                // log a
        storeFloat(static_cast<std::uint16_t>(segment + 4), 3.0f); // m
    }
    // Distributed angles, for the models that offer them: 16 over the half circle.
    m_eeprom[748] = 16;
    storeFloat(750, 0.0f);
    storeFloat(754, 180.0f);
    // Histograms of 10-MPa bins from 0, sent every 30 s (the one rate of the first model, in every later list).
    m_eeprom[686] = 0;
    m_eeprom[682] = 10;
    m_eeprom[732] = 117;
    m_eeprom[852] = 1;
    // Activity sense off, with thresholds in g and times in seconds it could run with.
    m_eeprom[834] = 0;
    storeFloat(836, 0.5f);  // activity threshold
    storeFloat(840, 60.0f); // inactivity timeout
    storeFloat(844, 1.0f);  // activity time
    storeFloat(848, 0.25f); // inactivity threshold
}

// Splits the float's bits into two halves, low half first, and swaps the bytes of each. 1.0f is
// 0x3F800000: location gets 0x0000 and location + 2 gets 0x803F. loadFloat must undo exactly this.
void NodeResponder::storeFloat(std::uint16_t location, float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const auto swapped = [](std::uint32_t half)
    { return static_cast<std::uint16_t>(((half & 0xFF) << 8) | (half >> 8)); };
    m_eeprom[location] = swapped(bits & 0xFFFF);
    m_eeprom[static_cast<std::uint16_t>(location + 2)] = swapped(bits >> 16);
}

// Channels 1 to 8 run from 150 to 220, and 9 to 16 from 900 to 970. Channels count from 1; 0 would
// give a location below the first block.
std::uint16_t NodeResponder::calibrationWord(std::uint16_t channel)
{
    return static_cast<std::uint16_t>(channel <= 8 ? 150 + 10 * (channel - 1) : 900 + 10 * (channel - 9));
}

// Reverses storeFloat: 0x0000 and 0x803F become 0x0000 and 0x3F80, joined to 0x3F800000, which is
// 1.0f. Two unset words read as all ones, which is a NaN, so callers must expect one where nothing
// was stored.
float NodeResponder::loadFloat(std::uint16_t location) const
{
    const auto swapped = [](std::uint16_t half) { return static_cast<std::uint32_t>(((half & 0xFF) << 8) | (half >> 8)); };
    return std::bit_cast<float>(swapped(word(location)) | swapped(word(static_cast<std::uint16_t>(location + 2))) << 16);
}

// Hands over the whole queue and leaves it empty, so no result goes out twice. Results are
// returned even before they are due; the caller has to hold each until its time.
std::vector<std::pair<NodeResponder::TimePoint, WirelessFrame>> NodeResponder::takeDelayed()
{
    return std::exchange(m_delayed, {});
}

// Registers the handlers for auto-balance, auto-calibration, poll and diagnostics. A command of
// the wrong length gets no frames at all, which the sender sees as silence.
void NodeResponder::addCalibrationCommands()
{
    using Frames = std::vector<WirelessFrame>;
    // Builds the "started" frame: id, status byte, then the seconds until the result as a float.
    // It only reports a refusal; each handler must check refusedCommands itself to keep from
    // queueing a result.
    const auto started = [this](const WirelessFrame& c, std::uint16_t id)
    {
        Bytes payload = withId(id);
        payload.push_back(m_settings.refusedCommands.count(id) ? 1 : 0);
        putFloat(payload, secondsUntilResult);
        return reply(c, onlyFlag0, nodeStartedType, payload);
    };

    m_commands[autoBalanceCommand] = [this](const WirelessFrame& c, TimePoint)
    {
        // Two bytes of id, one of channel and four of target.
        if (c.payload.size() != 7)
            return Frames{};
        const std::uint8_t channel = c.payload[2];
        const std::uint8_t error = m_settings.balanceErrorFlag;
        // Only a balance that completes (flag 0 or 1) leaves an offset behind.
        if (const std::uint16_t word = hardwareOffsetWord(channel); word && error <= 1)
            m_eeprom[word] = balancedOffset;
        // The reply goes out whatever the error flag or channel: a failed balance, or a channel
        // without an offset word, differs only in that no word is written.
        Bytes payload = withId(autoBalanceCommand);
        payload.push_back(channel);
        payload.insert(payload.end(), c.payload.begin() + 3, c.payload.begin() + 7); // target, as sent
        payload.push_back(error);
        payload.insert(payload.end(), c.payload.begin() + 3, c.payload.begin() + 7); // achieved: the target
        putU32(payload, balancedOffset);
        return Frames{reply(c, onlyFlag0, nodeSuccessType, payload)};
    };

    m_commands[autoCalCommand] = [this, started](const WirelessFrame& c, TimePoint now)
    {
        // The length alone tells the two forms apart: the bare id asks for the plain calibration,
        // while 18 or 20 bytes carry shunt parameters, of which only the channel is used here.
        const bool shunt = c.payload.size() == 18 || c.payload.size() == 20;
        if (c.payload.size() != 2 && !shunt)
            return Frames{};
        const WirelessFrame first = started(c, autoCalCommand);
        // A refused command ends with its "started" frame of status 1; no result is queued.
        if (m_settings.refusedCommands.count(autoCalCommand))
            return Frames{first};
        const NodeModel* model = m_settings.model ? nodeModelOf(*m_settings.model) : nullptr;
        Bytes payload = withId(autoCalCommand);
        payload.push_back(m_settings.autoCalFlag);
        const std::uint8_t error = m_settings.calErrorFlag;
        if (shunt)
        {
            payload.push_back(c.payload[2]); // channel
            payload.push_back(error);
            putFloat(payload, 1.25f); // slope
            // Nine bytes are set so far: id, flag, channel, error and slope. The rest, up to 37,
            // is zero.
            payload.resize(37, 0);
        }
        else
        {
            // Three channels of a flag and 2 floats (slope and offset) or 1 (offset), then the temperature.
            const bool slopes = model && model->calibration == NodeModel::Calibration::structural201;
            // With slopes a channel takes 1 + 2 * 4 = 9 bytes, else 1 + 4 = 5. After the 3 bytes
            // of id and flag, and with 4 for the temperature, that makes 3 + 27 + 4 = 34 or 3 + 15
            // + 4 = 22.
            const std::size_t channelSize = slopes ? 9 : 5;
            payload.resize(slopes ? 34 : 22, 0);
            // Every channel gets the same flag, at bytes 3, 12 and 21 with slopes or 3, 8 and 13
            // without. The floats stay zero.
            for (std::size_t channel = 0; channel < 3; ++channel)
                payload[3 + channel * channelSize] = error;
        }
        // The reply is built now, from the command's framing, and only its sending waits; settings
        // changed in the meantime do not alter it.
        m_delayed.emplace_back(now + resultDelay, reply(c, onlyFlag0, nodeSuccessType, payload));
        return Frames{first};
    };

    m_commands[pollCommand] = [this, started](const WirelessFrame& c, TimePoint now)
    {
        if (c.payload.size() != 4)
            return Frames{};
        const WirelessFrame first = started(c, pollCommand);
        if (m_settings.refusedCommands.count(pollCommand))
            return Frames{first};
        const std::uint16_t mask = word16(c.payload, 2);
        Bytes payload = withId(pollCommand);
        putU16(payload, mask);
        // One float for each bit set, lowest bit first, each value telling its channel: mask
        // 0x0005 yields 1.5 and 3.5. A mask of 0 yields the id and mask alone.
        for (unsigned bit = 0; bit < 16; ++bit)
            if (mask & (1u << bit))
                putFloat(payload, static_cast<float>(bit + 1) + 0.5f);
        m_delayed.emplace_back(now + resultDelay, reply(c, onlyFlag0, nodeSuccessType, payload));
        return Frames{first};
    };

    m_commands[diagnosticCommand] = [this](const WirelessFrame& c, TimePoint)
    {
        if (c.payload.size() != 2)
            return Frames{};
        Bytes payload = withId(diagnosticCommand);
        for (const auto& [id, width] : diagnosticItems)
        {
            // The length byte counts the id as well as the value, hence the + 1: item 2 is sent as
            // 3, 2, 1, 2. A reader can skip an item it does not know by this length. All 13 items
            // and the command id come to 92 bytes.
            payload.push_back(static_cast<std::uint8_t>(width + 1));
            payload.push_back(id);
            for (std::uint8_t i = 0; i < width; ++i)
                payload.push_back(static_cast<std::uint8_t>(i + 1));
        }
        return Frames{reply(c, onlyFlag0, nodeSuccessType, payload)};
    };
}

// Unset words are told from stored ones only by being absent from the map, so reading one does not
// create it.
std::uint16_t NodeResponder::word(std::uint16_t location) const
{
    const auto found = m_eeprom.find(location);
    return found == m_eeprom.end() ? 0xFFFF : found->second;
}

// Reads word 1024 afresh at each call, so a write to it counts at once, unlike the radio channel.
// An unset word reads 0xFFFF and so means no.
bool NodeResponder::secondProtocol() const
{
    const std::uint16_t protocol = word(firstExtendedWord);
    return m_settings.firmware.major >= firstProtocolMajor && (protocol == 1 || protocol == 2);
}

// The code for refusing a location, or nothing when it may be used. Listed locations are looked up
// first, so a code given for location 1024 or above wins over the general 1 of older firmware.
std::optional<std::uint8_t> NodeResponder::refusal(std::uint16_t location) const
{
    if (const auto found = m_settings.eepromErrors.find(location); found != m_settings.eepromErrors.end())
        return found->second;
    if (location >= firstExtendedWord && m_settings.firmware.major < firstExtendedMajor)
        return 1; // not supported: older firmware has no extended EEPROM
    return std::nullopt;
}

// Callers check refusal() first; this writes without asking. The restart only sets the time until
// which the node is silent, so the caller can still return its reply.
void NodeResponder::store(std::uint16_t location, std::uint16_t value, TimePoint now)
{
    m_eeprom[location] = value;
    if (location == cyclePowerWord && (value == 1 || value == 2))
        restart(now);
}

// Used by the reset command, the power-cycle word and a simulated power cut. Restarting does not
// wake a sleeping node, since m_asleep is left as it is.
void NodeResponder::restart(TimePoint now)
{
    m_silentUntil = now + std::chrono::milliseconds(m_restartMs);
    m_radioChannel = word(90);
    // Must come before the test of pending, because a HEX image taken here sets it and has to take
    // effect at this same restart.
    takeHexImage();
    if (m_upgrade.pending)
    {
        setFirmwareWords(*m_upgrade.pending);
        // Kept in step with the words just written, since refusals and the upgrade command forms
        // go by this field. Pending is cleared last, as both steps read from it.
        m_settings.firmware = *m_upgrade.pending;
        m_upgrade.pending.reset();
    }
}

WirelessFrame NodeResponder::reply(const WirelessFrame& command, std::uint8_t flags, std::uint8_t type,
                                   Bytes payload) const
{
    WirelessFrame frame;
    frame.framing = command.framing;
    frame.flags = flags;
    frame.type = type;
    frame.address = m_address;
    frame.payload = std::move(payload);
    frame.nodeRssi = m_nodeRssi;
    frame.baseRssi = m_baseRssi;
    return frame;
}

// Registers ping, reset, sleep and the EEPROM commands. Their framing decides the reply type in
// several of them, so one handler serves old and new framings.
void NodeResponder::addCommands()
{
    using Frames = std::vector<WirelessFrame>;
    // Wraps a handler in a check of the exact payload length, id included. Inside the handler the
    // bytes up to that size can then be read without further tests.
    const auto sized = [](std::size_t size, Command command) -> Command
    {
        return [size, command](const WirelessFrame& frame, TimePoint now)
        { return frame.payload.size() == size ? command(frame, now) : Frames{}; };
    };
    const auto third = [](const WirelessFrame& c) { return c.framing == Framing::third; };

    // First-framing nodes answer a ping as an error-typed reply without the id.
    m_commands[pingCommand] = sized(2,
                                    [this, third](const WirelessFrame& c, TimePoint)
                                    {
                                        if (third(c))
                                            return Frames{reply(c, flag0, nodeSuccessType, c.payload)};
                                        return Frames{reply(c, flag0, nodeErrorType, withId(0x0000))};
                                    });

    m_commands[resetCommand] = sized(3,
                                     [this](const WirelessFrame& c, TimePoint now)
                                     {
                                         const std::uint8_t kind = c.payload[2];
                                         // Both kinds have the same effect here; another value is
                                         // ignored without a reply.
                                         if (kind != 1 && kind != 2)
                                             return Frames{};
                                         restart(now);
                                         return Frames{reply(c, onlyFlag0, nodeSuccessType, c.payload)};
                                     });

    m_commands[sleepCommand] = sized(2,
                                     [this](const WirelessFrame& c, TimePoint)
                                     {
                                         // Set before the reply is built, which does no harm:
                                         // listening() was asked before the handler ran, so this
                                         // last reply still goes out.
                                         m_asleep = true;
                                         return Frames{reply(c, flag0, nodeSuccessType, c.payload)};
                                     });

    m_commands[legacyReadCommand] = sized(4,
                                          [this](const WirelessFrame& c, TimePoint)
                                          {
                                              const std::uint16_t location = word16(c.payload, 2);
                                              if (refusal(location))
                                                  return Frames{};
                                              // The bare word, with neither id nor location, so
                                              // nothing in the payload tells the computer which
                                              // read it answers.
                                              Bytes payload;
                                              putU16(payload, word(location));
                                              return Frames{reply(c, allFlags, nodeCommandType, payload)};
                                          });

    m_commands[legacyWriteCommand] =
        sized(6,
              [this](const WirelessFrame& c, TimePoint now)
              {
                  const std::uint16_t location = word16(c.payload, 2);
                  if (refusal(location))
                      return Frames{};
                  store(location, word16(c.payload, 4), now);
                  return Frames{reply(c, allFlags, nodeCommandType, withId(legacyWriteCommand))};
              });

    m_commands[readCommand] =
        sized(4,
              [this, third](const WirelessFrame& c, TimePoint)
              {
                  const std::uint16_t location = word16(c.payload, 2);
                  Bytes payload = c.payload;
                  // Success and failure both begin with the id and location sent. A failure adds a
                  // one-byte code for 5 bytes in all, a success the two-byte word for 6.
                  if (const auto code = refusal(location))
                  {
                      payload.push_back(*code);
                      return Frames{reply(c, onlyFlag0, nodeErrorType, payload)};
                  }
                  putU16(payload, word(location));
                  return Frames{reply(c, onlyFlag0, third(c) ? nodeSuccessType : nodeCommandType, payload)};
              });

    m_commands[writeCommand] =
        sized(6,
              [this, third](const WirelessFrame& c, TimePoint now)
              {
                  const std::uint16_t location = word16(c.payload, 2);
                  if (const auto code = refusal(location))
                  {
                      Bytes payload = c.payload;
                      payload.push_back(*code);
                      return Frames{reply(c, onlyFlag0, nodeErrorType, payload)};
                  }
                  store(location, word16(c.payload, 4), now);
                  // Echoes the whole command, value included, as the confirmation.
                  return Frames{reply(c, onlyFlag0, third(c) ? nodeSuccessType : nodeCommandType, c.payload)};
              });

    m_commands[batchCommand] =
        sized(4,
              [this](const WirelessFrame& c, TimePoint)
              {
                  Bytes payload = withId(batchCommand);
                  // 32 bits wide on purpose: in 16 bits, 0xFFFE + 2 would wrap to 0 and the loop
                  // would start over instead of ending.
                  std::uint32_t location = word16(c.payload, 2);
                  for (unsigned sent = 0; sent < m_batchWords && location <= 0xFFFE; location += 2)
                  {
                      // A refused location is skipped without counting as sent. With three words
                      // per batch, a start at 10 and 12 refused, the reply holds 10, 14 and 16.
                      // Each word goes out with its location, so the gaps are visible.
                      if (refusal(static_cast<std::uint16_t>(location)))
                          continue;
                      putU16(payload, static_cast<std::uint16_t>(location));
                      putU16(payload, word(static_cast<std::uint16_t>(location)));
                      ++sent;
                  }
                  return Frames{reply(c, flag0, nodeSuccessType, payload)};
              });
}

// Silence covers every failure here: not listening, too short for an id, or an id without a
// handler. The address is not compared, so the caller must pick the right node.
std::vector<WirelessFrame> NodeResponder::answer(const WirelessFrame& command, TimePoint now)
{
    if (!listening(now) || command.payload.size() < 2)
        return {};
    const auto found = m_commands.find(word16(command.payload, 0));
    if (found == m_commands.end())
        return {};
    return found->second(command, now);
}

// The raw forms have no handler table; each first byte is tested in turn, and what matches nothing
// returns no bytes. The upgrade store is asked before the datalog, and the EEPROM image comes
// last.
Bytes NodeResponder::answerRaw(const Bytes& command, TimePoint now)
{
    if (!listening(now) || command.empty())
        return {};
    if (command[0] == rawSleep)
    {
        m_asleep = true;
        return {};
    }
    if (command[0] == rawAutoBalance)
        return {}; // the old firmware balances without a word back
    if (command[0] == rawSingleSensor)
    {
        if (command.size() < 5 || command[3] != 0x01)
            return {};
        Bytes out{rawSingleSensor};
        putU16(out, singleSensorValue);
        // The checksum adds the two value bytes: 2048 is 0x08 and 0x00, so the sum is 8 and the
        // reply is 03 08 00 00 08.
        putU16(out, static_cast<std::uint16_t>((singleSensorValue >> 8) + (singleSensorValue & 0xFF)));
        return out;
    }
    if (command[0] == rawErase)
    {
        // The fixed bytes after the address must all match before anything is erased. The
        // acknowledgement is sent even when the node has no datalog.
        if (command.size() < 7 || command[3] != 0x08 || command[4] != 0x10 || command[5] != 0x0C || command[6] != 0xFF)
            return {};
        if (m_datalog)
            m_datalog->erase();
        return {rawErase};
    }
    if (command[0] != rawPage || command.size() < 5)
        return {};

    const std::uint16_t page = word16(command, 3);
    // Asked first because, while the node is armed, a page just written must read back instead of
    // the EEPROM page of the same number.
    if (const std::optional<Bytes> stored = upgradePage(page))
    {
        Bytes out{rawPage};
        out.insert(out.end(), stored->begin(), stored->end());
        std::uint16_t sum = 0;
        // The sum covers the page bytes but not the leading command byte, and wraps at 16 bits:
        // 264 bytes of 0xFF add up to 67320 and are sent as 1784.
        for (std::uint8_t byte : *stored)
            sum = static_cast<std::uint16_t>(sum + byte);
        putU16(out, sum);
        return out;
    }
    // Pages 0 and 1 stay with the EEPROM image even when a paged log exists.
    if (page >= 2 && m_datalog && m_datalog->paged())
        return datalogPage(page);
    Bytes out{rawPage};
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < pageSize; i += 2)
    {
        // Page 1 covers locations 264 to 526. refusal() is not consulted, so a location refused to
        // the read commands still shows its word here. The reply is 1 + 264 + 2 = 267 bytes.
        const std::uint16_t value = word(static_cast<std::uint16_t>(page * pageSize + i));
        out.push_back(static_cast<std::uint8_t>(value >> 8));
        out.push_back(static_cast<std::uint8_t>(value));
        sum = static_cast<std::uint16_t>(sum + (value >> 8) + (value & 0xFF));
    }
    putU16(out, sum);
    return out;
}

} // namespace devsim
