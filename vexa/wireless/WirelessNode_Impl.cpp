/*
 * Carries out operations on one wireless node through its base station: reading and writing EEPROM
 * words, starting sampling, cycling power, calibrating and polling. The EEPROM object, the
 * features and the two protocol tables are made on first use under a recursive mutex, and clearing
 * or importing the EEPROM cache drops the features and tables so that they are worked out again. A
 * typical link operation copies the base station, picks the command table for the protocol that
 * base station is using, checks that the table holds the command and passes table and address to
 * the base station's implementation. Getters of model-dependent settings ask the features first
 * and then read through the EEPROM helper, which was built on this node. Missing support is
 * reported as Error_NotSupported and a failed exchange mostly as Error_NodeCommunication, while
 * ping turns errors into an empty response.
 */
#include "vexa/wireless/WirelessNode_Impl.h"

#include "vexa/core/ConfigIssue.h"
#include "vexa/core/Error.h"
#include "vexa/wireless/BaseStation_Impl.h"
#include "vexa/wireless/NodeCommTimes.h"
#include "vexa/wireless/NodeDiscovery.h"
#include "vexa/wireless/NodeEeprom.h"
#include "vexa/wireless/NodeEepromHelper.h"
#include "vexa/wireless/NodeEepromMap.h"
#include "vexa/wireless/NodeFeatures.h"
#include "vexa/wireless/NodeInfo.h"
#include "vexa/wireless/NodeModelGroups.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace vexa
{

namespace
{

using Map = NodeEepromMap;
using namespace std::chrono_literals;

// Both words go to the same location, Map::CYCLE_POWER, so the value alone tells a power cycle
// from a radio reset.
constexpr uint16_t cyclePowerWord = 1;
constexpr uint16_t resetRadioWord = 2;
// Pings follow one another without a pause, so the time cyclePower waits for the node depends on
// how long each failed ping takes.
constexpr int cyclePowerPings = 16;
// Bytes in one datalog page; percentFull uses it to turn a page index and an offset into a byte
// count.
constexpr uint32_t pageSize = 264;

void pause(std::chrono::milliseconds time)
{
    std::this_thread::sleep_for(time);
}

bool isOneOf(WirelessModels::NodeModel model, std::initializer_list<WirelessModels::NodeModel> models)
{
    return std::find(models.begin(), models.end(), model) != models.end();
}

bool isKestro200(WirelessModels::NodeModel model)
{
    using WirelessModels::kestro200Family;
    return std::find(kestro200Family.begin(), kestro200Family.end(), model) != kestro200Family.end();
}

} // namespace

// The EEPROM object, the features and the protocol tables stay empty here; they need the node or
// its settings and are made when first asked for.
WirelessNode_Impl::WirelessNode_Impl(uint32_t nodeAddress, const BaseStation& baseStation)
    : m_address(nodeAddress), m_baseStation(baseStation), m_eepromHelper(std::make_unique<NodeEepromHelper>(*this))
{
}

// Defined here, where NodeEepromHelper and NodeEeprom are complete types, because a unique_ptr
// needs the complete type to delete what it owns.
WirelessNode_Impl::~WirelessNode_Impl() = default;

// Returns a copy taken under the lock, so an operation that holds it keeps working with one base
// station even if setBaseStation replaces the member meanwhile.
BaseStation WirelessNode_Impl::baseStation() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_baseStation;
}

// ---- lazy members ----------------------------------------------------------------------------------------

NodeEeprom& WirelessNode_Impl::eeprom()
{
    // The lock covers the creation and the lookup, not the use of the returned reference. The
    // object is built from the current m_baseStation and m_eepromSettings, so whatever the setters
    // stored before the first use takes effect here.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_eeprom)
        m_eeprom = std::make_unique<NodeEeprom>(*this, m_baseStation, m_eepromSettings);
    return *m_eeprom;
}

std::shared_ptr<const NodeFeatures> WirelessNode_Impl::features()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // If a read fails while the features are being built, m_features stays empty and the next call
    // starts again.
    if (!m_features)
    {
        // The sources are callbacks into this node, which may lock m_mutex again while it is held
        // here; a plain mutex would deadlock.
        NodeInfo info(NodeInfo::Sources{[this] { return firmwareVersion(); }, [this] { return model(); },
                                        [this] { return regionCode(); }});
        m_features = NodeFeatures::create(info);
    }
    // Shared ownership lets a caller go on using these features after dropFeaturesAndProtocols has
    // reset the member.
    return m_features;
}

bool WirelessNode_Impl::supportsExtendedEeprom()
{
    return features()->supportsExtendedEeprom();
}

// Hands out a copy of the table, so a caller can finish its operation with it even if the cache is
// cleared in the meantime.
WirelessProtocol WirelessNode_Impl::protocol(WirelessTypes::CommProtocol commProtocol)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // determineProtocols leaves either both tables set or both empty, so one missing table means
    // neither has been worked out.
    if (!m_protocolZynt || !m_protocolZyntPlus)
        determineProtocols();
    switch (commProtocol)
    {
    case WirelessTypes::commProtocol_zynt:
        return *m_protocolZynt;
    case WirelessTypes::commProtocol_zyntPlus:
        return *m_protocolZyntPlus;
    default:
        throw Error("Invalid RadioMode");
    }
}

