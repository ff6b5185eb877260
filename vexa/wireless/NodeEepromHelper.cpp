/*
 * Translates between the raw words and floats in a wireless node's EEPROM and the typed settings
 * the rest of the library uses. Readers fetch through m_node, replace unset words with a default
 * where one is defined, and scale the rest; writers apply the reverse encoding. The node's
 * features, asked for again in each call that needs them, decide which encoding or location
 * applies, so the same setting can be stored differently on two nodes. Per-channel settings first
 * resolve their location from a channel mask through groupLocation. Writers do not reset the node
 * themselves: applyEepromChanges is a separate step for after the writes.
 */
#include "vexa/wireless/NodeEepromHelper.h"

#include "vexa/core/Error.h"
#include "vexa/core/Utils.h"
#include "vexa/wireless/InputRangeHelper.h"
#include "vexa/wireless/NodeEeprom.h"
#include "vexa/wireless/NodeEepromMap.h"
#include "vexa/wireless/NodeFeatures.h"
#include "vexa/wireless/WirelessModels.h"
#include "vexa/wireless/WirelessNode_Impl.h"
#include "vexa/wireless/WirelessProtocol.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace vexa
{

namespace
{

using Map = NodeEepromMap;

// The two values writeSamplingMode stores in SYNC_SAMPLING_SETTING. readSamplingMode compares
// against the burst value only, so a word that is neither of the two reads as continuous sync.
constexpr uint16_t syncBurstSetting = 0xF600;
constexpr uint16_t syncContinuousSetting = 0x7400;
constexpr uint16_t applyAttempts = 4;
// The two words that can mean "sensor always on" in SAMPLING_DELAY; alwaysOnSensorDelay picks one
// by node. Both are also valid bit patterns for an ordinary delay, so they have to be compared
// before any decoding.
constexpr uint16_t legacyAlwaysOn = 10000;
constexpr uint16_t alwaysOnWord = 0xFFFF;
// The delay in microseconds that callers pass and receive for "always on". It is a marker, not a
// duration, and must not be scaled or capped.
constexpr uint32_t alwaysOn = 0xFFFFFFFF;

// Tells whether a word holds one of the two patterns taken to mean that no setting was stored.
// Zero is not among them, because for some settings it is a real value; unsetOrZero is for those
// where it is not.
bool unset(uint16_t word)
{
    return word == 0xAAAA || word == 0xFFFF;
}

bool unsetOrZero(uint16_t word)
{
    return word == 0 || unset(word);
}

// Trigger i's Event Value as one float over its two words.
EepromLocation eventValueFloat(uint8_t trigger)
{
    // Triggers count from 0 here but from 1 in the map, hence the + 1. The record is rebuilt at
    // the same location with a float type because the map's own entry is also read as a single
    // word on nodes without float thresholds.
    const EepromLocation word = Map::eventTriggerLocation(Map::EVENT_VALUE_1A, trigger + 1);
    return EepromLocation(word.id(), word.location(), valueType_float, word.name());
}

// The cast does not check the word, so a value outside the enumeration passes through to the
// caller.
WirelessTypes::SamplingMode modeOf(uint16_t word)
{
    return static_cast<WirelessTypes::SamplingMode>(word);
}

} // namespace

uint16_t NodeEepromHelper::readWord(const EepromLocation& location)
{
    return m_node.readEeprom(location).as_uint16();
}

void NodeEepromHelper::writeWord(const EepromLocation& location, uint16_t value)
{
    m_node.writeEeprom(location, Value(value));
}

Value NodeEepromHelper::read(const EepromLocation& location)
{
    return m_node.readEeprom(location);
}

void NodeEepromHelper::write(const EepromLocation& location, const Value& value)
{
    m_node.writeEeprom(location, value);
}

uint32_t NodeEepromHelper::nodeAddress() const
{
    return m_node.nodeAddress();
}

// Makes the node take up the written settings by restarting its radio, or by cycling its power
// where a radio reset is not supported. It tries up to 4 times and returns on the first success.
void NodeEepromHelper::applyEepromChanges()
{
    // The loop has no end condition: it leaves by the return or by the throw on the last attempt.
    // Only a communication error is retried; any other exception goes straight to the caller.
    for (uint16_t attempt = 1;; ++attempt)
    {
        try
        {
            if (m_node.features()->supportsResetRadio())
                m_node.resetRadio();
            else
                m_node.cyclePower();
            return;
        }
        catch (const Error_NodeCommunication&)
        {
            // The replacement message says that the EEPROM writes themselves went through, so a
            // caller can tell a failed reset from a failed write.
            if (attempt == applyAttempts)
                throw Error_NodeCommunication(m_node.nodeAddress(), "The changes were written to Node " +
                                                                        std::to_string(m_node.nodeAddress()) +
                                                                        " but it could not be reset to apply them.");
        }
    }
}

// ---- identity, radio and power ---------------------------------------------------------------------------

Version NodeEepromHelper::readFirmwareVersion()
{
    // The high byte is the major version. Below 10 the low byte is the minor version, so 0x0805
    // gives 8.5.
    const uint16_t first = readWord(Map::FIRMWARE_VER);
    const int32_t major = first >> 8;
    if (major < 10)
        return Version(major, first & 0xFF, 0);
    // From major version 10 on, the second part is 24 bits wide: the low byte of the first word
    // followed by the whole second word. Words 0x0A01 and 0x0002 give 10 and 0x010002, which is
    // 65538. The second word is read only here, so older nodes are never asked for it.
    const uint16_t second = readWord(Map::FIRMWARE_VER2);
    return Version(major, static_cast<int32_t>(((first & 0xFFu) << 16) | second), 0);
}

WirelessModels::NodeModel NodeEepromHelper::readModel()
{
    const uint16_t number = readWord(Map::MODEL_NUMBER);
    // A node without a model number is identified by its legacy model word, which goes through a
    // translation table instead of the number and option formula.
    if (unsetOrZero(number))
        return WirelessModels::nodeFromLegacyModel(readWord(Map::LEGACY_MODEL_NUMBER));
    const uint16_t option = readWord(Map::MODEL_OPTION);
    // The option takes the last four decimal digits: number 1234 with option 56 gives 12340056.
    // readSerial splits the model again with the same factor of 10000.
    return static_cast<WirelessModels::NodeModel>(number * 10000u + option);
}

std::string NodeEepromHelper::readSerial()
{
    uint32_t serial = m_node.readEeprom(Map::SERIAL_ID).as_uint32();
    // The 32-bit forms of the unset patterns, and zero, send the read to the older 16-bit serial
    // number.
    if (serial == 0 || serial == 0xAAAAAAAA || serial == 0xFFFFFFFF)
        serial = readWord(Map::LEGACY_SERIAL_ID);
    const uint32_t model = readModel();
    char text[40];
    // Model 12340056 with serial 789 prints as "1234-0056-00789". The widths are minimums, so a
    // longer serial is not cut, and the largest 32-bit numbers still fit the 40 characters.
    std::snprintf(text, sizeof(text), "%04u-%04u-%05u", model / 10000, model % 10000, serial);
    return text;
}

WirelessTypes::RegionCode NodeEepromHelper::readRegionCode()
{
    const uint16_t word = readWord(Map::REGION_CODE);
    // An unset region counts as USA, and 0xFFFE is mapped to the European Union. Other words are
    // cast unchecked.
    if (unset(word))
        return WirelessTypes::region_usa;
    if (word == 0xFFFE)
        return WirelessTypes::region_europeanUnion;
    return static_cast<WirelessTypes::RegionCode>(word);
}

// Finds the version of the given radio protocol: from the node's own word when it holds one, else
// from a fixed value or the firmware version.
Version NodeEepromHelper::readProtocolVersion(WirelessTypes::CommProtocol protocol)
{
    const bool plus = protocol == WirelessTypes::commProtocol_zyntPlus;
    try
    {
        const uint16_t word = readWord(plus ? Map::ASPP_VER_ZYNT_PLUS : Map::ASPP_VER_ZYNT);
        // Major version in the high byte and minor in the low one, so 0x0107 is 1.7. An unset or
        // zero word falls through to the fallbacks below, as does a read that throws
        // Error_NotSupported; a communication error is not caught and reaches the caller.
        if (!unsetOrZero(word))
            return Version(word >> 8, word & 0xFF, 0);
    }
    catch (const Error_NotSupported&)
    {
    }
    // The fallback for the plus protocol is the constant 3.0; for the other one it depends on the
    // firmware, which costs further EEPROM reads.
    if (plus)
        return Version(3, 0, 0);
    return WirelessProtocol::asppVersionFromNodeFirmware(readFirmwareVersion());
}

// True when the stored protocol word is 1 or 2. A node whose protocol cannot be configured, or
// that does not support the location, gives false instead of an exception; zero and unset words
// give false too.
bool NodeEepromHelper::readAltCommProtocolFlag()
{
    if (!m_node.features()->supportsCommProtocolConfig())
        return false;
    try
    {
        const auto word = static_cast<int16_t>(readWord(Map::COMMUNICATION_PROTOCOL));
        return word == 1 || word == 2;
    }
    catch (const Error_NotSupported&)
    {
        return false;
    }
}

void NodeEepromHelper::writeCommProtocol(WirelessTypes::CommProtocol protocol)
{
    const auto features = m_node.features();
    if (features->supportsCommProtocolConfig())
    {
        // The word is always written when written, and a write restarts the node's radio: a protocol the
        // node holds already is left alone.
        if (readWord(Map::COMMUNICATION_PROTOCOL) != static_cast<uint16_t>(protocol))
            writeWord(Map::COMMUNICATION_PROTOCOL, static_cast<uint16_t>(protocol));
        return;
    }
    // A node with a fixed protocol accepts a request for a protocol it supports without writing
    // anything, so the same configuration can be applied to both kinds of node. Only an
    // unsupported protocol is refused.
    if (!features->supportsCommProtocol(protocol))
        throw Error_NotSupported("The Communication Protocol cannot be written to the Node.");
}

bool NodeEepromHelper::readRadioOptionsFlag()
{
    const uint16_t word = readWord(Map::RADIO_OPTIONS);
    // The flag is bit 0. The test against 0xFFFF has to stay, since an unset word has that bit set
    // and would otherwise read as enabled.
    return word != 0xFFFF && (word & 0x0001) != 0;
}

WirelessTypes::TransmitPower NodeEepromHelper::readTransmitPower()
{
    // Read as signed, because a transmit power may be negative. Nodes without the newer powers
    // store a legacy code instead, which the translation below turns into a power.
    const int16_t stored = m_node.readEeprom(Map::TRANSMIT_POWER).as_int16();
    if (m_node.features()->supportsNewTransmitPowers())
        return static_cast<WirelessTypes::TransmitPower>(stored);
    return WirelessTypes::legacyToTransmitPower(static_cast<uint16_t>(stored));
}

void NodeEepromHelper::writeTransmitPower(WirelessTypes::TransmitPower power)
{
    // Must choose the encoding by the same feature test as readTransmitPower, or the value would
    // be misread when it is fetched again.
    const int16_t stored = m_node.features()->supportsNewTransmitPowers()
                               ? static_cast<int16_t>(power)
                               : static_cast<int16_t>(WirelessTypes::transmitPowerToLegacy(power));
    m_node.writeEeprom(Map::TRANSMIT_POWER, Value(stored));
}

uint16_t NodeEepromHelper::readExcitationVoltage()
{
    return readWord(Map::EXCITATION_VOLTAGE);
}

// ---- memory ----------------------------------------------------------------------------------------------

uint64_t NodeEepromHelper::readMaxMemory()
{
    // A node with a flash id derives its size from that id. Otherwise the word counts blocks of
    // 264 bytes, so 100 means 26,400 bytes; it is widened to 64 bits before the multiplication.
    if (m_node.features()->supportsFlashId())
        return readFlashInfo().storageSize;
    return static_cast<uint64_t>(readWord(Map::MAX_MEMORY)) * 264;
}

FlashInfo NodeEepromHelper::readFlashInfo()
{
    return FlashInfo(readWord(Map::FLASH_ID));
}

uint16_t NodeEepromHelper::readDatalogPageIndex()
{
    // The stored index counts in steps of two pages: a word of 5 gives page index 10.
    return static_cast<uint16_t>(readWord(Map::DATALOG_PAGE_INDEX) * 2);
}

uint16_t NodeEepromHelper::readDatalogPageOffset()
{
    return readWord(Map::DATALOG_PAGE_OFFSET);
}

WirelessTypes::StorageLimitMode NodeEepromHelper::readStorageLimitMode()
{
    return static_cast<WirelessTypes::StorageLimitMode>(readWord(Map::STORAGE_LIMIT_MODE));
}

// ---- sampling --------------------------------------------------------------------------------------------

WirelessTypes::SamplingMode NodeEepromHelper::readSamplingMode()
{
    const uint16_t word = readWord(Map::SAMPLING_MODE);
    if (!unsetOrZero(word))
        return modeOf(word);

    const auto features = m_node.features();
    // Checks for support first, so the trigger mask is read only from nodes that have event
    // triggers. It is a lambda so that the paths that do not need the answer make no extra read.
    const auto eventsArmed = [&]
    { return features->supportsEventTrigger() && readEventTriggerMask().enabledCount() > 0; };
    // A node with neither sync mode can only be non-sync or, failing that, armed datalogging. The
    // sync setting is therefore not read for such a node.
    if (!features->supportsSamplingMode(WirelessTypes::samplingMode_sync) &&
        !features->supportsSamplingMode(WirelessTypes::samplingMode_syncBurst))
    {
        if (!features->supportsSamplingMode(WirelessTypes::samplingMode_nonSync))
            return WirelessTypes::samplingMode_armedDatalog;
        return eventsArmed() ? WirelessTypes::samplingMode_nonSyncEvent : WirelessTypes::samplingMode_nonSync;
    }
    // Burst is decided before events: a node set to burst reports syncBurst even when triggers are
    // enabled.
    if (readWord(Map::SYNC_SAMPLING_SETTING) == syncBurstSetting)
        return WirelessTypes::samplingMode_syncBurst;
    return eventsArmed() ? WirelessTypes::samplingMode_syncEvent : WirelessTypes::samplingMode_sync;
}

void NodeEepromHelper::writeSamplingMode(WirelessTypes::SamplingMode mode)
{
    // The sync setting is kept in step with the mode, so the fallback in readSamplingMode and the
    // node itself see the same choice. Modes that are not sync leave that second word as it was.
    writeWord(Map::SAMPLING_MODE, static_cast<uint16_t>(mode));
    if (mode == WirelessTypes::samplingMode_syncBurst)
        writeWord(Map::SYNC_SAMPLING_SETTING, syncBurstSetting);
    else if (mode == WirelessTypes::samplingMode_sync || mode == WirelessTypes::samplingMode_syncEvent)
        writeWord(Map::SYNC_SAMPLING_SETTING, syncContinuousSetting);
}

WirelessTypes::WirelessSampleRate NodeEepromHelper::readSampleRate(WirelessTypes::SamplingMode mode)
{
    // Armed datalogging has its own rate word with its own coding. The mode passed here must be
    // the one the rate belongs to, otherwise the wrong word is read; writeSampleRate splits the
    // same way.
    if (mode == WirelessTypes::samplingMode_armedDatalog)
        return WirelessTypes::dataloggingRateToSampleRate(readWord(Map::DATALOGGING_SAMPLE_RATE));
    return static_cast<WirelessTypes::WirelessSampleRate>(readWord(Map::SAMPLE_RATE));
}

void NodeEepromHelper::writeSampleRate(WirelessTypes::WirelessSampleRate rate, WirelessTypes::SamplingMode mode)
{
    if (mode == WirelessTypes::samplingMode_armedDatalog)
        writeWord(Map::DATALOGGING_SAMPLE_RATE, WirelessTypes::sampleRateToDataloggingRate(rate));
    else
        writeWord(Map::SAMPLE_RATE, static_cast<uint16_t>(rate));
}

ChannelMask NodeEepromHelper::readActiveChannels()
{
    return ChannelMask(readWord(Map::ACTIVE_CHANNEL_MASK));
}

void NodeEepromHelper::writeActiveChannels(const ChannelMask& channels)
{
    writeWord(Map::ACTIVE_CHANNEL_MASK, channels.toMask());
}

uint32_t NodeEepromHelper::readNumSweeps()
{
    // Sweeps are stored in hundreds: a word of 10 is 1,000 sweeps.
    return static_cast<uint32_t>(readWord(Map::NUMBER_OF_SWEEPS)) * 100;
}

void NodeEepromHelper::writeNumSweeps(uint32_t sweeps)
{
    // The division drops the remainder, so 1,050 sweeps are stored as 10 and read back as 1,000.
    // The largest count the word can hold is 6,553,500.
    writeWord(Map::NUMBER_OF_SWEEPS, static_cast<uint16_t>(sweeps / 100));
}

bool NodeEepromHelper::readUnlimitedDuration(WirelessTypes::SamplingMode mode)
{
    const EepromLocation& location = mode == WirelessTypes::samplingMode_armedDatalog ? Map::UNLIMITED_DATALOGGING_FLAG
                                                                                      : Map::UNLIMITED_SAMPLING_FLAG;
    // Only exactly 1 counts as unlimited, so an unset word means a limited duration.
    return readWord(location) == 1;
}

void NodeEepromHelper::writeUnlimitedDuration(bool unlimited, WirelessTypes::SamplingMode mode)
{
    const EepromLocation& location = mode == WirelessTypes::samplingMode_armedDatalog ? Map::UNLIMITED_DATALOGGING_FLAG
                                                                                      : Map::UNLIMITED_SAMPLING_FLAG;
    writeWord(location, unlimited ? 1 : 0);
}

WirelessTypes::DataFormat NodeEepromHelper::readDataFormat()
{
    return static_cast<WirelessTypes::DataFormat>(readWord(Map::DATA_FORMAT));
}

WirelessTypes::DataCollectionMethod NodeEepromHelper::readDataCollectionMethod()
{
    return static_cast<WirelessTypes::DataCollectionMethod>(readWord(Map::COLLECTION_MODE));
}

TimeSpan NodeEepromHelper::readTimeBetweenSessions()
{
    const uint16_t word = readWord(Map::TIME_BETWEEN_SESSIONS);
    // The top bit selects the unit and the low 15 bits hold the count: 0x003C is 60 seconds,
    // 0x803C is 60 minutes.
    if (word & 0x8000)
        return TimeSpan::Minutes(word & 0x7FFF);
    return TimeSpan::Seconds(word & 0x7FFF);
}

void NodeEepromHelper::writeTimeBetweenSessions(const TimeSpan& time)
{
    // A negative time is stored as 0. Up to 32,767 seconds fit the seconds form exactly.
    const int64_t seconds = time.seconds() > 0 ? time.seconds() : 0;
    if (seconds <= 0x7FFF)
    {
        writeWord(Map::TIME_BETWEEN_SESSIONS, static_cast<uint16_t>(seconds));
        return;
    }
    // Longer times are rounded up to whole minutes, so the stored interval is not shorter than the
    // one asked for, up to the limit of 32,767 minutes. For example, 40,000 seconds become 667
    // minutes, stored as 0x829B and read back as 40,020 seconds.
    const int64_t minutes = std::min<int64_t>((seconds + 59) / 60, 0x7FFF);
    writeWord(Map::TIME_BETWEEN_SESSIONS, static_cast<uint16_t>(0x8000 + minutes));
}

uint16_t NodeEepromHelper::alwaysOnSensorDelay()
{
    return m_node.features()->usesLegacySensorDelayAlwaysOn() ? legacyAlwaysOn : alwaysOnWord;
}

// Gives the delay in microseconds, or the alwaysOn marker. The layout of the word depends on the
// node's sensor delay version.
uint32_t NodeEepromHelper::readSensorDelay()
{
    const auto features = m_node.features();
    const uint16_t word = readWord(Map::SAMPLING_DELAY);
    // Compared before decoding, because either marker would also decode as a plain time: 10000 in
    // version 0 would be 10 seconds.
    if (features->supportsSensorDelayAlwaysOn() && word == alwaysOnSensorDelay())
        return alwaysOn;

    // maxDelay is 0 when the delay cannot be configured, so it may be used as a cap only together
    // with this flag.
    const bool configurable = features->supportsSensorDelay();
    const uint32_t maxDelay = configurable ? features->maxSensorDelay() : 0;
    switch (features->sensorDelayVersion())
    {
    case 0:
    {
        const uint32_t microseconds = word * 1000u;
        if (!configurable && word >= 61000)
            return 60'000'000;
        return configurable && microseconds > maxDelay ? maxDelay : microseconds;
    }
    // Version 1 stores microseconds directly, so it reaches no further than 65,535.
    case 1:
        return word;
    case 2:
        if (word & 0x8000)
        {
            const uint32_t seconds = word & 0x7FFF;
            if (configurable)
                return std::min<uint64_t>(seconds * 1'000'000ull, maxDelay);
            return seconds > 300 ? 1000 : seconds * 1'000'000u;
        }
        return word * 1000u;
    case 3:
        if (word & 0x8000)
        {
            // Seconds, so the time is S x 1,000,000 microseconds.
            const uint64_t microseconds = (word & 0x3FFFull) * 1'000'000ull;
            // The product is held in 64 bits because 16,383 seconds exceed 32 bits in
            // microseconds. The cap, which is the node's maximum or 300 seconds, brings it back
            // into range before the cast.
            const uint64_t cap = configurable ? maxDelay : 300'000'000ull;
            return static_cast<uint32_t>(std::min(microseconds, cap));
        }
        // Version 3 keeps the unit in the top two bits: 0x8000, tested first, for seconds, 0x4000
        // for milliseconds, neither for microseconds. So 0x4014 is 20 milliseconds, returned as
        // 20,000.
        if (word & 0x4000)
            return (word & 0x3FFFu) * 1000u;
        return word & 0x3FFFu;
    default:
        throw Error("Unknown Sensor Delay Version!");
    }
}

// Encodes a delay in the layout readSensorDelay decodes for the same node. Precision is lost to
// the unit in use, as the divisions truncate.
void NodeEepromHelper::writeSensorDelay(uint32_t microseconds)
{
    const auto features = m_node.features();
    if (microseconds == alwaysOn)
    {
        // Refused before anything is written, since a node without this feature would take the
        // marker word for an ordinary delay.
        if (!features->supportsSensorDelayAlwaysOn())
            throw Error_NotSupported("Sensor Delay Always On is not supported.");
        writeWord(Map::SAMPLING_DELAY, alwaysOnSensorDelay());
        return;
    }
    uint32_t word = 0;
    switch (features->sensorDelayVersion())
    {
    case 0:
        word = microseconds / 1000;
        break;
    case 1:
        word = microseconds;
        break;
    case 2:
        word = microseconds > 500'000 ? (microseconds / 1'000'000) | 0x8000 : microseconds / 1000;
        break;
    default:
        // Picks the finest unit whose count fits in 14 bits. 20,000 microseconds exceed 16,383 and
        // become 20 milliseconds, 0x4014; 17,000,000 exceed the millisecond range and become 17
        // seconds, 0x8011.
        if (microseconds <= 16383)
            word = microseconds;
        else if (microseconds <= 16'383'000)
            word = (microseconds / 1000) | 0x4000;
        else
            word = (microseconds / 1'000'000) | 0x8000;
        break;
    }
    writeWord(Map::SAMPLING_DELAY, static_cast<uint16_t>(word));
}

uint8_t NodeEepromHelper::readSleepInterval()
{
    const uint16_t word = readWord(Map::SLEEP_INTERVAL);
    uint32_t seconds = word;
    // Older nodes store 7680 divided by the seconds: a word of 1536 is 5 seconds and 128 is 60.
    // Zero is handled apart to avoid a division by zero.
    if (!m_node.features()->supportsSleepIntervalSeconds())
        seconds = word == 0 ? 5 : 7680u / word;
    // Anything outside 1 to 60 becomes 5 seconds. This also catches unset words: 0xFFFF is too
    // large as seconds and divides to 0 in the older form.
    return seconds == 0 || seconds > 60 ? 5 : static_cast<uint8_t>(seconds);
}

void NodeEepromHelper::writeSleepInterval(uint8_t seconds)
{
    // Older firmware stores 7680 / seconds: 0 has no encoding, and above 60 is outside the interval.
    if (seconds < 1 || seconds > 60)
        throw Error_NotSupported("The Check Radio Interval must be from 1 to 60 seconds.");
    const uint16_t word = m_node.features()->supportsSleepIntervalSeconds() ? seconds : 7680 / seconds;
    writeWord(Map::SLEEP_INTERVAL, word);
}

uint16_t NodeEepromHelper::readLostBeaconTimeout()
{
    const uint16_t word = readWord(Map::LOST_BEACON_TIMEOUT);
    // Brings the word into the usable range: 1 is raised to 2, and above 600, which includes an
    // unset word, the result is 0.
    if (word == 1)
        return 2;
    return word > 600 ? 0 : word;
}

uint16_t NodeEepromHelper::readDiagnosticInterval()
{
    // A node without diagnostic information reports 0 without a read.
    if (!m_node.features()->supportsDiagnosticInfo())
        return 0;
    return readWord(Map::DIAGNOSTIC_INTERVAL);
}

WirelessTypes::DataMode NodeEepromHelper::readDataMode()
{
    // Nodes that offer raw data only have no choice to store, so their word is not consulted.
    if (m_node.features()->supportsRawDataModeOnly())
        return WirelessTypes::dataMode_raw;
    const uint16_t word = readWord(Map::DATA_MODE);
    // Only the low two bits carry the mode. writeDataMode applies the same mask and stores the
    // remaining bits as 0.
    return static_cast<WirelessTypes::DataMode>(word & 0x0003);
}

void NodeEepromHelper::writeDataMode(WirelessTypes::DataMode mode)
{
    writeWord(Map::DATA_MODE, static_cast<uint16_t>(mode & 0x0003));
}

WirelessTypes::WirelessSampleRate NodeEepromHelper::readDerivedDataRate()
{
    return static_cast<WirelessTypes::WirelessSampleRate>(readWord(Map::DERIVED_DATA_RATE));
}

// Maps a derived category to the location of its channel mask. The returned reference is to one of
// the map's own records, so it outlives the call.
const EepromLocation& NodeEepromHelper::derivedMaskEeprom(WirelessTypes::DerivedCategory category)
{
    switch (category)
    {
    case WirelessTypes::derivedCategory_rms:
        return Map::DERIVED_RMS_MASK;
    case WirelessTypes::derivedCategory_peakToPeak:
        return Map::DERIVED_P2P_MASK;
    case WirelessTypes::derivedCategory_velocity:
        return Map::DERIVED_VELOCITY_MASK;
    case WirelessTypes::derivedCategory_crestFactor:
        return Map::DERIVED_CREST_FACTOR_MASK;
    case WirelessTypes::derivedCategory_mean:
        return Map::DERIVED_MEAN_MASK;
    }
    // Reached only by a value outside the listed categories, such as one cast from a number. The
    // switch has no default label, so a compiler that checks enumeration switches can point out a
    // category added later.
    throw Error("Invalid WirelessTypes::DerivedCategory");
}

ChannelMask NodeEepromHelper::readDerivedChannelMask(WirelessTypes::DerivedCategory category)
{
    return ChannelMask(readWord(derivedMaskEeprom(category)));
}

// ---- channel groups --------------------------------------------------------------------------------------

EepromLocation NodeEepromHelper::groupLocation(WirelessTypes::ChannelGroupSetting setting, const ChannelMask& mask)
{
    // A copy: the record lives in the features' tables, which another thread may drop.
    const auto features = m_node.features();
    return features->channelGroupSettingEeprom(setting, mask);
}

WirelessTypes::ChannelType NodeEepromHelper::channelTypeOf(const ChannelMask& mask)
{
    // The last enabled channel stands for the whole mask, so the channels of one group are
    // expected to share a type.
    return m_node.features()->channelType(mask.lastChEnabled());
}

// Reads a slope and its offset, whose location is derived from that of the slope. Channel and
// factory calibrations share this helper.
LinearEquation NodeEepromHelper::readEquationAt(const EepromLocation& slope)
{
    const float slopeValue = m_node.readEeprom(slope).as_float();
    const float offset = m_node.readEeprom(Map::channelOffsetLocation(slope)).as_float();
    return LinearEquation(slopeValue, offset);
}

LinearEquation NodeEepromHelper::readLinearEquation(const ChannelMask& mask)
{
    const EepromLocation slope = groupLocation(WirelessTypes::chSetting_linearEquation, mask);
    return readEquationAt(slope);
}

void NodeEepromHelper::writeLinearEquation(const ChannelMask& mask, const LinearEquation& equation)
{
    const EepromLocation slope = groupLocation(WirelessTypes::chSetting_linearEquation, mask);
    // Two separate writes: if the second one throws, the node already holds the new slope next to
    // its former offset.
    m_node.writeEeprom(slope, Value(equation.slope()));
    m_node.writeEeprom(Map::channelOffsetLocation(slope), Value(equation.offset()));
}

WirelessTypes::CalCoef_Unit NodeEepromHelper::readUnit(const ChannelMask& mask)
{
    const EepromLocation location = groupLocation(WirelessTypes::chSetting_unit, mask);
    // The unit shares its word with the equation type, which sits in the high byte: 0x0407 is type
    // 4, unit 7. An unset low byte, 0xAA or 0xFF, reads as unit 0.
    const uint8_t unit = readWord(location) & 0xFF;
    return static_cast<WirelessTypes::CalCoef_Unit>(unit == 0xAA || unit == 0xFF ? 0 : unit);
}

void NodeEepromHelper::writeUnit(const ChannelMask& mask, WirelessTypes::CalCoef_Unit unit)
{
    const EepromLocation typeLocation = groupLocation(WirelessTypes::chSetting_equationType, mask);
    // The high byte is carried over so that a new unit does not erase the equation type. With
    // 0x0405 stored, writing unit 7 gives 0x0407.
    const uint16_t high = readWord(typeLocation) & 0xFF00;
    const EepromLocation unitLocation = groupLocation(WirelessTypes::chSetting_unit, mask);
    writeWord(unitLocation, static_cast<uint16_t>(high | (unit & 0xFF)));
}

void NodeEepromHelper::writeEquationType(const ChannelMask& mask, WirelessTypes::CalCoef_EquationType type)
{
    // The counterpart of writeUnit: the unit is kept and the high byte replaced. Because it comes
    // from readUnit, an unset unit is written back as 0.
    const WirelessTypes::CalCoef_Unit unit = readUnit(mask);
    const EepromLocation location = groupLocation(WirelessTypes::chSetting_unit, mask);
    writeWord(location, static_cast<uint16_t>(((type & 0xFF) << 8) | (unit & 0xFF)));
}

LinearEquation NodeEepromHelper::readFactoryLinearEquation(const ChannelMask& mask)
{
    const EepromLocation slope = groupLocation(WirelessTypes::chSetting_factoryLinearEq, mask);
    return readEquationAt(slope);
}

WirelessTypes::CalCoef_Unit NodeEepromHelper::readFactoryUnit(const ChannelMask& mask)
{
    const EepromLocation location = groupLocation(WirelessTypes::chSetting_factoryUnit, mask);
    const uint8_t unit = readWord(location) & 0xFF;
    return static_cast<WirelessTypes::CalCoef_Unit>(unit == 0xAA || unit == 0xFF ? 0 : unit);
}

WirelessTypes::InputRange NodeEepromHelper::readInputRange(const ChannelMask& mask)
{
    const EepromLocation location = groupLocation(WirelessTypes::chSetting_inputRange, mask);
    const uint16_t code = readWord(location);
    // The code means nothing by itself: the same number can stand for different ranges depending
    // on model and channel type and, where excitation is configurable, on the voltage stored in
    // the node.
    const WirelessTypes::ChannelType type = channelTypeOf(mask);
    const WirelessModels::NodeModel model = m_node.model();
    if (m_node.features()->supportsExcitationVoltageConfig())
        return InputRangeHelper::eepromValToInputRangeForExcitation(code, model, type, readExcitationVoltage());
    return InputRangeHelper::eepromValToInputRange(code, model, type);
}

uint16_t NodeEepromHelper::inputRangeCode(const ChannelMask& mask, WirelessTypes::InputRange range)
{
    return InputRangeHelper::inputRangeToEepromVal(range, m_node.model(), channelTypeOf(mask));
}

// Takes the voltage from the caller instead of the node, so a range can be converted for a voltage
// that has not been written yet. It must match the voltage the node ends up with, because
// readInputRange decodes with the stored one.
uint16_t NodeEepromHelper::inputRangeCode(const ChannelMask& mask, uint16_t excitationVoltage,
                                          WirelessTypes::InputRange range)
{
    return InputRangeHelper::inputRangeToEepromValForExcitation(range, m_node.model(), channelTypeOf(mask),
                                                                excitationVoltage);
}

void NodeEepromHelper::writeInputRange(const ChannelMask& mask, WirelessTypes::InputRange range)
{
    const EepromLocation location = groupLocation(WirelessTypes::chSetting_inputRange, mask);
    writeWord(location, inputRangeCode(mask, range));
}

void NodeEepromHelper::writeInputRange(const ChannelMask& mask, uint16_t excitationVoltage,
                                       WirelessTypes::InputRange range)
{
    const EepromLocation location = groupLocation(WirelessTypes::chSetting_inputRange, mask);
    writeWord(location, inputRangeCode(mask, excitationVoltage, range));
}

uint16_t NodeEepromHelper::readLowPassFilter(const ChannelMask& mask)
{
    return readWord(groupLocation(WirelessTypes::chSetting_lowPassFilter, mask));
}

void NodeEepromHelper::writeHighPassFilter(const ChannelMask& mask, uint16_t value)
{
    writeWord(groupLocation(WirelessTypes::chSetting_highPassFilter, mask), value);
    // The node recomputes its channel offsets after a new high-pass filter.
    NodeEeprom& eeprom = m_node.eeprom();
    // Each offset is a float over two words, so both the listed location and the one 2 further on,
    // such as 156 and 158, are dropped. Without this, a cached offset from before the filter
    // change would still be returned.
    for (uint16_t location : {156, 166, 176, 186, 196, 206, 216, 226})
    {
        eeprom.clearCacheLocation(location);
        eeprom.clearCacheLocation(static_cast<uint16_t>(location + 2));
    }
}

void NodeEepromHelper::writeThermocoupleType(const ChannelMask& mask, WirelessTypes::ThermocoupleType type)
{
    writeWord(groupLocation(WirelessTypes::chSetting_thermocoupleType, mask), static_cast<uint16_t>(type));
}

TempSensorOptions NodeEepromHelper::readTempSensorOptions(const ChannelMask& mask)
{
    const uint16_t word = readWord(groupLocation(WirelessTypes::chSetting_tempSensorOptions, mask));
    // The top four bits choose the transducer and, for an RTD, its wiring; the type is in the low
    // bits. 0x2003 is a 3-wire RTD of type 3, and 0x4002 a thermistor of type 2.
    switch (word & 0xF000)
    {
    case 0x1000:
        return TempSensorOptions::RTD(WirelessTypes::rtdWire_2wire, static_cast<WirelessTypes::RtdType>(word & 0xFF));
    case 0x2000:
        return TempSensorOptions::RTD(WirelessTypes::rtdWire_3wire, static_cast<WirelessTypes::RtdType>(word & 0xFF));
    case 0x3000:
        return TempSensorOptions::RTD(WirelessTypes::rtdWire_4wire, static_cast<WirelessTypes::RtdType>(word & 0xFF));
    case 0x4000:
        return TempSensorOptions::Thermistor(static_cast<WirelessTypes::ThermistorType>(word & 0x0FFF));
    // Thermocouples have 0 in the top bits, and other unlisted patterns are treated as
    // thermocouples too.
    default:
        return TempSensorOptions::Thermocouple(static_cast<WirelessTypes::ThermocoupleType>(word & 0x0FFF));
    }
}

void NodeEepromHelper::writeTempSensorOptions(const ChannelMask& mask, const TempSensorOptions& options)
{
    // The word is put together completely before the single write at the end, so an invalid
    // transducer or wire type throws while the node is still unchanged.
    uint16_t word = 0;
    switch (options.transducerType())
    {
    case WirelessTypes::transducer_thermocouple:
        word = static_cast<uint16_t>(options.thermocoupleType());
        break;
    case WirelessTypes::transducer_rtd:
        switch (options.rtdWireType())
        {
        case WirelessTypes::rtdWire_2wire:
            word = 0x1000;
            break;
        case WirelessTypes::rtdWire_3wire:
            word = 0x2000;
            break;
        case WirelessTypes::rtdWire_4wire:
            word = 0x3000;
            break;
        default:
            throw Error_NotSupported("Invalid RTD Wire Type");
        }
        word |= static_cast<uint16_t>(options.rtdType());
        break;
    case WirelessTypes::transducer_thermistor:
        word = static_cast<uint16_t>(options.thermistorType() | 0x4000);
        break;
    default:
        throw Error_NotSupported("Invalid Transducer Type");
    }
    writeWord(groupLocation(WirelessTypes::chSetting_tempSensorOptions, mask), word);
}

void NodeEepromHelper::writeDebounceFilter(const ChannelMask& mask, uint16_t milliseconds)
{
    // Times above 250 milliseconds are silently lowered to 250, so a later read can differ from
    // the value passed in.
    writeWord(groupLocation(WirelessTypes::chSetting_debounceFilter, mask), std::min<uint16_t>(milliseconds, 250));
}

void NodeEepromHelper::writePullUpResistor(const ChannelMask& mask, bool on)
{
    writeWord(groupLocation(WirelessTypes::chSetting_pullUpResistor, mask), on ? 1 : 0);
}

WirelessTypes::SettlingTime NodeEepromHelper::readSettlingTime(const ChannelMask& mask)
{
    return static_cast<WirelessTypes::SettlingTime>(
        readWord(groupLocation(WirelessTypes::chSetting_filterSettlingTime, mask)));
}

void NodeEepromHelper::writeSettlingTime(const ChannelMask& mask, WirelessTypes::SettlingTime time)
{
    writeWord(groupLocation(WirelessTypes::chSetting_filterSettlingTime, mask), static_cast<uint16_t>(time));
}

// ---- options ---------------------------------------------------------------------------------------------

ActivitySense NodeEepromHelper::readActivitySense()
{
    ActivitySense options;
    // Enabled only when the flag is exactly 1, so an unset word reads as disabled. The thresholds
    // and times are read whether or not the feature is enabled.
    options.enabled(readWord(Map::ACTIVITY_SENSE_FLAG) == 1);
    options.activeThreshold(m_node.readEeprom(Map::ACTIVITY_SENSE_ACTIVE_THRESHOLD).as_float());
    options.inactiveThreshold(m_node.readEeprom(Map::ACTIVITY_SENSE_INACTIVE_THRESHOLD).as_float());
    options.activeTime(m_node.readEeprom(Map::ACTIVITY_SENSE_ACTIVE_TIME).as_float());
    options.inactiveTimeout(m_node.readEeprom(Map::ACTIVITY_SENSE_INACTIVE_TIMEOUT).as_float());
    return options;
}

void NodeEepromHelper::writeActivitySense(const ActivitySense& options)
{
    writeWord(Map::ACTIVITY_SENSE_FLAG, options.enabled() ? 1 : 0);
    m_node.writeEeprom(Map::ACTIVITY_SENSE_ACTIVE_THRESHOLD, Value(options.activeThreshold()));
    m_node.writeEeprom(Map::ACTIVITY_SENSE_INACTIVE_THRESHOLD, Value(options.inactiveThreshold()));
    m_node.writeEeprom(Map::ACTIVITY_SENSE_ACTIVE_TIME, Value(options.activeTime()));
    m_node.writeEeprom(Map::ACTIVITY_SENSE_INACTIVE_TIMEOUT, Value(options.inactiveTimeout()));
}

WirelessTypes::FatigueMode NodeEepromHelper::readFatigueMode()
{
    // A node without a configurable fatigue mode works as angle strain; its mode word is not read.
    if (!m_node.features()->supportsFatigueModeConfig())
        return WirelessTypes::fatigueMode_angleStrain;
    return static_cast<WirelessTypes::FatigueMode>(readWord(Map::FATIGUE_MODE));
}

namespace
{

// Locations of the damage angles by index, as whole words and as floats. Pointers are stored
// instead of copies, so these tables do not depend on the map's records being constructed before
// them.
const std::array<const EepromLocation*, 3> angleWords{&Map::DAMAGE_ANGLE_WORD_1, &Map::DAMAGE_ANGLE_WORD_2,
                                                      &Map::DAMAGE_ANGLE_WORD_3};
const std::array<const EepromLocation*, 3> angleFloats{&Map::DAMAGE_ANGLE_1, &Map::DAMAGE_ANGLE_2,
                                                       &Map::DAMAGE_ANGLE_3};
// (m, log a) per segment.
const std::array<std::pair<const EepromLocation*, const EepromLocation*>, 5> snSegments{{
    {&Map::SN_CURVE_M_1, &Map::SN_CURVE_LOG_A_1},
    {&Map::SN_CURVE_M_2, &Map::SN_CURVE_LOG_A_2},
    {&Map::SN_CURVE_M_3, &Map::SN_CURVE_LOG_A_3},
    {&Map::SN_CURVE_M_4, &Map::SN_CURVE_LOG_A_4},
    {&Map::SN_CURVE_M_5, &Map::SN_CURVE_LOG_A_5},
}};

} // namespace

// Collects the fatigue settings the node supports. A field whose feature is missing keeps the
// default of FatigueOptions, so callers should check the features before relying on it.
FatigueOptions NodeEepromHelper::readFatigueOptions()
{
    const auto features = m_node.features();
    FatigueOptions options;
    if (features->supportsYoungsModConfig())
        options.youngsModulus(m_node.readEeprom(Map::YOUNGS_MODULUS).as_float());
    if (features->supportsPoissonsRatioConfig())
        options.poissonsRatio(m_node.readEeprom(Map::POISSONS_RATIO).as_float());
    options.peakValleyThreshold(readWord(Map::PEAK_VALLEY_THRESHOLD));
    if (features->supportsFatigueDebugModeConfig())
        options.rawMode(readWord(Map::HISTOGRAM_RAW_FLAG) == 1);

    // The first structural-health model keeps whole degrees; every later one floats.
    const bool wholeDegrees = m_node.model() == WirelessModels::nimbo;
    // Limited to the length of the location tables above, so a larger count from the features
    // cannot index past them. The curve segments below are limited to 5 for the same reason.
    const uint8_t angles = std::min<uint8_t>(features->numDamageAngles(), 3);
    for (uint8_t i = 0; i < angles; ++i)
    {
        float angle =
            wholeDegrees ? static_cast<float>(readWord(*angleWords[i])) : m_node.readEeprom(*angleFloats[i]).as_float();
        // Brings the stored angle into one turn. The remainder may be negative, and then a full
        // turn is added: -30 becomes 330.
        angle = Utils::floatModulus(angle, 360.0f);
        if (angle < 0)
            angle += 360.0f;
        options.damageAngle(i, angle);
    }
    const uint8_t segments = std::min<uint8_t>(features->numSnCurveSegments(), 5);
    for (uint8_t i = 0; i < segments; ++i)
        options.snCurveSegment(i, SnCurveSegment(m_node.readEeprom(*snSegments[i].first).as_float(),
                                                 m_node.readEeprom(*snSegments[i].second).as_float()));
    if (features->supportsFatigueModeConfig())
        options.fatigueMode(static_cast<WirelessTypes::FatigueMode>(readWord(Map::FATIGUE_MODE)));
    if (features->supportsFatigueMode(WirelessTypes::fatigueMode_distributedAngle))
    {
        options.distributedAngleMode_numAngles(m_node.readEeprom(Map::DISTRIBUTED_NUMBER_OF_ANGLES).as_uint8());
        options.distributedAngleMode_lowerBound(m_node.readEeprom(Map::DISTRIBUTED_LOWER_BOUND).as_float());
        options.distributedAngleMode_upperBound(m_node.readEeprom(Map::DISTRIBUTED_UPPER_BOUND).as_float());
    }
    if (features->supportsHistogramEnableConfig())
        options.histogramEnable(readWord(Map::HISTOGRAM_ENABLE_FLAG) == 1);
    return options;
}

// Writes the same fields under the same feature tests as readFatigueOptions. These are many
// separate writes, so an exception part way leaves the earlier ones in place.
void NodeEepromHelper::writeFatigueOptions(const FatigueOptions& options)
{
    const auto features = m_node.features();
    if (features->supportsYoungsModConfig())
        m_node.writeEeprom(Map::YOUNGS_MODULUS, Value(options.youngsModulus()));
    if (features->supportsPoissonsRatioConfig())
        m_node.writeEeprom(Map::POISSONS_RATIO, Value(options.poissonsRatio()));
    writeWord(Map::PEAK_VALLEY_THRESHOLD, options.peakValleyThreshold());
    if (features->supportsFatigueDebugModeConfig())
        writeWord(Map::HISTOGRAM_RAW_FLAG, options.rawMode() ? 1 : 0);

    const bool wholeDegrees = m_node.model() == WirelessModels::nimbo;
    const uint8_t angles = std::min<uint8_t>(features->numDamageAngles(), 3);
    for (uint8_t i = 0; i < angles; ++i)
    {
        const auto found = options.damageAngles().find(i);
        // An angle or curve segment missing from the options is left as it is on the node, which
        // allows changing one without knowing the others.
        if (found == options.damageAngles().end())
            continue;
        // The whole-degree form drops the fraction, so 45.9 is stored as 45.
        if (wholeDegrees)
            writeWord(*angleWords[i], static_cast<uint16_t>(found->second));
        else
            m_node.writeEeprom(*angleFloats[i], Value(found->second));
    }
    const uint8_t segments = std::min<uint8_t>(features->numSnCurveSegments(), 5);
    for (uint8_t i = 0; i < segments; ++i)
    {
        const auto found = options.snCurveSegments().find(i);
        if (found == options.snCurveSegments().end())
            continue;
        m_node.writeEeprom(*snSegments[i].first, Value(found->second.m()));
        m_node.writeEeprom(*snSegments[i].second, Value(found->second.logA()));
    }
    if (features->supportsFatigueModeConfig())
        writeWord(Map::FATIGUE_MODE, static_cast<uint16_t>(options.fatigueMode()));
    if (features->supportsFatigueMode(WirelessTypes::fatigueMode_distributedAngle))
    {
        writeWord(Map::DISTRIBUTED_NUMBER_OF_ANGLES, options.distributedAngleMode_numAngles());
        m_node.writeEeprom(Map::DISTRIBUTED_LOWER_BOUND, Value(options.distributedAngleMode_lowerBound()));
        m_node.writeEeprom(Map::DISTRIBUTED_UPPER_BOUND, Value(options.distributedAngleMode_upperBound()));
    }
    if (features->supportsHistogramEnableConfig())
        writeWord(Map::HISTOGRAM_ENABLE_FLAG, options.histogramEnable() ? 1 : 0);
}

HistogramOptions NodeEepromHelper::readHistogramOptions()
{
    HistogramOptions options;
    // Without a configurable rate, the options keep their default rate; the two bin words are read
    // in either case.
    if (m_node.features()->supportsHistogramRateConfig())
        options.transmitRate(static_cast<WirelessTypes::WirelessSampleRate>(readWord(Map::HISTOGRAM_SAMPLE_RATE)));
    options.binsStart(readWord(Map::BIN_START));
    options.binsSize(readWord(Map::BIN_SIZE));
    return options;
}

void NodeEepromHelper::writeHistogramOptions(const HistogramOptions& options)
{
    if (m_node.features()->supportsHistogramRateConfig())
        writeWord(Map::HISTOGRAM_SAMPLE_RATE, static_cast<uint16_t>(options.transmitRate()));
    writeWord(Map::BIN_START, options.binsStart());
    writeWord(Map::BIN_SIZE, options.binsSize());
}

BitMask NodeEepromHelper::readEventTriggerMask()
{
    return BitMask(readWord(Map::EVENT_TRIGGER_MASK));
}

std::pair<uint32_t, uint32_t> NodeEepromHelper::readEventTriggerDurations()
{
    // One count is 10 milliseconds on nodes with centisecond durations and 1,000 on others: a word
    // of 50 is 500 milliseconds or 50 seconds. writeEventTriggerOptions must divide by the same
    // unit.
    const uint32_t unit = m_node.features()->supportsCentisecondEventDuration() ? 10 : 1000;
    return {readWord(Map::EVENT_PRE_DURATION) * unit, readWord(Map::EVENT_POST_DURATION) * unit};
}

// Reads the durations, the enable mask and each trigger the node has, including disabled ones.
// Thresholds are returned in calibrated units whichever way the node stores them.
EventTriggerOptions NodeEepromHelper::readEventTriggerOptions()
{
    const auto features = m_node.features();
    EventTriggerOptions options;
    const auto [pre, post] = readEventTriggerDurations();
    options.preDuration(pre);
    options.postDuration(post);
    const BitMask mask = readEventTriggerMask();
    options.triggerMask(mask);

    const bool floats = features->supportsFloatEventThresholds();
    for (uint8_t i = 0; i < features->numEventTriggers(); ++i)
    {
        Trigger trigger;
        trigger.channelNumber(
            static_cast<uint8_t>(readWord(Map::eventTriggerLocation(Map::EVENT_SOURCE_1, i + 1)) & 0xFF));
        trigger.triggerType(static_cast<WirelessTypes::EventTriggerType>(
            readWord(Map::eventTriggerLocation(Map::EVENT_OPERATION_1, i + 1))));
        if (floats)
            trigger.triggerValue(m_node.readEeprom(eventValueFloat(i)).as_float());
        else
        {
            // Without float support the threshold is a raw count, so the channel's calibration is
            // needed to express it. A count of 2000 with slope 0.5 and offset 10 gives 1010.
            const uint16_t raw = readWord(Map::eventTriggerLocation(Map::EVENT_VALUE_1A, i + 1));
            // The first channel group with a calibration that holds the channel, as the write uses.
            LinearEquation equation;
            // The search stops at the first match, so the calibration is read from the node once
            // per trigger at most. If no group fits, the default LinearEquation is applied.
            for (const auto& group : features->channelGroups())
            {
                const auto& settings = group.settings();
                if (std::find(settings.begin(), settings.end(), WirelessTypes::chSetting_linearEquation) ==
                        settings.end() ||
                    !group.channels().enabled(trigger.channelNumber()))
                    continue;
                equation = readLinearEquation(group.channels());
                break;
            }
            trigger.triggerValue(static_cast<float>(raw) * equation.slope() + equation.offset());
        }
        options.trigger(i, trigger);
    }
    return options;
}

// Converts a threshold in calibrated units to the raw count, the inverse of the conversion in
// readEventTriggerOptions. The calibrations are keyed by channel number, and one is required for
// the trigger's channel.
uint16_t NodeEepromHelper::eventThresholdCount(uint8_t index, const Trigger& trigger,
                                               const std::map<uint8_t, LinearEquation>& calibrations)
{
    // This lambda always throws, so the code after each call to it can rely on the condition just
    // tested, such as found being a valid entry.
    const auto refuse = [index](const std::string& why)
    { throw Error_NotSupported("Event Trigger " + std::to_string(index) + ": " + why); };
    const auto found = calibrations.find(trigger.channelNumber());
    if (found == calibrations.end())
        refuse("no calibration of its channel was given.");
    if (found->second.slope() == 0.0f)
        refuse("the calibration of its channel has a slope of 0.");
    // Adding 0.5 before the truncating cast rounds to the nearest count. Threshold 1010 with slope
    // 0.5 and offset 10 gives 2000.5, stored as 2000.
    const double count =
        (static_cast<double>(trigger.triggerValue()) - found->second.offset()) / found->second.slope() + 0.5;
    // The finite test is needed because a NaN passes both comparisons. The range is checked before
    // the cast, since converting a double that does not fit into 16 bits is undefined.
    if (!std::isfinite(count) || count < 0 || count >= 65536)
        refuse("its threshold is outside the channel's range.");
    return static_cast<uint16_t>(count);
}

void NodeEepromHelper::writeEventTriggerOptions(const EventTriggerOptions& options,
                                                const std::map<uint8_t, LinearEquation>& calibrations)
{
    const auto features = m_node.features();
    const bool floats = features->supportsFloatEventThresholds();

    // Every threshold converted before the first write, so a refused one leaves the node as it was.
    std::map<uint8_t, uint16_t> counts;
    if (!floats)
        for (const auto& [index, trigger] : options.triggers())
            counts[index] = eventThresholdCount(index, trigger, calibrations);

    const uint32_t unit = features->supportsCentisecondEventDuration() ? 10 : 1000;
    // Durations are cut to whole units: 1,255 milliseconds are stored as 125 in units of 10, or as
    // 1 in units of 1,000.
    writeWord(Map::EVENT_PRE_DURATION, static_cast<uint16_t>(options.preDuration() / unit));
    writeWord(Map::EVENT_POST_DURATION, static_cast<uint16_t>(options.postDuration() / unit));

    // The mask is rebuilt from the triggers present in the options, so an enable bit without a
    // matching trigger is dropped and does not switch on settings left in the node.
    BitMask mask;
    for (const auto& [index, trigger] : options.triggers())
    {
        if (options.triggerMask().enabled(index))
            mask.enable(index);
        writeWord(Map::eventTriggerLocation(Map::EVENT_SOURCE_1, index + 1), trigger.channelNumber());
        writeWord(Map::eventTriggerLocation(Map::EVENT_OPERATION_1, index + 1),
                  static_cast<uint16_t>(trigger.triggerType()));
        // Uses the same flag that decided whether counts was filled. Both loops run over the same
        // triggers, so the lookup by index finds an entry.
        if (floats)
            m_node.writeEeprom(eventValueFloat(index), Value(trigger.triggerValue()));
        else
            writeWord(Map::eventTriggerLocation(Map::EVENT_VALUE_1A, index + 1), counts.at(index));
    }
    // Written last, so a newly enabled trigger already has its source, operation and threshold in
    // place. If an earlier write throws, the node keeps its former mask.
    writeWord(Map::EVENT_TRIGGER_MASK, mask.toMask());
}

} // namespace vexa
