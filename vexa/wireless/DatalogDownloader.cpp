/*
 * Turns the byte stream of a node's log into time-stamped sweeps, carrying header state from one
 * call to the next. The node constructor puts a NodeSource under a NodeMemory reader of the node's
 * format; getNextData then lets readNext consume the headers at the read position and read one
 * sweep, raw or derived. Headers set the channels, data type, rate and clock for the sweeps behind
 * them, so bytes must be consumed exactly in stored order. The clock and tick move on only after a
 * sweep's values are all read, and the change flags stay set until a sweep has gone out.
 */
#include "vexa/wireless/DatalogDownloader.h"

#include "vexa/core/Error.h"
#include "vexa/wireless/NodeEepromHelper.h"
#include "vexa/wireless/NodeFeatures.h"
#include "vexa/wireless/packets/WirelessDataPacket.h"

#include <any>
#include <utility>

namespace vexa
{

namespace
{

constexpr uint64_t nanosecondsPerSecond = 1000000000;
constexpr uint32_t hertzBit = 0x80000000;
constexpr uint8_t unitUnset1 = 0xAA;
constexpr uint8_t unitUnset2 = 0xFF;
// One channel's entry: equation type and unit at 1 byte each, slope and offset at 4 bytes each.
constexpr uint32_t calibrationBytes = 10;
constexpr uint16_t minEndSection = 8;
constexpr uint8_t highestDerivedCategory = 5;

constexpr uint8_t plainBlock = 0xBA;
constexpr uint8_t sessionHeader = 0xBB;
constexpr uint8_t timedBlock = 0xBC;
constexpr uint8_t timedFlaggedBlock = 0xBD;

// A node behind its base station, in the command forms of the node's table.
class NodeSource : public NodeMemorySource
{
public:
    explicit NodeSource(const WirelessNode& node) : m_node(node)
    {
        // The command table follows the protocol the base station speaks. It is looked up once
        // here, and the methods below test its entries before they send anything.
        BaseStation base = m_node.impl().baseStation();
        m_table = m_node.impl().protocol(base.communicationProtocol());
    }

    uint32_t nodeAddress() const override { return m_address; }

    bool downloadPage(uint16_t page, ByteStream& data) override
    {
        if (!m_table.nodePageDownload)
            throw Error_NotSupported("Page download is not supported by this Node.");
        BaseStation base = m_node.impl().baseStation();
        return base.impl().downloadNodePage(m_table, m_address, page, data);
    }