// Reads the node's protocol version for both communication protocols and picks a table for each.
// Reading needs a table itself, so both start out as revision 1; a call to protocol() made during
// the reads then finds them set and does not come back here without end.
void WirelessNode_Impl::determineProtocols()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The version words are read with the first framed forms, one word at a time and without retries.
    m_protocolZynt = std::make_unique<WirelessProtocol>(WirelessProtocol::buildProtocolRevision1());
    m_protocolZyntPlus = std::make_unique<WirelessProtocol>(WirelessProtocol::buildProtocolRevision1());
    NodeEeprom& nodeEeprom = eeprom();
    // Group reads are off and the retry count is 0 for these reads; the cache setting stays as the
    // user chose it, so version words already imported into the cache can still serve.
    nodeEeprom.applySettings(NodeEepromSettings{false, 0, m_eepromSettings.useEepromCache});
    try
    {
        const Version zynt = m_eepromHelper->readProtocolVersion(WirelessTypes::commProtocol_zynt);
        const Version zyntPlus = m_eepromHelper->readProtocolVersion(WirelessTypes::commProtocol_zyntPlus);
        // The user's settings go back before the final tables are chosen; on any exception the
        // handler below puts them back instead.
        nodeEeprom.applySettings(m_eepromSettings);
        m_protocolZynt = std::make_unique<WirelessProtocol>(WirelessProtocol::chooseProtocol(zynt));
        m_protocolZyntPlus = std::make_unique<WirelessProtocol>(WirelessProtocol::chooseProtocol(zyntPlus));
    }
    catch (...)
    {
        // Revision 1 tables left in place would look like a finished result to protocol(). With
        // both empty, the next call tries the reads again.
        m_protocolZynt.reset();
        m_protocolZyntPlus.reset();
        nodeEeprom.applySettings(m_eepromSettings);
        throw;
    }
}

// The base station is asked for its protocol on each call, so a change made there is picked up by
// the next operation.
WirelessProtocol WirelessNode_Impl::currentProtocol(BaseStation& base)
{
    return protocol(base.communicationProtocol());
}

// ---- settings of the EEPROM and its cache ----------------------------------------------------------------

void WirelessNode_Impl::setBaseStation(const BaseStation& baseStation)
{
    // An EEPROM object that already exists is told of the change; one not yet made will take
    // m_baseStation when eeprom() creates it. Features and protocol tables are kept, as they come
    // from what the node itself reports.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_baseStation == baseStation)
        return;
    m_baseStation = baseStation;
    if (m_eeprom)
        m_eeprom->setBaseStation(baseStation);
}

// As in the two setters below, the value goes into m_eepromSettings first. An EEPROM object made
// later starts with it, and determineProtocols restores from it after its own temporary settings.
void WirelessNode_Impl::useGroupRead(bool useGroup)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_eepromSettings.useGroupRead = useGroup;
    if (m_eeprom)
        m_eeprom->applySettings(m_eepromSettings);
}

// Sets the lasting retry count. autoBalance raises the count for a while on the EEPROM object
// directly and leaves m_eepromSettings alone.
void WirelessNode_Impl::readWriteRetries(uint8_t retries)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_eepromSettings.numRetries = retries;
    if (m_eeprom)
        m_eeprom->applySettings(m_eepromSettings);
}

void WirelessNode_Impl::useEepromCache(bool useCache)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_eepromSettings.useEepromCache = useCache;
    if (m_eeprom)
        m_eeprom->applySettings(m_eepromSettings);
}

// Takes no lock itself: the caller must hold m_mutex, as clearEepromCache and importEepromCache
// do.
void WirelessNode_Impl::dropFeaturesAndProtocols()
{
    // Holders of the features keep their copy; the next features() reads the node again.
    m_features.reset();
    m_protocolZynt.reset();
    m_protocolZyntPlus.reset();
}

// Features and protocol tables were derived from EEPROM words, so they go together with the cache;
// otherwise they could describe a node whose words have since changed.
void WirelessNode_Impl::clearEepromCache()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_eeprom)
        m_eeprom->clearCache();
    dropFeaturesAndProtocols();
}

// Creates the EEPROM object if there is none yet, so a cache can be filled before the node is
// first read. The imported words may carry another model or version, hence the drop that follows.
void WirelessNode_Impl::importEepromCache(const std::map<uint16_t, uint16_t>& words)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    eeprom().importCache(words);
    dropFeaturesAndProtocols();
}

void WirelessNode_Impl::importNodeDiscovery(const NodeDiscovery& discovery)
{
    importEepromCache(discovery.eepromValues());
}

// ---- word access -----------------------------------------------------------------------------------------

