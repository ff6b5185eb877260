/*
 * Forwards the calls made on a base-station handle to the implementation object behind it.
 * Settings, caches and time-outs are kept there and not in the handle, so a change made through
 * one copy holds for all its copies. The little logic added here makes the device name, passes the
 * handle along when a node is set to idle, and picks the address that reaches every node. Nothing
 * is caught on the way, so an exception from the implementation reaches the caller.
 */
#include "vexa/wireless/BaseStation.h"

#include "vexa/core/Utils.h"
#include "vexa/wireless/BaseStation_Impl.h"

#include <utility>

namespace vexa
{

// Each call makes a new implementation, so two handles built from the same connection compare
// unequal. Copy a handle to share its state.
BaseStation::BaseStation(const Connection& connection) : m_impl(std::make_shared<BaseStation_Impl>(connection)) {}

// The pointer must not be null: the methods dereference it without a check.
BaseStation::BaseStation(std::shared_ptr<BaseStation_Impl> impl) : m_impl(std::move(impl)) {}

std::string BaseStation::deviceName(const std::string& serial)
{
    // Sanitizing changes its argument in place, so it works on a copy of the caller's serial. A
    // serial "12 34" gives "base-12-34".
    std::string name = serial;
    Utils::sanitizeName(name);
    return "base-" + name;
}

std::string BaseStation::deviceName()
{
    // Goes through the static overload, so a name made from a known serial equals the one the
    // handle reports.
    return deviceName(serial());
}

std::string BaseStation::serial()
{
    return m_impl->serial();
}

WirelessTypes::Frequency BaseStation::frequency()
{
    return m_impl->frequency();
}

void BaseStation::changeFrequency(WirelessTypes::Frequency frequency)
{
    m_impl->changeFrequency(frequency);
}

void BaseStation::timeout(uint64_t milliseconds)
{
    m_impl->timeout(milliseconds);
}

uint64_t BaseStation::baseCommandsTimeout() const
{
    return m_impl->baseCommandsTimeout();
}

uint64_t BaseStation::nodeCommandsTimeout() const
{
    return m_impl->nodeCommandsTimeout();
}

bool BaseStation::doCommand(WirelessResponsePattern& response, const ByteStream& command, uint64_t timeout)
{
    return m_impl->doCommand(response, command, timeout);
}

std::vector<DataSweep> BaseStation::getData(uint32_t timeout, uint32_t maxSweeps)
{
    return m_impl->getData(timeout, maxSweeps);
}

std::vector<NodeDiscovery> BaseStation::getNodeDiscoveries()
{
    return m_impl->getNodeDiscoveries();
}

std::vector<RawBytePacket> BaseStation::getRawBytePackets(uint32_t timeout, uint32_t maxPackets)
{
    return m_impl->getRawBytePackets(timeout, maxPackets);
}

Timestamp BaseStation::lastCommunicationTime() const
{
    return m_impl->lastCommunicationTime();
}

DroppedPackets BaseStation::droppedPackets() const
{
    return m_impl->droppedPackets();
}

uint16_t BaseStation::readEeprom(uint16_t location)
{
    return m_impl->readEeprom(location);
}

void BaseStation::writeEeprom(uint16_t location, uint16_t value)
{
    m_impl->writeEeprom(location, value);
}

Value BaseStation::readEeprom(const EepromLocation& location)
{
    return m_impl->readEeprom(location);
}

void BaseStation::writeEeprom(const EepromLocation& location, const Value& value)
{
    m_impl->writeEeprom(location, value);
}

void BaseStation::useEepromCache(bool useCache)
{
    m_impl->useEepromCache(useCache);
}

void BaseStation::readWriteRetries(uint8_t retries)
{
    m_impl->readWriteRetries(retries);
}

void BaseStation::clearCaches()
{
    m_impl->clearCaches();
}

bool BaseStation::ping()
{
    return m_impl->ping();
}

bool BaseStation::ping(uint64_t timeout)
{
    // Uses a separate call instead of setting timeout() and putting it back, which would change
    // the waits of other copies in the meantime.
    return m_impl->pingWithin(timeout);
}

Timestamp BaseStation::enableBeacon()
{
    return m_impl->enableBeacon();
}

Timestamp BaseStation::enableBeacon(uint32_t utcSeconds)
{
    return m_impl->enableBeacon(utcSeconds);
}

void BaseStation::disableBeacon()
{
    m_impl->disableBeacon();
}

BeaconStatus BaseStation::beaconStatus()
{
    return m_impl->beaconStatus();
}

void BaseStation::startRfSweepMode()
{
    m_impl->startRfSweepMode();
}

void BaseStation::startCustomRfSweepMode(uint32_t minFrequency, uint32_t maxFrequency, uint32_t interval,
                                         uint16_t options)
{
    m_impl->startCustomRfSweepMode(minFrequency, maxFrequency, interval, options);
}

void BaseStation::cyclePower(bool checkComm)
{
    m_impl->cyclePower(checkComm);
}

void BaseStation::resetRadio()
{
    m_impl->resetRadio();
}

std::shared_ptr<const BaseStationFeatures> BaseStation::features()
{
    return m_impl->features();
}

WirelessTypes::CommProtocol BaseStation::communicationProtocol()
{
    return m_impl->communicationProtocol();
}

bool BaseStation::applyConfig(const BaseStationConfig& config)
{
    return m_impl->applyConfig(config);
}

bool BaseStation::getAnalogPairingEnabled()
{
    return m_impl->getAnalogPairingEnabled();
}

uint16_t BaseStation::getAnalogTimeoutTime()
{
    return m_impl->getAnalogTimeoutTime();
}

float BaseStation::getAnalogTimeoutVoltage()
{
    return m_impl->getAnalogTimeoutVoltage();
}

bool BaseStation::getAnalogExceedanceEnabled()
{
    return m_impl->getAnalogExceedanceEnabled();
}

bool BaseStation::testNodeCommProtocol(uint32_t nodeAddress, WirelessTypes::CommProtocol protocol)
{
    return m_impl->testNodeCommProtocol(nodeAddress, protocol);
}

SetToIdleStatus BaseStation::setNodeToIdle(uint32_t nodeAddress)
{
    // The handle goes along with the address. Whoever keeps a copy of it shares ownership of the
    // implementation, which then outlives the caller's own handle.
    return m_impl->setNodeToIdle(nodeAddress, *this);
}

SetToIdleStatus BaseStation::broadcastSetToIdle()
{
    // The protocol is asked for on each call because the two broadcast addresses differ in width:
    // 0xFFFF does not stand for every node on zyntPlus. An exception from this query means that no
    // set to idle is started.
    const uint32_t everyNode = communicationProtocol() == WirelessTypes::commProtocol_zyntPlus ? 0xFFFFFFFF : 0xFFFF;
    return setNodeToIdle(everyNode);
}

} // namespace vexa