    bool getLoggedData(uint32_t flashAddress, ByteStream& data) override
    {
        if (!m_table.nodeGetLoggedData)
            throw Error_NotSupported("Logged data download is not supported by this Node.");
        BaseStation base = m_node.impl().baseStation();
        uint16_t count = 0;
        return base.impl().getNodeLoggedData(m_table, m_address, flashAddress, data, count);
    }

private:
    WirelessNode m_node;
    // Initialised from m_node, so it must stay declared after it.
    uint32_t m_address = m_node.nodeAddress();
    WirelessProtocol m_table;
};

// Reads one channel's value and undoes the packing of its data type. Types 10, 12, 14 and 15 are
// 16-bit words with a scale: type 10 turns 1000 into 4000, type 12 turns 0xFFFF into -64, type 15
// turns 0xFF85 (-123) into -12.3. The number of bytes taken must match the type, or every later
// value is read from the wrong place.
std::pair<ValueType, std::any> rawValue(NodeMemory& memory, uint8_t dataType, bool littleEndian)
{
    switch (dataType)
    {
    case 2:
    case 8:
        return std::pair<ValueType, std::any>(valueType_float, memory.readFloat(littleEndian));
    case 4:
        return std::pair<ValueType, std::any>(valueType_uint32, memory.readUint32(littleEndian));
    case 9:
    case 13:
        return std::pair<ValueType, std::any>(valueType_uint32, memory.readUint24(littleEndian));
    case 10:
        // The cast comes before the product so that the std::any holds a uint32_t, as the tag
        // says; a bare uint16_t would be promoted and stored as an int.
        return std::pair<ValueType, std::any>(valueType_uint32,
                                              static_cast<uint32_t>(memory.readUint16(littleEndian)) * 4);
    case 11:
        return std::pair<ValueType, std::any>(valueType_int32, memory.readInt24(littleEndian));
    case 12:
        return std::pair<ValueType, std::any>(
            valueType_int32, static_cast<int32_t>(static_cast<int16_t>(memory.readUint16(littleEndian))) * 64);
    case 14:
        return std::pair<ValueType, std::any>(valueType_uint32,
                                              static_cast<uint32_t>(memory.readUint16(littleEndian)) * 256);
    case 15:
        return std::pair<ValueType, std::any>(
            valueType_float, static_cast<float>(static_cast<int16_t>(memory.readUint16(littleEndian))) / 10);
    default:
        return std::pair<ValueType, std::any>(valueType_uint16, memory.readUint16(littleEndian));
    }
}

SampleRate rateOf(WirelessTypes::WirelessSampleRate code)
{
    return SampleRate::fromWirelessSampleRate(code);
}

} // namespace

DatalogDownloader::DatalogDownloader(const WirelessNode& node)
{
    WirelessNode copy = node;
    const auto features = copy.features();
    if (!features->supportsLoggedData())
        throw Error_NotSupported("Logging is not supported by this Node.");
    m_downloadVersion = features->datalogDownloadVersion();
    auto source = std::make_unique<NodeSource>(copy);
    // The first format needs the page and offset at which logging stands, both kept in EEPROM; the
    // second gets its start address and size from the session info command.
    if (m_downloadVersion == 1)
    {
        const uint16_t page = copy.eepromHelper().readDatalogPageIndex();
        const uint16_t offset = copy.eepromHelper().readDatalogPageOffset();
        m_memory = std::make_unique<NodeMemory_v1>(*source, page, offset);
    }
    else
    {
        // Nothing is asked of a node whose flash the library cannot address.
        const FlashInfo flash = copy.eepromHelper().readFlashInfo();
        if (!flash.known())
            throw Error_NotSupported("The flash memory of this Node is not supported.");
        DatalogSessionInfoResult info;
        try
        {
            info = copy.impl().datalogSessionInfo();
        }
        catch (const Error_NodeCommunication&)
        {
            throw Error_NodeCommunication(copy.nodeAddress(), "Failed to get the Datalog Session Info");
        }
        m_memory = std::make_unique<NodeMemory_v2>(*source, flash, info.startAddress, info.maxLoggedBytes);
    }
    // Moving the pointer leaves the NodeSource at its address, so the reference given to m_memory
    // stays valid. m_source is declared before m_memory and is therefore destroyed after it.
    m_source = std::move(source);
}

DatalogDownloader::DatalogDownloader(std::unique_ptr<NodeMemory> memory, uint8_t downloadVersion)
    : m_memory(std::move(memory)), m_downloadVersion(downloadVersion)
{
}

DatalogDownloader::~DatalogDownloader() = default;

bool DatalogDownloader::isFinished() const
{
    return m_finished || m_memory->bytesRemaining() == 0;
}

float DatalogDownloader::progressPercent() const
{
    return m_memory->percentComplete();
}

void DatalogDownloader::corrupt(const std::string& what)
{
    // Set before the throw, so that a caller who catches the error and goes on gets Error_NoData
    // instead of a parse from the middle of a broken header.
    m_finished = true;
    throw Error("The logged data on the Node is corrupt: " + what + ".");
}

DatalogSweep DatalogDownloader::getNextData()
{
    if (m_finished || m_memory->bytesRemaining() == 0)
    {
        m_finished = true;
        throw Error_NoData(NodeMemory::noMoreData);
    }
    // Taken before any header or value is read, as the point a failed version 1 read returns to.
    const uint32_t position = m_memory->readPosition();
    try
    {
        return readNext();
    }
    catch (const Error_NoData&)
    {
        m_finished = true;
        throw;
    }
    catch (const Error_UnknownSampleRate&)
    {
        corrupt("a header names an unknown sample rate");
    }
    catch (const Error_Communication&)
    {
        // The read may have stopped inside a header or a sweep. Going back makes the next call
        // parse the same bytes again, and a header parsed twice simply restarts its clock.
        if (m_downloadVersion == 1)
            m_memory->setReadPosition(position);
        throw;
    }
}

DatalogSweep DatalogDownloader::readNext()
{
    // The facts a header brought stay set until a sweep has carried them to the caller, also when reading
    // that sweep failed and is tried again.
    const auto clearDelivered = [this]
    {
        // Does nothing while facts are still waiting. When several headers precede one sweep, only
        // the first clears the old flags and the changes of all of them add up.
        if (!m_factsDelivered)
            return;
        m_sessionInfoChanged = false;
        m_calibrationChanged = false;
        m_newSession = false;
        m_factsDelivered = false;
    };
    bool header = false;
    // A second-generation block may hold no sweep: the sweep comes from the next block that has one.
    while (m_memory->isNextByteNewHeader())
    {
        clearDelivered();
        if (m_downloadVersion == 1)
            parseHeader_v1();
        else
            parseBlockHeader_v2();
        m_foundHeader = true;
        header = true;
        // In this format sweep data follows its header directly, so the next bytes are not tested
        // for another header.
        if (m_downloadVersion == 1)
            break;
    }
    if (!header)
    {
        // Without a header there are no channels, rate or start time to read a sweep with. Later
        // calls may find none and continue under the last one.
        if (!m_foundHeader)
        {
            m_finished = true;
            throw Error_NoData(noTriggers);
        }
        clearDelivered();
    }
    DatalogSweep sweep = m_derivedSession ? derivedSweep() : rawSweep();
    m_factsDelivered = true;
    return sweep;
}

void DatalogDownloader::setSessionNumber(uint16_t number)
{
    // m_foundHeader is still false while the first header is parsed, so a first session numbered 0
    // counts as new although it equals the initial m_sessionNumber.
    if (!m_foundHeader || number != m_sessionNumber)
    {
        m_sessionNumber = number;
        m_newSession = true;
    }
}

void DatalogDownloader::startClock(uint64_t nanoseconds)
{
    // Picks the rate by m_derivedSession, so callers must have set that flag and the matching rate
    // first. The tick starts again at 0 with each clock start.
    m_clock = SweepClock(m_derivedSession ? m_derivedRate : m_sampleRate, nanoseconds);
    m_sweepIndex = 0;
}

void DatalogDownloader::readCalibrations(uint32_t blockBytes)
{
    // Filled apart from m_calibrations: if a read fails halfway, the old set remains and the retry
    // still notices the difference.
    Calibrations read;
    for (uint8_t channel = 1; channel <= m_channels.lastChEnabled(); ++channel)
    {
        if (!m_channels.enabled(channel))
            continue;
        DatalogCalibration calibration;
        calibration.equationType = m_memory->nextByte();
        calibration.unit = m_memory->nextByte();
        // Both unset markers become 0, so neither reaches the caller as a unit and a switch
        // between them is no change.
        if (calibration.unit == unitUnset1 || calibration.unit == unitUnset2)
            calibration.unit = 0;
        calibration.slope = m_memory->readFloat(true);
        calibration.offset = m_memory->readFloat(true);
        // Unsigned, so blockBytes must be at least 10 or the count would wrap. The version 1
        // parser checks this; the version 2 parser passes exactly 10. A block of 14 skips 4 bytes.
        m_memory->skip(blockBytes - calibrationBytes);
        read[channel] = calibration;
    }
    if (read != m_calibrations)
        m_calibrationChanged = true;
    m_calibrations = std::move(read);
}

void DatalogDownloader::parseHeader_v1()
{
    m_memory->skip(3); // the marker the header test checked
    m_triggerType = m_memory->nextByte();
    const uint8_t major = m_memory->nextByte();
    const uint8_t minor = m_memory->nextByte();
    const uint16_t sectionLength = m_memory->readUint16(false);
    const uint32_t sectionStart = m_memory->readPosition();

    const uint16_t sweeps = m_memory->readUint16(false);
    // From header version 2.1 on the count is in hundreds: a stored 50 means 5000 sweeps, while in
    // version 2.0 it means 50.
    m_sweepsPerSession = (major > 2 || (major == 2 && minor >= 1)) ? sweeps * 100u : sweeps;
    m_sessionNumber = m_memory->readUint16(false);
    m_channels = ChannelMask(m_memory->readUint16(false));
    // Sweeps of no channel would take no bytes, and the download would never end.
    if (m_channels.count() == 0)
        corrupt("a session without channels");
    const uint16_t rateCode = m_memory->readUint16(false);
    m_sampleRate = rateOf(WirelessTypes::dataloggingRateToSampleRate(rateCode));
    // Headers before version 2 carry no data type; rawValue reads type 3 as an unsigned 16-bit
    // word.
    m_dataType = 3;
    if (major >= 2)
    {
        m_dataType = m_memory->nextByte();
        m_memory->skip(1);
    }
    m_valueType = WirelessTypes::dataTypeToValueType(m_dataType);
    const uint16_t textLength = m_memory->readUint16(false);
    const uint32_t fixedPart = m_memory->readPosition() - sectionStart;
    // Text of odd length is followed by one pad byte that the section length does not include.
    // With a fixed part of 12, a text of 5 and a section length of 17, the text ends at 17 and the
    // section at 18.
    const uint32_t pad = textLength % 2;
    if (fixedPart + textLength > sectionLength + pad)
        corrupt("the session text runs past its header section");
    m_sessionText.clear();
    m_memory->readString(textLength, m_sessionText);
    m_memory->skip(pad);
    const uint32_t used = m_memory->readPosition() - sectionStart;
    // The test also guards the unsigned subtraction, as the pad can carry used one byte past the
    // limit.
    if (used < sectionLength + pad)
        m_memory->skip(sectionLength + pad - used);

    const uint16_t channelBlock = m_memory->readUint16(false);
    if (channelBlock < calibrationBytes && m_channels.count() > 0)
        corrupt("a channel's calibration block is too short");
    readCalibrations(channelBlock);

    // A stored length below 8 is raised to 8, the size of the two time fields, so the skip after
    // them cannot wrap. A length of 12 skips 4 bytes.
    const uint16_t endSection = std::max(m_memory->readUint16(false), minEndSection);
    const uint64_t seconds = m_memory->readUint32(false);
    const uint64_t nanoseconds = m_memory->readUint32(false);
    m_memory->skip(endSection - minEndSection);

    // Must come before startClock, which would otherwise take the derived rate.
    m_derivedSession = false;
    startClock(seconds * nanosecondsPerSecond + nanoseconds);
    // Every trigger header starts a session in this format, even when its number repeats.
    m_newSession = true;
    m_sessionInfoChanged = true;
}

void DatalogDownloader::parseBlockHeader_v2()
{
    const uint8_t type = m_memory->nextByte();
    switch (type)
    {
    // Carries no facts: the clock, tick and channels run on from the block before.
    case plainBlock:
        m_memory->skip(1);
        return;
    case timedBlock:
    case timedFlaggedBlock:
    {
        m_memory->skip(1);
        if (type == timedFlaggedBlock)
        {
            const uint8_t flag = m_memory->nextByte();
            // A flag above 1 leaves the kind of data as it was. A change has to be applied before
            // startClock below, so that the clock runs at the right rate.
            if (flag <= 1 && (flag == 1) != m_derivedSession)
            {
                m_derivedSession = flag == 1;
                m_sessionInfoChanged = true;
            }
        }
        const uint64_t start = m_memory->readUint64();
        const uint16_t session = m_memory->readUint16(true);
        startClock(start);
        if (session != m_sessionNumber)
        {
            m_sessionNumber = session;
            m_newSession = true;
            m_sessionInfoChanged = true;
        }
        return;
    }
    case sessionHeader:
        parseSessionHeader_v2(m_memory->nextByte());
        return;
    default:
        corrupt("a block of an unknown kind");
    }
}

void DatalogDownloader::parseSessionHeader_v2(uint8_t kind)
{
    m_sweepIndex = 0;
    m_sessionInfoChanged = true;
    // For other kinds no fields are read; only the tick restarts and the session facts count as
    // changed.
    if (kind > 1)
        return;
    const uint8_t headerLength = m_memory->nextByte();
    m_memory->skip(1); // sweep count
    uint8_t derivedFlag = 0;
    if (kind == 0)
    {
        m_derivedSession = false;
        m_memory->skip(2);
    }
    else
    {
        derivedFlag = m_memory->nextByte();
        if (derivedFlag <= 1)
            m_derivedSession = derivedFlag == 1;
        m_memory->skip(2);
    }
    setSessionNumber(m_memory->readUint16(true));
    const uint64_t start = m_memory->readUint64();
    const auto rateCode = static_cast<WirelessTypes::WirelessSampleRate>(m_memory->nextByte());
    m_channels = ChannelMask(m_memory->readUint16(true));
    m_dataType = m_memory->nextByte();
    m_valueType = WirelessTypes::dataTypeToValueType(m_dataType);
    uint8_t derivedEntries = 0;
    if (kind == 1)
    {
        derivedEntries = m_memory->nextByte();
        const uint32_t word = m_memory->readUint32(true);
        // The top bit chooses the unit of the other 31 bits: 0x80000020 is 32 hertz, 0x0000003C is
        // a 60-second interval.
        m_derivedRate = (word & hertzBit) ? SampleRate(SampleRate::rateType_hertz, word & ~hertzBit)
                                          : SampleRate(SampleRate::rateType_seconds, word);
    }
    m_sampleRate = rateOf(rateCode);
    // Only possible here, once both rates and the derived flag are known.
    startClock(start);
    readCalibrations(calibrationBytes);
    if (kind == 1)
    {
        // A kind 0 header leaves this list and the derived rate alone, so a later 0xBD block with
        // flag 1 uses the last ones given.
        m_derivedChannels.clear();
        for (uint8_t entry = 0; entry < derivedEntries; ++entry)
        {
            const auto category = static_cast<WirelessTypes::DerivedCategory>(m_memory->nextByte());
            m_derivedChannels.emplace_back(category, ChannelMask(m_memory->readUint16(true)));
        }
    }
    // The 3 stands for the block type, kind and length bytes ahead of the counted part. A length
    // of 40 ends the header at 43, and fields not read before that are skipped.
    const uint32_t end = static_cast<uint32_t>(headerLength) + 3;
    if (m_memory->readPosition() < end)
        m_memory->skip(end - m_memory->readPosition());
}

// Called after the last value is read: if a read throws, neither clock nor tick has moved and the
// retried sweep gets the same time and tick. The first sweep after startClock has the start time
// itself and tick 0.
DatalogSweep DatalogDownloader::stamped(std::vector<WirelessDataPoint> points, bool calibrated)
{
    DatalogSweep sweep;
    sweep.timestamp = Timestamp(m_clock.time(), Timestamp::EPOCH_UNIX);
    m_clock.advance();
    sweep.tick = m_sweepIndex++;
    sweep.data = std::move(points);
    sweep.calibrated = calibrated;
    return sweep;
}

DatalogSweep DatalogDownloader::rawSweep()
{
    std::vector<WirelessDataPoint> points;
    for (uint8_t channel = 1; channel <= m_channels.lastChEnabled(); ++channel)
    {
        // A disabled channel takes no bytes in the log, so it must be passed over without reading.
        if (!m_channels.enabled(channel))
            continue;
        auto [type, value] = rawValue(*m_memory, m_dataType, littleEndian());
        points.emplace_back(static_cast<WirelessChannel::ChannelId>(channel), channel, type, std::move(value));
    }
    // Type 8 is read as a float too but is not marked calibrated, so the value type alone does not
    // tell the two apart.
    return stamped(std::move(points), m_dataType == 2 || m_dataType == 15);
}

DatalogSweep DatalogDownloader::derivedSweep()
{
    std::vector<WirelessDataPoint> points;
    // The log has no labels: values stand in the order of the header's entries, then by ascending
    // channel, and this loop must keep that order.
    for (const auto& [category, mask] : m_derivedChannels)
    {
        // The node logs nothing for a category it does not know.
        if (category > highestDerivedCategory)
            continue;
        for (uint8_t channel = 1; channel <= mask.lastChEnabled(); ++channel)
        {
            if (!mask.enabled(channel))
                continue;
            const float value = m_memory->readFloat(littleEndian());
            // The source mask has just this channel's bit: channel 3 gives 1 << 2, or 0x0004.
            ChannelProperties properties{
                {channelPropertyId_sourceChannels, Value(ChannelMask(static_cast<uint16_t>(1u << (channel - 1))))},
                {channelPropertyId_derivedAlgorithm, Value(static_cast<uint8_t>(category))}};
            points.emplace_back(WirelessDataPacket::getMathChannelId(static_cast<uint8_t>(category), channel), channel,
                                valueType_float, value, std::move(properties));
        }
    }
    // Derived values are the node's own results in the channel's units, as its live math packets are.
    return stamped(std::move(points), true);
}

} // namespace vexa