Value WirelessNode_Impl::readEeprom(const EepromLocation& location)
{
    // The two kinds of error are thrown again under the same type, with the location's description
    // and the node address in the text. Callers such as getDerivedVelocityUnit rely on the type
    // being kept. Other exceptions pass through unchanged.
    try
    {
        return eeprom().readValue(location);
    }
    catch (const Error_NodeCommunication&)
    {
        throw Error_NodeCommunication(m_address, "Failed to read the " + location.description() + " from Node " +
                                                     std::to_string(m_address));
    }
    catch (const Error_NotSupported&)
    {
        throw Error_NotSupported("Node " + std::to_string(m_address) + " does not support reading the " +
                                 location.description());
    }
}

// The raw overload adds nothing to an error: without an EepromLocation there is no description to
// name.
uint16_t WirelessNode_Impl::readEeprom(uint16_t location)
{
    return eeprom().readEeprom(location);
}

void WirelessNode_Impl::writeEeprom(const EepromLocation& location, const Value& value)
{
    // Errors are reworded as in the read above, keeping their type.
    try
    {
        eeprom().writeValue(location, value);
    }
    catch (const Error_NodeCommunication&)
    {
        throw Error_NodeCommunication(m_address, "Failed to write the " + location.description() + " to Node " +
                                                     std::to_string(m_address));
    }
    catch (const Error_NotSupported&)
    {
        throw Error_NotSupported("Node " + std::to_string(m_address) + " does not support writing the " +
                                 location.description());
    }
}

void WirelessNode_Impl::writeEeprom(uint16_t location, uint16_t value)
{
    eeprom().writeEeprom(location, value);
}

// ---- identity --------------------------------------------------------------------------------------------

Version WirelessNode_Impl::firmwareVersion()
{
    return m_eepromHelper->readFirmwareVersion();
}

WirelessModels::NodeModel WirelessNode_Impl::model()
{
    return m_eepromHelper->readModel();
}

std::string WirelessNode_Impl::serial()
{
    return m_eepromHelper->readSerial();
}

uint16_t WirelessNode_Impl::microcontroller()
{
    return readEeprom(Map::MICROCONTROLLER).as_uint16();
}

bool WirelessNode_Impl::radioOptions()
{
    return m_eepromHelper->readRadioOptionsFlag();
}

uint64_t WirelessNode_Impl::dataStorageSize()
{
    return m_eepromHelper->readMaxMemory();
}

WirelessTypes::RegionCode WirelessNode_Impl::regionCode()
{
    return m_eepromHelper->readRegionCode();
}

uint16_t WirelessNode_Impl::getNumDatalogSessions()
{
    // With download version 1 the count is an EEPROM word; with other versions the node is asked
    // for it by command, which can also fail as unsupported by the protocol.
    if (features()->datalogDownloadVersion() == 1)
        return readEeprom(Map::NUMBER_OF_DATALOGGING_SESSIONS).as_uint16();
    return datalogSessionInfo().sessionCount;
}

DatalogSessionInfoResult WirelessNode_Impl::datalogSessionInfo()
{
    BaseStation base = baseStation();
    const WirelessProtocol table = currentProtocol(base);
    // An empty entry in the table means the chosen protocol has no such command. Testing it first
    // gives a clear Error_NotSupported before anything is sent.
    if (!table.nodeDatalogSessionInfo)
        throw Error_NotSupported("The Datalogging Session Info is not supported by this Node.");
    DatalogSessionInfoResult info;
    if (!base.impl().getNodeDatalogSessionInfo(table, m_address, info))
        throw Error_NodeCommunication(m_address, "Failed to get the Datalogging Session Info");
    return info;
}

float WirelessNode_Impl::percentFull()
{
    const uint64_t size = dataStorageSize();
    // A node reporting no storage counts as empty, which also keeps the division below away from
    // zero.
    if (size == 0)
        return 0.0f;
    uint64_t used = 0;
    if (features()->datalogDownloadVersion() == 1)
    {
        uint32_t page = m_eepromHelper->readDatalogPageIndex();
        uint32_t offset = m_eepromHelper->readDatalogPageOffset();
        // An offset of a full page or more belongs to the next page. Page 5 with offset 270
        // becomes page 6 with offset 6.
        if (offset >= pageSize)
        {
            page += 1;
            offset -= pageSize;
        }
        // The first two page indexes do not count as used space: page 6 with offset 6 gives (6 -
        // 2) * 264 + 6 = 1062 bytes. Pages 0 and 1 are caught separately because the unsigned
        // subtraction would wrap to a huge number. The cast makes the multiplication 64 bits wide.
        used = static_cast<uint64_t>(page < 2 ? 0 : page - 2) * pageSize + offset;
    }
    else
        used = datalogSessionInfo().maxLoggedBytes;
    // 1062 bytes used of 4248 give 25 percent. The clamp below holds the result at 100 when the
    // node reports more bytes than its size.
    const double percent = static_cast<double>(used) / static_cast<double>(size) * 100.0;
    return static_cast<float>(std::clamp(percent, 0.0, 100.0));
}

