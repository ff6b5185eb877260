/*
 * Runs one base station over its connection: received bytes go through parse() into the packet and
 * response collectors, while commands register a reply pattern, write their bytes and wait on that
 * pattern. Operations go through a protocol table, whose entries call back into this object's
 * executors. The tables are found on first use by reading EEPROM, and those reads themselves need
 * a table, so discovery installs a trial one first. Tables and features are kept under one
 * recursive mutex until clearCaches() drops them. Configuration is written to EEPROM and then
 * followed by a radio reset or a power cycle.
 */
#include "vexa/wireless/BaseStation_Impl.h"

#include "vexa/core/Error.h"
#include "vexa/core/Utils.h"
#include "vexa/wireless/BaseStationConfig.h"
#include "vexa/wireless/BaseStationDeviceInfo.h"
#include "vexa/wireless/BaseStationEeprom.h"
#include "vexa/wireless/BaseStationEepromHelper.h"
#include "vexa/wireless/BaseStationEepromMap.h"
#include "vexa/wireless/BaseStationFeatures.h"
#include "vexa/wireless/NodeCommTimes.h"
#include "vexa/wireless/WirelessResponsePattern.h"
#include "vexa/wireless/commands/BaseStation_Beacon.h"

#include <algorithm>
#include <string>
#include <utility>

namespace vexa
{

namespace
{

constexpr uint64_t localLinkTimeout = 20;    // serial ports and unix sockets
constexpr uint64_t networkLinkTimeout = 500; // TCP and web sockets
// Milliseconds added to the second wait, the one for a node's reply after the base station has
// acknowledged; see forwardedMargin().
constexpr uint64_t localForwardMargin = 75;
constexpr uint64_t networkForwardMargin = 250;
constexpr uint64_t resetSettleMs = 100;
constexpr int cyclePowerPings = 6;
// This word and the next go to the same EEPROM location: 1 restarts the base station, 2 resets
// only its radio.
constexpr uint16_t cyclePowerWord = 1;
constexpr uint16_t resetRadioWord = 2;
constexpr int applyResetAttempts = 4;

// A node's reply travels further than the base station's own, so it gets half as much again plus
// 50 ms: 20 becomes 80, 500 becomes 800, and 0 still leaves 50.
uint64_t nodeTimeoutFor(uint64_t baseTimeout)
{
    return baseTimeout + baseTimeout / 2 + 50;
}

// Chooses the default time-outs. forwardedMargin() tests for the network types instead, so a
// connection type in neither list gets the network time-outs with the local margin; a new type has
// to be considered in both places.
bool isLocalLink(Connection::Type type)
{
    return type == Connection::serial || type == Connection::unixSocket;
}

// The time-out one thread's base-station commands wait instead of the shared one: a power cycle through
// EEPROM does not wait for the reply of a base station that restarts, and must not shorten the wait of
// other threads' commands to do so.
struct BaseTimeoutOverride
{
    // Restricts the override to one object, since the same thread may also be running commands on
    // another base station. Null matches none, which is the state outside a scope.
    const BaseStation_Impl* owner = nullptr;
    uint64_t timeout = 0;
};
// One per thread, so setting it needs no lock and other threads keep the shared time-out.
thread_local BaseTimeoutOverride t_baseTimeoutOverride;

// Sets the override for the length of a scope. The earlier one is saved and put back, not cleared,
// so scopes can nest: a pingWithin() inside another scope returns to the outer time-out.
class ScopedBaseTimeout
{
public:
    ScopedBaseTimeout(const BaseStation_Impl* owner, uint64_t timeout) : m_saved(t_baseTimeoutOverride)
    {
        t_baseTimeoutOverride = {owner, timeout};
    }
    ~ScopedBaseTimeout() { t_baseTimeoutOverride = m_saved; }

    // A copy would restore the saved value a second time, possibly in the middle of a later scope.
    ScopedBaseTimeout(const ScopedBaseTimeout&) = delete;
    ScopedBaseTimeout& operator=(const ScopedBaseTimeout&) = delete;

private:
    BaseTimeoutOverride m_saved;
};

// Puts the EEPROM's retry count back, whichever way the scope ends.
class ScopedRetries
{
public:
    // The old count is read in the initialiser list, before the body replaces it.
    ScopedRetries(BaseStationEeprom& eeprom, uint8_t retries) : m_eeprom(eeprom), m_saved(eeprom.numRetries())
    {
        eeprom.setNumRetries(retries);
    }
    ~ScopedRetries() { m_eeprom.setNumRetries(m_saved); }

