// The device library's handle on one base station: the radio gateway through which the program talks to
// wireless nodes. Copies share one implementation (BaseStation_Impl), which lives as long as any handle.
// Building one over an open connection sends nothing; the first command finds out which command forms
// the base station understands.
#pragma once

#include "vexa/core/Connection.h"
#include "vexa/core/Timestamp.h"
#include "vexa/core/Value.h"
#include "vexa/wireless/BeaconStatus.h"
#include "vexa/wireless/DataSweep.h"
#include "vexa/wireless/DroppedPackets.h"
#include "vexa/wireless/EepromLocation.h"
#include "vexa/wireless/NodeDiscovery.h"
#include "vexa/wireless/WirelessTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexa
{

class SetToIdleStatus;

class BaseStation_Impl;
class BaseStationConfig;
class BaseStationFeatures;
class WirelessResponsePattern;
struct RawBytePacket;

class BaseStation
{
public:
    explicit BaseStation(const Connection& connection);
    // For implementations made elsewhere (a test's stand-in).
    explicit BaseStation(std::shared_ptr<BaseStation_Impl> impl);
    virtual ~BaseStation() = default;

    BaseStation(const BaseStation&) = default;
    BaseStation& operator=(const BaseStation&) = default;

    // "base-" and the serial with every character other than a letter, digit, '-', '.' or '_' as '-'.
    static std::string deviceName(const std::string& serial);
    std::string deviceName();
    std::string serial();

    // Radio channel, read once and cached.
    WirelessTypes::Frequency frequency();
    // Clamped to 11..26, written to the base station, whose radio is then reset.
    void changeFrequency(WirelessTypes::Frequency frequency);
    // Base-station commands wait t ms at least, node commands t + t/2 + 50.
    void timeout(uint64_t milliseconds);
    uint64_t baseCommandsTimeout() const;
    uint64_t nodeCommandsTimeout() const;

    bool doCommand(WirelessResponsePattern& response, const ByteStream& command, uint64_t timeout);
    std::vector<DataSweep> getData(uint32_t timeout = 0, uint32_t maxSweeps = 0);
    std::vector<NodeDiscovery> getNodeDiscoveries();
    std::vector<RawBytePacket> getRawBytePackets(uint32_t timeout = 0, uint32_t maxPackets = 0);
    Timestamp lastCommunicationTime() const;
    // Received packets thrown away since the connection opened, by reason.
    DroppedPackets droppedPackets() const;

    uint16_t readEeprom(uint16_t location);
    void writeEeprom(uint16_t location, uint16_t value);
    Value readEeprom(const EepromLocation& location);
    void writeEeprom(const EepromLocation& location, const Value& value);
    void useEepromCache(bool useCache);
    void readWriteRetries(uint8_t retries);
    void clearCaches();

    bool ping();
    // Waits `timeout` ms for this one answer; other commands keep the shared time-out.
    bool ping(uint64_t timeout);
    Timestamp enableBeacon();
    Timestamp enableBeacon(uint32_t utcSeconds);
    void disableBeacon();
    BeaconStatus beaconStatus();
    void startRfSweepMode();
    // Frequencies in kHz.
    void startCustomRfSweepMode(uint32_t minFrequency, uint32_t maxFrequency, uint32_t interval, uint16_t options);
    void cyclePower(bool checkComm = true);
    void resetRadio();

    std::shared_ptr<const BaseStationFeatures> features();
    WirelessTypes::CommProtocol communicationProtocol();

    // Verifies and writes the configuration, then makes it take effect; false when nothing changed.
    bool applyConfig(const BaseStationConfig& config);
    // The stored analog output options (models with analog ports only).
    bool getAnalogPairingEnabled();
    uint16_t getAnalogTimeoutTime();
    float getAnalogTimeoutVoltage();
    bool getAnalogExceedanceEnabled();
    // Whether the node can talk in the radio protocol.
    bool testNodeCommProtocol(uint32_t nodeAddress, WirelessTypes::CommProtocol protocol);

    // A set to idle that runs on until the node answers or the caller cancels it through the status.
    SetToIdleStatus setNodeToIdle(uint32_t nodeAddress);
    // Every node: address 0xFFFFFFFF on zyntPlus, 0xFFFF otherwise.
    SetToIdleStatus broadcastSetToIdle();

    BaseStation_Impl& impl() { return *m_impl; }
    bool operator==(const BaseStation& other) const { return m_impl == other.m_impl; }

private:
    std::shared_ptr<BaseStation_Impl> m_impl;
};

} // namespace vexa