// ---- link operations -------------------------------------------------------------------------------------

PingResponse WirelessNode_Impl::ping()
{
    // Failures while the protocol is being determined are caught as well, not just those of the
    // ping. The retry loops in cyclePower and autoBalance depend on this, since an exception would
    // end them at the first attempt.
    try
    {
        BaseStation base = baseStation();
        const WirelessProtocol table = currentProtocol(base);
        return base.impl().pingNode(table, m_address);
    }
    catch (const Error&)
    {
        return PingResponse();
    }
}

bool WirelessNode_Impl::sleep()
{
    BaseStation base = baseStation();
    const WirelessProtocol table = currentProtocol(base);
    return base.impl().sleepNode(table, m_address);
}

void WirelessNode_Impl::cyclePower()
{
    BaseStation base = baseStation();
    const WirelessProtocol table = currentProtocol(base);
    // The protocol's own command is preferred; without one, writing the power-cycle word to EEPROM
    // asks for the same thing.
    if (table.nodeCyclePower)
        table.nodeCyclePower(base.impl(), m_address);
    else
        writeEeprom(Map::CYCLE_POWER, Value(cyclePowerWord));
    // Gives the node time to go down. A ping sent at once could be answered before the restart and
    // be taken for the node's return.
    pause(250ms);
    // Ends at the first answer. The error after sixteen silent attempts says only that the node
    // did not answer, not that the restart failed to happen.
    for (int attempt = 0; attempt < cyclePowerPings; ++attempt)
        if (ping().success())
            return;
    throw Error_NodeCommunication(m_address,
                                  "Node " + std::to_string(m_address) + " did not answer after its power was cycled.");
}

void WirelessNode_Impl::resetRadio()
{
    BaseStation base = baseStation();
    const WirelessProtocol table = currentProtocol(base);
    if (table.nodeResetRadio)
        table.nodeResetRadio(base.impl(), m_address);
    else
        writeEeprom(Map::CYCLE_POWER, Value(resetRadioWord));
    // Unlike cyclePower this does not ping: after changeFrequency the node may be on a frequency
    // the base station is not using, and silence would prove nothing.
    pause(200ms);
}

void WirelessNode_Impl::changeFrequency(WirelessTypes::Frequency frequency)
{
    // Values out of range are pulled to the nearest limit without an error: 5 becomes 11 and 30
    // becomes 26.
    const auto clamped = static_cast<uint16_t>(std::clamp<uint32_t>(frequency, 11, 26));
    // The write has to come before the reset, while the node can still be reached on its old
    // frequency; the reset then makes the radio take up the new one. The base station's own
    // frequency is not touched.
    writeEeprom(Map::FREQUENCY, Value(clamped));
    resetRadio();
}

void WirelessNode_Impl::erase()
{
    BaseStation base = baseStation();
    const WirelessProtocol table = currentProtocol(base);
    if (!table.nodeErase)
        throw Error_NotSupported("Erase is not supported by this Node.");
    if (!base.impl().eraseNode(table, m_address))
        throw Error_NodeCommunication(m_address, "Failed to erase the Node.");
}

namespace
{

// Throws the same error type that applying a configuration uses, with one issue filed under
// SAMPLING_MODE, so a caller can handle both alike.
void requireMode(bool ok, uint32_t address, const char* text)
{
    if (ok)
        return;
    ConfigIssues issues;
    issues.emplace_back(ConfigIssue::SAMPLING_MODE, text);
    throw Error_InvalidNodeConfig(issues, address);
}

} // namespace

bool WirelessNode_Impl::startNonSyncSampling()
{
    // The mode stored on the node decides, not a pending WirelessNodeConfig; changes have to be
    // written before sampling is started.
    const WirelessTypes::SamplingMode mode = m_eepromHelper->readSamplingMode();
    requireMode(mode == WirelessTypes::samplingMode_nonSync || mode == WirelessTypes::samplingMode_nonSyncEvent,
                m_address, "Configuration is not set for Non-Synchronized Sampling Mode.");
    BaseStation base = baseStation();
    const WirelessProtocol table = currentProtocol(base);
    if (!table.nodeStartNonSyncSampling)
        throw Error_NotSupported("Non-Synchronized Sampling is not supported by this Node.");
    // A start the node did not confirm is returned as false, not thrown, and the recorded device
    // state is then left as it was.
    const bool started = base.impl().startNodeNonSyncSampling(table, m_address);
    if (started)
        NodeCommTimes::updateDeviceState(m_address, DeviceState::sampling);
    return started;
}

bool WirelessNode_Impl::startSyncSampling()
{
    const WirelessTypes::SamplingMode mode = m_eepromHelper->readSamplingMode();
    // Burst and event sampling count as synchronized here, so three stored modes are accepted; the
    // steps after this match startNonSyncSampling.
    requireMode(mode == WirelessTypes::samplingMode_sync || mode == WirelessTypes::samplingMode_syncBurst ||
                    mode == WirelessTypes::samplingMode_syncEvent,
                m_address, "Configuration is not set for Synchronized Sampling Mode.");
    BaseStation base = baseStation();
    const WirelessProtocol table = currentProtocol(base);
    if (!table.nodeStartSyncSampling)
        throw Error_NotSupported("Synchronized Sampling is not supported by this Node.");
    const bool started = base.impl().startNodeSyncSampling(table, m_address);
    if (started)
        NodeCommTimes::updateDeviceState(m_address, DeviceState::sampling);
    return started;
}