    ScopedRetries(const ScopedRetries&) = delete;
    ScopedRetries& operator=(const ScopedRetries&) = delete;

private:
    BaseStationEeprom& m_eeprom;
    uint8_t m_saved;
};

} // namespace

// The later initialisers read m_connection and m_baseCommandsTimeout, not the moved-from
// parameter, so those members must be declared ahead of the ones built from them. The protocol is
// not determined here but on first use.
BaseStation_Impl::BaseStation_Impl(Connection connection)
    : m_connection(std::move(connection)), m_responseCollector(std::make_shared<ResponseCollector>(m_connection)),
      m_baseCommandsTimeout(isLocalLink(m_connection.type()) ? localLinkTimeout : networkLinkTimeout),
      m_nodeCommandsTimeout(nodeTimeoutFor(m_baseCommandsTimeout)),
      m_eeprom(std::make_unique<BaseStationEeprom>(*this)),
      m_eepromHelper(std::make_unique<BaseStationEepromHelper>(*this))
{
    m_parser = std::make_unique<WirelessParser>(m_packetCollector, m_responseCollector, m_rawBytePacketCollector);
    // Last, because bytes may arrive as soon as the parser is registered and parse() needs
    // m_parser to exist.
    m_connection.registerParser([this](DataBuffer& data) { parse(data); });
}

BaseStation_Impl::~BaseStation_Impl()
{
    // The registered callback holds a bare pointer to this object, so it has to go before the
    // members it uses are destroyed.
    m_connection.unregisterParser();
}

void BaseStation_Impl::parse(DataBuffer& data)
{
    // Any byte counts as contact, a packet or not; stamped first so a command woken by this chunk sees it.
    m_lastCommunicationTime = Utils::getCurrentSystemTime();
    // The frequency is 0 until frequency() or changeFrequency() has set it; parsing does not wait
    // for it to be known.
    m_parser->parse(data, static_cast<int32_t>(m_frequency.load()));
    // Dropping consumed bytes shifts the rest of the buffer, so the byte positions held by the
    // response collector have to move by the same count or they would point past data still to be
    // examined.
    const uint32_t dropped = data.compact();
    if (dropped > 0)
        m_responseCollector->adjustMinBytePositions(dropped);
}

// ---- protocol tables ---------------------------------------------------------------------------------

void BaseStation_Impl::determineProtocols()
{
    // Called with the protocol mutex held. Every read is a single attempt: the first form that answers wins.
    ScopedRetries noRetries(*m_eeprom, 0);
    // Reads both protocol versions and the active protocol through one trial table, then installs
    // the tables those versions call for. The first read that fails throws out of it with the
    // trial table still installed; the handlers below deal with that.
    const auto attempt = [this](WirelessProtocol probeTable)
    {
        // Tables to read the versions with, in the form being tried.
        auto probe = std::make_shared<const WirelessProtocol>(std::move(probeTable));
        // All three members must be filled before the reads: each read comes back through read()
        // and currentProtocol(), which would start this search again if one were empty. Both
        // tables are the trial one, so the protocol set here does not affect which form is used.
        m_protocolZynt = probe;
        m_protocolZyntPlus = probe;
        m_commProtocol = WirelessTypes::commProtocol_zynt;

        const Version zyntVersion = m_eepromHelper->readProtocolVersion(WirelessTypes::commProtocol_zynt);
        const Version zyntPlusVersion = m_eepromHelper->readProtocolVersion(WirelessTypes::commProtocol_zyntPlus);
        const WirelessTypes::CommProtocol commProtocol = m_eepromHelper->readCommProtocol();

        // Replaced only after the three reads are done, so that all of them use the same form.
        m_protocolZynt = std::make_shared<const WirelessProtocol>(WirelessProtocol::chooseProtocol(zyntVersion));
        m_protocolZyntPlus =
            std::make_shared<const WirelessProtocol>(WirelessProtocol::chooseProtocol(zyntPlusVersion));
        m_commProtocol = commProtocol;
    };
    // Empties all three members, so that the next caller searches again and does not take a trial
    // table for a found one.
    const auto forget = [this]
    {
        m_protocolZynt.reset();
        m_protocolZyntPlus.reset();
        m_commProtocol.reset();
    };

    // Only a communication error in the first form leads to the second; other errors would not be
    // cured by another form and go straight to the outer handler. That handler also covers a
    // failure of the second form.
    try
    {
        try
        {
            attempt(WirelessProtocol::buildProtocolRevision1());
        }
        catch (const Error_Communication&)
        {
            // No framed answer: a base station that speaks only the legacy forms.
            attempt(WirelessProtocol::buildBaseProtocol());
        }
    }
    catch (...)
    {
        forget();
        throw;
    }
}

// Returns a shared pointer so that the caller can go on using the table after the lock is
// released, even if clearCaches() drops it meanwhile. The first call may run several EEPROM reads
// and can throw what they throw.
std::shared_ptr<const WirelessProtocol> BaseStation_Impl::currentProtocol()
{
    std::lock_guard<std::recursive_mutex> lock(m_protocolMutex);
    if (!m_commProtocol || !m_protocolZynt || !m_protocolZyntPlus)
        determineProtocols();
    return *m_commProtocol == WirelessTypes::commProtocol_zyntPlus ? m_protocolZyntPlus : m_protocolZynt;
}

// Gives a copy of the table for the protocol asked for, whichever one the base station is using
// now.
WirelessProtocol BaseStation_Impl::protocol(WirelessTypes::CommProtocol commProtocol)
{
    std::lock_guard<std::recursive_mutex> lock(m_protocolMutex);
    // Checked before anything is read, so an invalid argument fails without traffic to the base
    // station.
    if (commProtocol != WirelessTypes::commProtocol_zynt && commProtocol != WirelessTypes::commProtocol_zyntPlus)
        throw Error("Invalid CommProtocol (" + std::to_string(static_cast<uint32_t>(commProtocol)) + ")");
    if (!m_commProtocol || !m_protocolZynt || !m_protocolZyntPlus)
        determineProtocols();
    return commProtocol == WirelessTypes::commProtocol_zyntPlus ? *m_protocolZyntPlus : *m_protocolZynt;
}

// Asks the EEPROM helper again even when the protocol is known, and keeps the answer. If it has
// changed, currentProtocol() switches to the other table from then on without a new search, since
// both are already held.
WirelessTypes::CommProtocol BaseStation_Impl::communicationProtocol()
{
    std::lock_guard<std::recursive_mutex> lock(m_protocolMutex);
    const WirelessTypes::CommProtocol commProtocol = m_eepromHelper->readCommProtocol();
    m_commProtocol = commProtocol;
    return commProtocol;
}

// The returned pointer stays valid after clearCaches(). If the model is unsupported or a read
// fails, the exception leaves m_features empty and the next call tries again.
std::shared_ptr<const BaseStationFeatures> BaseStation_Impl::features()
{
    std::lock_guard<std::recursive_mutex> lock(m_protocolMutex);
    if (!m_features)
    {
        const BaseStationDeviceInfo info(*this);
        std::shared_ptr<const BaseStationFeatures> features = BaseStationFeatures::create(info);
        // Known before the features are kept: reading the firmware can find the protocols again, which asks
        // the kept features whether EEPROM 1024 exists, and that answer is the firmware's; an object whose
        // firmware is still unread would wait on its own read.
        info.firmwareVersion();
        m_features = std::move(features);
    }
    return m_features;
}

void BaseStation_Impl::clearCaches()
{
    // One lock over all the resets, so no other thread can see tables from before the clearing
    // next to features from after it. The next operation finds them again from the device.
    std::lock_guard<std::recursive_mutex> lock(m_protocolMutex);
    m_eeprom->clearCache();
    m_features.reset();
    m_protocolZynt.reset();
    m_protocolZyntPlus.reset();
    m_commProtocol.reset();
}

// ---- EEPROM --------------------------------------------------------------------------------------------

bool BaseStation_Impl::read(uint16_t location, uint16_t& value)
{
    // Held for the whole exchange, so a read cannot fall into the middle of another thread's
    // search for the protocols. It must be recursive: currentProtocol() locks it again, and the
    // search itself comes back through here.
    std::lock_guard<std::recursive_mutex> lock(m_protocolMutex);
    return currentProtocol()->baseReadEeprom(*this, location, value);
}

bool BaseStation_Impl::write(uint16_t location, uint16_t value)
{
    // The same lock and the same re-entry as in read().
    std::lock_guard<std::recursive_mutex> lock(m_protocolMutex);
    return currentProtocol()->baseWriteEeprom(*this, location, value);
}

// Rewrites the two expected errors so that they name the setting and the direction; other
// exceptions pass unchanged. The overload taking a bare location number has no description to add
// and lets errors through as they are.
Value BaseStation_Impl::readEeprom(const EepromLocation& location)
{
    try
    {
        return m_eeprom->readValue(location);
    }
    catch (const Error_Communication&)
    {
        throw Error_Communication("Failed to read the " + location.description() + " from the BaseStation");
    }
    catch (const Error_NotSupported&)
    {
        throw Error_NotSupported("The BaseStation does not support reading the " + location.description());
    }
}

uint16_t BaseStation_Impl::readEeprom(uint16_t location)
{
    return m_eeprom->readEeprom(location);
}

void BaseStation_Impl::writeEeprom(const EepromLocation& location, const Value& value)
{
    try
    {
        m_eeprom->writeValue(location, value);
    }
    catch (const Error_Communication&)
    {
        throw Error_Communication("Failed to write the " + location.description() + " to the BaseStation");
    }
    catch (const Error_NotSupported&)
    {
        throw Error_NotSupported("The BaseStation does not support writing the " + location.description());
    }
}

void BaseStation_Impl::writeEeprom(uint16_t location, uint16_t value)
{
    m_eeprom->writeEeprom(location, value);
}

void BaseStation_Impl::useEepromCache(bool useCache)
{
    m_eeprom->setUseCache(useCache);
}

// Lasts until changed again, but the protocol search and a power cycle through EEPROM set 0 for
// their own duration and then put this count back.
void BaseStation_Impl::readWriteRetries(uint8_t retries)
{
    m_eeprom->setNumRetries(retries);
}

std::string BaseStation_Impl::serial()
{
    return m_eepromHelper->readSerial();
}

WirelessTypes::Frequency BaseStation_Impl::frequency()
{
    // 0 stands for not yet known, so EEPROM is asked on the first call and the stored number
    // answers later ones. parse() reads the same member.
    if (m_frequency == 0)
        m_frequency = readEeprom(BaseStationEepromMap::FREQUENCY).as_uint16();
    return static_cast<WirelessTypes::Frequency>(m_frequency.load());
}

void BaseStation_Impl::changeFrequency(WirelessTypes::Frequency frequency)
{
    // Out-of-range requests are moved to the nearest end and not refused: anything above freq_26
    // becomes freq_26.
    const uint32_t clamped = std::clamp<uint32_t>(frequency, WirelessTypes::freq_11, WirelessTypes::freq_26);
    writeEeprom(BaseStationEepromMap::FREQUENCY, Value(static_cast<uint16_t>(clamped)));
    resetRadio();
    // Stored only after the write and the reset have both gone through; if either throws, the
    // previous frequency stays on record.
    m_frequency = clamped;
}

// ---- commands --------------------------------------------------------------------------------------------

bool BaseStation_Impl::ping()
{
    // Any library error counts as no answer, including one from the protocol search that a first
    // ping sets off, so callers can loop on the result without handlers.
    try
    {
        return currentProtocol()->basePing(*this);
    }
    catch (const Error&)
    {
        return false;
    }
}

bool BaseStation_Impl::pingWithin(uint64_t timeout)
{
    // Covers everything this thread sends to this base station during the ping, the protocol
    // search included. A command's own minimum can still make a wait longer, as runBaseCommand()
    // takes the larger of the two.
    ScopedBaseTimeout ownWait(this, timeout);
    return ping();
}

Timestamp BaseStation_Impl::enableBeacon(uint32_t utcSeconds)
{
    return currentProtocol()->baseEnableBeacon(*this, utcSeconds);
}

Timestamp BaseStation_Impl::enableBeacon()
{
    // The beacon starts on a whole second: wait until the millisecond within the second wraps.
    constexpr uint64_t nanosecondsPerMs = 1000000;
    constexpr uint64_t msPerSecond = 1000;
    // The clock is in nanoseconds: dividing by 1000000 gives milliseconds, and the remainder by
    // 1000 the position within the second.
    uint64_t now = Utils::getCurrentSystemTime();
    uint64_t previousMs = (now / nanosecondsPerMs) % msPerSecond;
    while (true)
    {
        Utils::threadSleep(1);
        now = Utils::getCurrentSystemTime();
        const uint64_t ms = (now / nanosecondsPerMs) % msPerSecond;
        // Tests for a fall and not for 0, because a sleep can overshoot: 999 followed by 2 still
        // ends the loop, while a repeated 999 does not. The wait is about a second at most.
        if (ms < previousMs)
            break;
        previousMs = ms;
    }
    // Taken from the same reading that showed the wrap, so it names the second that has just
    // begun.
    return enableBeacon(static_cast<uint32_t>(now / 1000000000ull));
}

// Switching off is the enable command with a special value in place of the time. A communication
// error is reworded because the enable command's own message would mislead here.
void BaseStation_Impl::disableBeacon()
{
    try
    {
        currentProtocol()->baseEnableBeacon(*this, BaseStation_SetBeacon::beaconOff);
    }
    catch (const Error_Communication&)
    {
        throw Error_Communication("The Disable Beacon command has failed");
    }
}

BeaconStatus BaseStation_Impl::beaconStatus()
{
    const std::shared_ptr<const WirelessProtocol> table = currentProtocol();
    // Both have to agree: the features answer for model and firmware, the table for whether the
    // command exists in the protocol in use. Testing the entry also keeps an empty one from being
    // called.
    if (!features()->supportsBeaconStatus() || !table->baseBeaconStatus)
        throw Error_NotSupported("The Beacon Status command is not supported by this BaseStation.");
    return table->baseBeaconStatus(*this);
}

void BaseStation_Impl::startRfSweepMode()
{
    const std::shared_ptr<const WirelessProtocol> table = currentProtocol();
    if (!features()->supportsRfSweepMode() || !table->baseStartRfSweep)
        throw Error_NotSupported("RF Sweep Mode is not supported by this BaseStation.");
    // The plain sweep is the same table command as the custom one, with all four settings 0.
    table->baseStartRfSweep(*this, 0, 0, 0, 0);
}

void BaseStation_Impl::startCustomRfSweepMode(uint32_t minFrequency, uint32_t maxFrequency, uint32_t interval,
                                              uint16_t options)
{
    const std::shared_ptr<const WirelessProtocol> table = currentProtocol();
    // Custom sweeps have a support answer of their own, so a base station may accept
    // startRfSweepMode() and still refuse this. The settings are then passed on as given, without
    // a range check here.
    if (!features()->supportsCustomRfSweepMode() || !table->baseStartRfSweep)
        throw Error_NotSupported("Custom RF Sweep Mode is not supported by this BaseStation.");
    table->baseStartRfSweep(*this, minFrequency, maxFrequency, interval, options);
}

void BaseStation_Impl::cyclePower(bool checkComm)
{
    const std::shared_ptr<const WirelessProtocol> table = currentProtocol();
    // An empty entry means that the protocol has no command for this, and the EEPROM route is
    // taken instead.
    if (table->baseCyclePower)
        table->baseCyclePower(*this);
    else
    {
        // Older firmware restarts when 1 is written to Cycle Power, usually before it can acknowledge:
        // send once, do not wait for the answer, and do not count its absence as a failure.
        std::lock_guard<std::recursive_mutex> lock(m_protocolMutex);
        // Declared after the lock and so undone before it is released: the retry count is shared,
        // and another thread must not get in while it is 0.
        ScopedRetries noRetries(*m_eeprom, 0);
        ScopedBaseTimeout noWait(this, 0);
        try
        {
            writeEeprom(BaseStationEepromMap::CYCLE_POWER, Value(cyclePowerWord));
        }
        catch (const Error_Communication&)
        {
        }
    }

    // Without the check the call returns right after sending, so the base station may still be
    // restarting when the caller's next command goes out.
    if (!checkComm)
        return;
    // Gives the restart a head start, so that the six pings are not used up while the base station
    // cannot answer. The first answer ends the wait; six failures throw.
    Utils::threadSleep(resetSettleMs);
    for (int attempt = 0; attempt < cyclePowerPings; ++attempt)
        if (ping())
            return;
    throw Error_Communication("Failed to communicate with the Base Station.");
}

// Unlike cyclePower(), the EEPROM route here keeps the normal time-out and retries, so a missing
// acknowledgement is an error. Success is not followed by a ping.
void BaseStation_Impl::resetRadio()
{
    const std::shared_ptr<const WirelessProtocol> table = currentProtocol();
    if (table->baseResetRadio)
        table->baseResetRadio(*this);
    else
        writeEeprom(BaseStationEepromMap::CYCLE_POWER, Value(resetRadioWord));
    // Applies to both routes, so the radio has time to come back before the caller's next command.
    Utils::threadSleep(resetSettleMs);
}

// ---- configuration ----------------------------------------------------------------------------------------

bool BaseStation_Impl::applyConfig(const BaseStationConfig& config)
{
    // Cleared first, so that changed() below reports the writes of this configuration and not
    // earlier ones.
    m_eeprom->clearChanged();
    config.apply(*features(), *m_eepromHelper);
    // Nothing was altered, so the base station is spared a needless reset. The result is then
    // false, as it also is when all resets fail; true means changed and reset.
    if (!m_eeprom->changed())
        return false;

    // Asked once before the loop, so the attempts do not depend on reading features from a base
    // station that may be restarting.
    const bool radioReset = features()->supportsResetRadio();
    // Only communication errors lead to another attempt; others leave at once. As cyclePower(true)
    // makes up to six pings, four attempts can mean 24. When all fail, the new values are already
    // in EEPROM.
    for (int attempt = 0; attempt < applyResetAttempts; ++attempt)
    {
        try
        {
            if (radioReset)
                resetRadio();
            else
                cyclePower(true);
            return true;
        }
        catch (const Error_Communication&)
        {
        }
    }
    return false;
}

Value BaseStation_Impl::readAnalogOption(const EepromLocation& location)
{
    // Its answer comes as an exception, so on a base station without analog pairing the read below
    // is not reached.
    m_eepromHelper->checkAnalogPairingSupported();
    return m_eepromHelper->read(location);
}

bool BaseStation_Impl::getAnalogPairingEnabled()
{
    // Only 1 counts as enabled; another stored value reads as false and raises no error.
    return readAnalogOption(BaseStationEepromMap::ANALOG_PAIRING_ENABLE).as_uint16() == 1;
}

uint16_t BaseStation_Impl::getAnalogTimeoutTime()
{
    return readAnalogOption(BaseStationEepromMap::ANALOG_TIMEOUT_TIME).as_uint16();
}

float BaseStation_Impl::getAnalogTimeoutVoltage()
{
    return readAnalogOption(BaseStationEepromMap::ANALOG_TIMEOUT_VOLTAGE).as_float();
}

bool BaseStation_Impl::getAnalogExceedanceEnabled()
{
    return readAnalogOption(BaseStationEepromMap::ANALOG_EXCEED_ENABLE).as_uint16() == 1;
}

// ---- nodes ---------------------------------------------------------------------------------------------------

PingResponse BaseStation_Impl::pingNode(const WirelessProtocol& protocol, uint32_t nodeAddress)
{
    return protocol.nodePing(*this, nodeAddress);
}

bool BaseStation_Impl::sleepNode(const WirelessProtocol& protocol, uint32_t nodeAddress)
{
    // A sleeping node stops listening: make sure it is there to hear the command.
    if (!pingNode(protocol, nodeAddress).success())
        return false;
    // Failure leaves the recorded state alone. With the legacy form this is true as soon as the
    // bytes are written, so the ping above is then the only evidence that the node was listening.
    if (!protocol.nodeSleep(*this, nodeAddress))
        return false;
    // Must follow the command: on success runNodeCommand() has just marked the node idle, and this
    // replaces it.
    NodeCommTimes::updateDeviceState(nodeAddress, DeviceState::sleep);
    return true;
}

bool BaseStation_Impl::readNodeEeprom(const WirelessProtocol& protocol, uint32_t nodeAddress, uint16_t location,
                                      uint16_t& value)
{
    return protocol.nodeReadEeprom(*this, nodeAddress, location, value);
}

bool BaseStation_Impl::writeNodeEeprom(const WirelessProtocol& protocol, uint32_t nodeAddress, uint16_t location,
                                       uint16_t value)
{
    return protocol.nodeWriteEeprom(*this, nodeAddress, location, value);
}

bool BaseStation_Impl::downloadNodePage(const WirelessProtocol& protocol, uint32_t nodeAddress, uint16_t page,
                                        ByteStream& data)
{
    return protocol.nodePageDownload(*this, nodeAddress, page, data);
}

// The caller's table must have this entry: it is called without the test that
// testNodeCommProtocol() makes.
bool BaseStation_Impl::readNodeEepromBatch(const WirelessProtocol& protocol, uint32_t nodeAddress,
                                           uint16_t startLocation, std::map<uint16_t, uint16_t>& words)
{
    return protocol.nodeBatchEepromRead(*this, nodeAddress, startLocation, words);
}

bool BaseStation_Impl::testNodeCommProtocol(uint32_t nodeAddress, WirelessTypes::CommProtocol protocol)
{
    // The base station's own support is tested before the table, so an unsupported protocol is
    // reported as such even when the test command is missing too.
    if (!features()->supportsCommProtocol(protocol))
        throw Error_NotSupported("The Communication Protocol is not supported by this BaseStation.");
    const std::shared_ptr<const WirelessProtocol> table = currentProtocol();
    if (!table->nodeTestCommProtocol)
        throw Error_NotSupported("The Test Communication Protocol function is not supported by this BaseStation.");
    return table->nodeTestCommProtocol(*this, nodeAddress, protocol);
}

// ---- running commands ------------------------------------------------------------------------------------

uint64_t BaseStation_Impl::forwardedMargin() const
{
    const Connection::Type type = m_connection.type();
    return type == Connection::tcp || type == Connection::webSocket ? networkForwardMargin : localForwardMargin;
}

// Runs a command whose pattern the caller built. The given time-out is used as it is, without the
// shared ones or a thread's override, and no node contact is recorded because no address is known
// here.
bool BaseStation_Impl::doCommand(WirelessResponsePattern& response, const ByteStream& command, uint64_t timeout)
{
    // Recorded before sending, so that in the raw packet list the command stands ahead of its
    // reply.
    m_rawBytePacketCollector.addRawBytePacket(RawBytePacket{COMMAND_PACKET, FROM_SEND, command});
    response.setResponseCollector(m_responseCollector);
    response.activate(); // built with this collector already: registers it now, before the bytes leave
    m_connection.write(command);
    response.wait(timeout);
    // The same second step as in runNodeCommand(): once the base station has acknowledged, the
    // node gets its remaining time plus the link's margin.
    if (response.baseReceived() && !response.fullyMatched())
        response.wait(forwardedMargin() + response.timeUntilCompletion());
    return response.success();
}

// The pattern must be active before the call. One wait is enough, because the base station answers
// for itself and nothing is forwarded.
bool BaseStation_Impl::runBaseCommand(const ByteStream& command, WirelessResponsePattern& response,
                                      uint64_t minimumTimeout)
{
    // The override counts only if this thread set it for this object. With an override of 0 and a
    // minimum of 0 the wait is 0, which is how cyclePower() sends without waiting.
    const uint64_t baseTimeout =
        t_baseTimeoutOverride.owner == this ? t_baseTimeoutOverride.timeout : m_baseCommandsTimeout.load();
    m_connection.write(command);
    response.wait(std::max(baseTimeout, minimumTimeout));
    return response.success();
}

// Keeps the two time-outs in step: 100 gives 100 for the base station and 200 for nodes.
void BaseStation_Impl::timeout(uint64_t milliseconds)
{
    m_baseCommandsTimeout = milliseconds;
    m_nodeCommandsTimeout = nodeTimeoutFor(milliseconds);
}

// ---- received data ---------------------------------------------------------------------------------------

std::vector<DataSweep> BaseStation_Impl::getData(uint32_t, uint32_t)
{
    // A broken connection is reported ahead of any data still queued, so a caller polling in a
    // loop notices it. Both parameters are unnamed and have no effect here.
    m_connection.throwIfError();
    std::vector<DataSweep> sweeps;
    m_packetCollector.getDataSweeps(sweeps);
    return sweeps;
}

std::vector<NodeDiscovery> BaseStation_Impl::getNodeDiscoveries()
{
    m_connection.throwIfError();
    return m_packetCollector.getNodeDiscoveries();
}

std::vector<RawBytePacket> BaseStation_Impl::getRawBytePackets(uint32_t timeout, uint32_t maxPackets)
{
    m_connection.throwIfError();
    std::vector<RawBytePacket> packets;
    m_rawBytePacketCollector.getRawBytePackets(packets, timeout, maxPackets);
    return packets;
}

Timestamp BaseStation_Impl::lastCommunicationTime() const
{
    // Read once, because parse() may update it on another thread: the value tested is then the one
    // returned. 0 means that no byte has arrived yet.
    const uint64_t time = m_lastCommunicationTime;
    if (time == 0)
        throw Error_NoData("The BaseStation has not yet been communicated with.");
    return Timestamp(time, Timestamp::EPOCH_UNIX);
}

} // namespace vexa