// Handed to the base station as a whole, so no command table is chosen here and the returned
// status object is what the caller follows.
SetToIdleStatus WirelessNode_Impl::setToIdle()
{
    BaseStation base = baseStation();
    return base.setNodeToIdle(m_address);
}

void WirelessNode_Impl::clearHistogram()
{
    if (!features()->supportsHistogramConfig())
        throw Error_NotSupported("Histogram configuration is not supported by this Node.");
    // The reset word is written first and the power cycle follows. Since cyclePower waits for an
    // answer, a normal return means the node is back, and its error can also come out of this
    // call.
    writeEeprom(Map::RESET_BINS, Value(uint16_t{1}));
    cyclePower();
}

bool WirelessNode_Impl::getDiagnosticInfo(std::vector<WirelessDataPoint>& points)
{
    // Two separate conditions: the features say whether the node can do it, the table whether the
    // current protocol has the command. The return value is always true, as failures are thrown.
    if (!features()->supportsGetDiagnosticInfo())
        throw Error_NotSupported("The Get Diagnostic Info command is not supported by this Node.");
    BaseStation base = baseStation();
    const WirelessProtocol table = currentProtocol(base);
    if (!table.nodeDiagnosticInfo)
        throw Error_NotSupported("The Get Diagnostic Info command is not supported by this Node.");
    if (!base.impl().getNodeDiagnosticInfo(table, m_address, points))
        throw Error_NodeCommunication(m_address, "Get Diagnostic Info has failed.");
    return true;
}

bool WirelessNode_Impl::testCommunicationProtocol(WirelessTypes::CommProtocol commProtocol)
{
    if (!features()->supportsCommProtocol(commProtocol))
        throw Error_NotSupported("The Communication Protocol is not supported by this Node.");
    BaseStation base = baseStation();
    // The test command travels over the protocol in use now, so that table must hold it;
    // commProtocol is only the one being tried out.
    if (!currentProtocol(base).nodeTestCommProtocol)
        throw Error_NotSupported("The Test Communication Protocol is not supported by this Node.");
    return base.testNodeCommProtocol(m_address, commProtocol);
}

// ---- calibration -----------------------------------------------------------------------------------------

AutoBalanceResult WirelessNode_Impl::autoBalance(const ChannelMask& mask, float targetPercent)
{
    // Limits the target to 0 to 100 percent; the later comparison uses this limited value, not the
    // caller's.
    const float target = std::clamp(targetPercent, 0.0f, 100.0f);
    bool answered = false;
    // Up to three pings make sure the node can be reached before anything on it is changed.
    for (int attempt = 0; attempt < 3 && !answered; ++attempt)
        answered = ping().success();
    if (!answered)
        throw Error_NodeCommunication(m_address);

    const EepromLocation location = features()->channelGroupSettingEeprom(WirelessTypes::chSetting_autoBalance, mask);
    // The command balances one channel, so of a mask with several channels only the one
    // lastChEnabled returns is balanced.
    const uint8_t channel = mask.lastChEnabled();

    AutoBalanceResult result;
    BaseStation base = baseStation();
    const WirelessProtocol table = currentProtocol(base);
    if (!table.nodeAutoBalance)
        throw Error_NotSupported("AutoBalance is not supported by this Node.");
    base.impl().autoBalanceNode(table, m_address, channel, target, result);
    // The node stores a new offset on its own, which makes the cached word stale. Without this
    // line the readEeprom(location) further down could return the old offset.
    eeprom().clearCacheLocation(location.location());
    pause(200ms);

    // Any other code is the node's own verdict and is returned as it stands; only the legacy code
    // needs the check that follows.
    if (result.errorCode() != WirelessTypes::autoBalanceError_legacyNone)
        return result;

    // The firmware does not report the outcome: read the offset it stored and measure the channel.
    result.errorCode(WirelessTypes::autoBalanceError_maybeInvalid);
    // The count is raised to at least 10 for the reads below: 3 becomes 10, 12 stays 12. The old
    // count is put back on the normal path and in the handler alike.
    const uint8_t retries = eeprom().numRetries();
    if (retries < 10)
        eeprom().setNumRetries(10);
    try
    {
        result.hardwareOffset(readEeprom(location).as_uint16());
        uint16_t value = 0;
        bool read = false;
        for (int attempt = 0; attempt < 4 && !read; ++attempt)
            read = base.impl().readNodeSingleSensor(m_address, channel, value);
        // If all four attempts fail, the result still carries the offset just read but no new
        // percentage, and its code stays at maybeInvalid.
        if (read)
        {
            const WirelessModels::NodeModel nodeModel = model();
            using namespace WirelessModels;
            // The raw reading is scaled to the model's range: 2048 of 4096 is 50 percent. Against
            // a target of 52 the difference is 2, within the limit of 5, so it is a success;
            // against 60 it stays maybeInvalid.
            const float fullScale = isOneOf(nodeModel, {kestro_rgd, nimbo, darvo, yarvik}) ? 65536.0f : 4096.0f;
            result.percentAchieved(static_cast<float>(value) / fullScale * 100.0f);
            result.errorCode(std::fabs(result.percentAchieved() - target) <= 5.0f
                                 ? WirelessTypes::autoBalanceError_success
                                 : WirelessTypes::autoBalanceError_maybeInvalid);
        }
    }
    catch (...)
    {
        eeprom().setNumRetries(retries);
        throw;
    }
    eeprom().setNumRetries(retries);
    return result;
}

AutoCalResult_nimbo WirelessNode_Impl::autoCal_nimbo()
{
    const auto nodeFeatures = features();
    if (!nodeFeatures->supportsAutoCal_nimbo())
        throw Error_NotSupported("AutoCal is not supported by this Node.");
    using namespace WirelessModels;
    // The feature check is not enough on its own: the model must also be one of these three,
    // otherwise the command is not sent.
    if (!isOneOf(model(), {nimbo200, nimbo2_cust1, nimbo2_cust1_oldNumber}))
        throw Error_NotSupported("autoCal_nimbo is not supported by this Node's model.");
    AutoCalResult_nimbo result;
    BaseStation base = baseStation();
    const WirelessProtocol table = currentProtocol(base);
    if (!table.nodeAutoCalNimbo)
        throw Error_NotSupported("AutoCal is not supported by this Node.");
    if (!base.impl().autoCalNimbo(table, m_address, result))
        throw Error_NodeCommunication(m_address, "AutoCal has failed.");
    return result;
}

AutoCalResult_nimbo201 WirelessNode_Impl::autoCal_nimbo201()
{
    if (!features()->supportsAutoCal_nimbo201())
        throw Error_NotSupported("AutoCal is not supported by this Node.");
    AutoCalResult_nimbo201 result;
    BaseStation base = baseStation();
    const WirelessProtocol table = currentProtocol(base);
    if (!table.nodeAutoCalNimbo201)
        throw Error_NotSupported("AutoCal is not supported by this Node.");
    if (!base.impl().autoCalNimbo201(table, m_address, result))
        throw Error_NodeCommunication(m_address, "AutoCal has failed.");
    // When the node reports that it did not apply the calibration, its words are unchanged and the
    // cache may stay.
    if (result.completionFlag() != WirelessTypes::autoCalCompletion_maybeInvalid_notApplied)
    {
        // The node has rewritten the calibration of its three channels.
        NodeEeprom& nodeEeprom = eeprom();
        // Covers the even locations from 150 to 178. One left out could go on being answered from
        // the cache with its value from before the calibration.
        for (uint16_t location : {150, 152, 154, 156, 158, 160, 162, 164, 166, 168, 170, 172, 174, 176, 178})
            nodeEeprom.clearCacheLocation(location);
    }
    return result;
}

AutoShuntCalResult WirelessNode_Impl::autoShuntCal(const ChannelMask& mask, const ShuntCalCmdInfo& commandInfo)
{
    const auto nodeFeatures = features();
    if (!nodeFeatures->supportsAutoShuntCal())
        throw Error_NotSupported("AutoShuntCal is not supported by this Node.");
    // Support is checked twice, for the node and for this exact mask, before any detail is read
    // from the node.
    if (!nodeFeatures->supportsChannelSetting(WirelessTypes::chSetting_autoShuntCal, mask))
        throw Error_NotSupported("AutoShuntCal is not supported by the provided channel(s).");

    AutoCalCmdDetails details;
    details.nodeAddress = m_address;
    details.commandInfo = commandInfo;
    // One channel is calibrated, as in autoBalance. It must be set before chType, which is looked
    // up from it.
    details.chNum = mask.lastChEnabled();
    details.nodeType = model();
    details.chType = nodeFeatures->channelType(details.chNum);
    details.firmwareVersion = firmwareVersion();
    // The caller's excitation voltage is passed on only where the node lets it be configured;
    // elsewhere both fields keep the defaults of AutoCalCmdDetails.
    if (nodeFeatures->supportsExcitationVoltageConfig())
    {
        details.useExcitationVoltage = true;
        details.excitationVoltage = commandInfo.excitationVoltage;
    }

    AutoShuntCalResult result;
    BaseStation base = baseStation();
    const WirelessProtocol table = currentProtocol(base);
    if (!table.nodeAutoShuntCal)
        throw Error_NotSupported("AutoShuntCal is not supported by this Node.");
    if (!base.impl().autoShuntCal(table, m_address, details, result))
        throw Error_NodeCommunication(m_address, "AutoShuntCal has failed.");
    return result;
}

// ---- settings of some models -----------------------------------------------------------------------------

uint32_t WirelessNode_Impl::getNumSweeps()
{
    // Asking the features first keeps a node without the setting from being read at all, as in the
    // getters that follow.
    if (!features()->supportsLimitedDuration())
        throw Error_NotSupported("The Number of Sweeps is not supported by this Node.");
    return m_eepromHelper->readNumSweeps();
}

TimeSpan WirelessNode_Impl::getTimeBetweenBursts()
{
    if (!features()->supportsSamplingMode(WirelessTypes::samplingMode_syncBurst))
        throw Error_NotSupported("Burst Sampling is not supported by this Node.");
    return m_eepromHelper->readTimeBetweenSessions();
}

uint16_t WirelessNode_Impl::getLostBeaconTimeout()
{
    if (!features()->supportsLostBeaconTimeout())
        throw Error_NotSupported("Lost Beacon Timeout is not supported by this Node.");
    return m_eepromHelper->readLostBeaconTimeout();
}

namespace
{

// Selects which of a model's three voltages modelVoltage returns; for several models they differ.
enum class Voltage
{
    excitation,
    adcReference,
    gainReference,
};

// Millivolts of the models whose voltages are fixed; -1: read from EEPROM, -2: an error, 0: unknown.
int32_t modelVoltage(WirelessModels::NodeModel model, Voltage which)
{
    using namespace WirelessModels;
    const bool excitation = which == Voltage::excitation;
    if (isOneOf(model, {darvo_legacy, kestro, kestro_oem, kestro_oem_S, kestro_micro, kestro_rgd, darvo, wexo}))
        return 3000;
    // The references of these models come from EEPROM, but asking for the excitation here is an
    // error: getExcitationVoltage is expected to have read it already through the configurable
    // branch.
    if (isKestro200(model) || isOneOf(model, {yarvik200, yarvik200_3ch}))
        return excitation ? -2 : -1;
    if (isOneOf(model, {nimbo, yarvik}))
        return 2700;
    // All three differ for this group: 4096 for excitation, 5120 for the ADC reference and 5000
    // for the gain reference.
    if (isOneOf(model, {darvo200, darvo200_qbridge_1K, darvo200_qbridge_120, darvo200_qbridge_350, darvo200_hbridge_1K,
                        darvo200_hbridge_120, darvo200_hbridge_350}))
        return excitation ? 4096 : which == Voltage::adcReference ? 5120 : 5000;
    if (model == corvane)
        return excitation ? 0 : 2750;
    if (isOneOf(model, {nimbo210_fullbridge, nimbo210_qbridge_3K}))
        return excitation ? 2500 : -1;
    if (isOneOf(model, {kestro_herm, kestro_herm_2600, kestro_herm_2700, kestro_herm_2800, kestro_herm_2900}))
        return 2800;
    if (isOneOf(model, {joskar200, yarvik200_3ch_s, nimbo201, nimbo201_fullbridge, nimbo201_hbridge_1K,
                        nimbo201_hbridge_348, nimbo201_qbridge_1K, nimbo201_qbridge_348}))
        return 2500;
    return 0;
}

} // namespace

uint16_t WirelessNode_Impl::getExcitationVoltage()
{
    // A configurable voltage is read from the node before the model table is looked at, so the
    // table serves only nodes on which it cannot be set.
    if (features()->supportsExcitationVoltageConfig())
        return m_eepromHelper->readExcitationVoltage();
    const int32_t voltage = modelVoltage(model(), Voltage::excitation);
    if (voltage == -2)
        throw Error("This Node should read Excitation Voltage from EEPROM!");
    if (voltage == -1)
        return m_eepromHelper->readExcitationVoltage();
    if (voltage == 0)
        throw Error_NotSupported("Unknown Excitation voltage for this Node.");
    return static_cast<uint16_t>(voltage);
}

uint16_t WirelessNode_Impl::getAdcVoltageRef()
{
    const int32_t voltage = modelVoltage(model(), Voltage::adcReference);
    // For these models the reference is taken from the same stored value as the excitation
    // voltage, so changing that setting changes this result too.
    if (voltage == -1)
        return m_eepromHelper->readExcitationVoltage();
    if (voltage <= 0)
        throw Error_NotSupported("Unknown ADC voltage reference for this Node.");
    return static_cast<uint16_t>(voltage);
}

uint16_t WirelessNode_Impl::getGainAmplifierVoltageRef()
{
    const int32_t voltage = modelVoltage(model(), Voltage::gainReference);
    if (voltage == -1)
        return m_eepromHelper->readExcitationVoltage();
    // The -1 case has returned by now, so what is left below 1 is a voltage the table does not
    // know; it must not reach the unsigned cast.
    if (voltage <= 0)
        throw Error_NotSupported("Unknown Gain Amplifier voltage reference for this Node.");
    return static_cast<uint16_t>(voltage);
}

LinearEquation WirelessNode_Impl::getFactoryCalibrationLinearEq(const ChannelMask& mask)
{
    if (!features()->supportsFactoryCalibrationRead())
        throw Error_NotSupported("Read Factory Calibration is not supported by this Node.");
    return m_eepromHelper->readFactoryLinearEquation(mask);
}

WirelessTypes::CalCoef_Unit WirelessNode_Impl::getFactoryCalibrationUnit(const ChannelMask& mask)
{
    if (!features()->supportsFactoryCalibrationRead())
        throw Error_NotSupported("Read Factory Calibration is not supported by this Node.");
    return m_eepromHelper->readFactoryUnit(mask);
}

FatigueOptions WirelessNode_Impl::getFatigueOptions()
{
    if (!features()->supportsFatigueConfig())
        throw Error_NotSupported("FatigueOptions configuration is not supported by this Node.");
    return m_eepromHelper->readFatigueOptions();
}

HistogramOptions WirelessNode_Impl::getHistogramOptions()
{
    if (!features()->supportsHistogramConfig())
        throw Error_NotSupported("HistogramOptions configuration is not supported by this Node.");
    return m_eepromHelper->readHistogramOptions();
}

ActivitySense WirelessNode_Impl::getActivitySense()
{
    if (!features()->supportsActivitySense())
        throw Error_NotSupported("ActivitySense configuration is not supported by this Node.");
    return m_eepromHelper->readActivitySense();
}

EventTriggerOptions WirelessNode_Impl::getEventTriggerOptions()
{
    if (!features()->supportsEventTrigger())
        throw Error_NotSupported("Event Trigger is not supported by this Node.");
    return m_eepromHelper->readEventTriggerOptions();
}

uint16_t WirelessNode_Impl::getDiagnosticInterval()
{
    if (!features()->supportsDiagnosticInfo())
        throw Error_NotSupported("Diagnostic Info is not supported by this Node.");
    return m_eepromHelper->readDiagnosticInterval();
}

WirelessTypes::StorageLimitMode WirelessNode_Impl::getStorageLimitMode()
{
    const auto nodeFeatures = features();
    if (!nodeFeatures->supportsLoggedData())
        throw Error_NotSupported("Datalogging is not supported by this Node.");
    // A node that logs but has no such setting is reported as stopping when full, without a read.
    if (!nodeFeatures->supportsStorageLimitModeConfig())
        return WirelessTypes::storageLimit_stop;
    return m_eepromHelper->readStorageLimitMode();
}

WirelessTypes::WirelessSampleRate WirelessNode_Impl::getDerivedDataRate()
{
    if (!features()->supportsDerivedDataMode())
        throw Error_NotSupported("Derived Data Channels are not supported by this Node.");
    return m_eepromHelper->readDerivedDataRate();
}

ChannelMask WirelessNode_Impl::getDerivedChannelMask(WirelessTypes::DerivedCategory category)
{
    const auto nodeFeatures = features();
    if (!nodeFeatures->supportsDerivedDataMode())
        throw Error_NotSupported("Derived Data Channels are not supported by this Node.");
    // Checked apart from derived data as a whole, since a node can support derived channels but
    // not this category.
    if (!nodeFeatures->supportsDerivedCategory(category))
        throw Error_NotSupported("The given DerivedCategory (" + std::to_string(category) +
                                 ") is not supported by this Node.");
    return m_eepromHelper->readDerivedChannelMask(category);
}

WirelessTypes::DerivedVelocityUnit WirelessNode_Impl::getDerivedVelocityUnit()
{
    if (!features()->supportsDerivedCategory(WirelessTypes::derivedCategory_velocity))
        throw Error_NotSupported("The velocity derived data category is not supported by this Node.");
    // A node that has velocity data but no word for its unit gets unit value 0. Only
    // Error_NotSupported is treated this way; a communication failure still reaches the caller, so
    // a lost read is never mistaken for unit 0.
    try
    {
        return static_cast<WirelessTypes::DerivedVelocityUnit>(readEeprom(Map::DERIVED_VELOCITY_UNIT).as_uint16());
    }
    catch (const Error_NotSupported&)
    {
        return static_cast<WirelessTypes::DerivedVelocityUnit>(0);
    }
}

ChannelMask WirelessNode_Impl::getActiveChannels()
{
    return m_eepromHelper->readActiveChannels();
}

std::map<WirelessChannel::ChannelId, float> WirelessNode_Impl::poll(const ChannelMask& mask)
{
    if (!features()->supportsPoll())
        throw Error_NotSupported("The Poll command is not supported by this Node.");
    BaseStation base = baseStation();
    const WirelessProtocol table = currentProtocol(base);
    if (!table.nodePoll)
        throw Error_NotSupported("The Poll command is not supported by this Node.");
    std::map<WirelessChannel::ChannelId, float> values;
    // Values gathered before a failure are discarded with the exception; the caller gets a map
    // only when the poll succeeded.
    if (!base.impl().pollNode(table, m_address, mask, values))
        throw Error_NodeCommunication(m_address, "The Poll command has failed.");
    return values;
}

} // namespace vexa
