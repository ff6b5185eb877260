// The implementation behind every vexa::BaseStation handle: the base station's side of its connection
// (parser, response, packet and raw-byte collectors), its cached EEPROM with the typed settings, its
// features, and the protocol tables of its two radio protocols that decide which command forms it gets.
//
// Life cycle of the caches (all empty after construction; nothing is sent then):
//   protocols   determined by the first command that needs a table (determineProtocols), kept until
//               clearCaches; a determination that cannot talk to the base station keeps nothing, so the
//               next command tries again
//   features    made by features() on first use, dropped by clearCaches; handed out shared, so a caller
//               keeps using its copy while the cache is rebuilt
//   EEPROM      words cached as they are read and written, emptied by clearCaches
//   frequency   read by frequency(), set by changeFrequency, kept by clearCaches
//
// Threads: commands run on their callers' threads, the parse callback on the connection's. Lock order:
// the recursive protocol mutex first (it guards the tables, the communication-protocol cache and the
// features, and is held over every EEPROM device access), then a device-information value's lock, then
// the EEPROM's mutex, then the response collector's. Node operations take none of these beyond the
// response collector's; a node's EEPROM calls them holding its own mutex, so a node's locks (node, then
// its EEPROM) all come before the base station's. Time-outs, frequency and the last communication time
// are atomic.
#pragma once

#include "vexa/core/Connection.h"
#include "vexa/core/ResponseCollector.h"
#include "vexa/core/Timestamp.h"
#include "vexa/core/Value.h"
#include "vexa/core/Version.h"
#include "vexa/inertial/RawBytePacketCollector.h"
#include "vexa/wireless/BeaconStatus.h"
#include "vexa/wireless/DataSweep.h"
#include "vexa/wireless/EepromLocation.h"
#include "vexa/wireless/NodeDiscovery.h"
#include "vexa/wireless/PingResponse.h"
#include "vexa/wireless/WirelessPacket.h"
#include "vexa/wireless/WirelessPacketCollector.h"
#include "vexa/wireless/WirelessParser.h"
#include "vexa/wireless/WirelessProtocol.h"
#include "vexa/wireless/WirelessTypes.h"
#include "vexa/wireless/commands/DatalogCommands.h"
#include "vexa/wireless/commands/SetToIdle.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vexa
{

class AutoBalanceResult;
class AutoCalCmdDetails;
class AutoCalResult;
class BaseStation;
class BaseStationConfig;
class BaseStationEeprom;
class BaseStationEepromHelper;
class BaseStationFeatures;
class WirelessResponsePattern;

class BaseStation_Impl
{
public:
    explicit BaseStation_Impl(Connection connection);
    virtual ~BaseStation_Impl();

    BaseStation_Impl(const BaseStation_Impl&) = delete;
    BaseStation_Impl& operator=(const BaseStation_Impl&) = delete;

    virtual std::shared_ptr<const BaseStationFeatures> features();
    // The table of zynt (0) or zyntPlus (1), determining both first when needed; any other value:
    // vexa::Error "Invalid CommProtocol (n)".
    virtual WirelessProtocol protocol(WirelessTypes::CommProtocol commProtocol);
    // One EEPROM read or write command in the form of the current table (no cache, no retries).
    virtual bool read(uint16_t location, uint16_t& value);
    virtual bool write(uint16_t location, uint16_t value);
    // Read from EEPROM and cached.
    virtual WirelessTypes::CommProtocol communicationProtocol();
    // False when the base station does not answer; never throws a vexa::Error.
    virtual bool ping();
    // One ping that waits `timeout` ms for its answer, whatever the shared time-out is.
    bool pingWithin(uint64_t timeout);
    // Typed access by record; failures name the record ("Failed to read the Frequency (EEPROM 90) from
    // the BaseStation").
    virtual Value readEeprom(const EepromLocation& location);
    virtual uint16_t readEeprom(uint16_t location);
    virtual void writeEeprom(const EepromLocation& location, const Value& value);
    virtual void writeEeprom(uint16_t location, uint16_t value);
    // Starts the beacon at the given UTC second; returns the start the base station confirmed.
    virtual Timestamp enableBeacon(uint32_t utcSeconds);
    // Starts the beacon at the next whole UTC second.
    virtual Timestamp enableBeacon();
    virtual void disableBeacon();
    virtual BeaconStatus beaconStatus();
    // Frequencies in kHz.
    virtual void startCustomRfSweepMode(uint32_t minFrequency, uint32_t maxFrequency, uint32_t interval,
                                        uint16_t options);
    virtual void startRfSweepMode();
    // With checkComm: afterwards pings until the base station answers, else vexa::Error_Communication.
    virtual void cyclePower(bool checkComm = true);
    virtual void resetRadio();

    // Node operations, in the command forms of the node's own table (`protocol`, normally the node's table
    // for the base station's current radio protocol). An operation the table lacks throws
    // std::bad_function_call: callers check the slot first.
    // Success false and both strengths 999 when the node does not answer.
    virtual PingResponse pingNode(const WirelessProtocol& protocol, uint32_t nodeAddress);
    // Pings first; false when the node does not answer. A node put to sleep is recorded as asleep.
    virtual bool sleepNode(const WirelessProtocol& protocol, uint32_t nodeAddress);
    virtual bool readNodeEeprom(const WirelessProtocol& protocol, uint32_t nodeAddress, uint16_t location,
                                uint16_t& value);
    virtual bool writeNodeEeprom(const WirelessProtocol& protocol, uint32_t nodeAddress, uint16_t location,
                                 uint16_t value);
    // One 264-byte page of the node's memory (pages 0 and 1 are its EEPROM image).
    virtual bool downloadNodePage(const WirelessProtocol& protocol, uint32_t nodeAddress, uint16_t page,
                                  ByteStream& data);
    // The (location, value) pairs the node sends from `startLocation` on; `words` is emptied first.
    virtual bool readNodeEepromBatch(const WirelessProtocol& protocol, uint32_t nodeAddress, uint16_t startLocation,
                                     std::map<uint16_t, uint16_t>& words);

    // The calibration and query operations, through the table's slots (empty slot: std::bad_function_call).
    // False when the node does not answer or refuses.
    virtual bool autoBalanceNode(const WirelessProtocol& protocol, uint32_t nodeAddress, uint8_t channel,
                                 float targetPercent, AutoBalanceResult& result);
    virtual bool autoCalNimbo(const WirelessProtocol& protocol, uint32_t nodeAddress, AutoCalResult& result);
    virtual bool autoCalNimbo201(const WirelessProtocol& protocol, uint32_t nodeAddress, AutoCalResult& result);
    virtual bool autoShuntCal(const WirelessProtocol& protocol, uint32_t nodeAddress, const AutoCalCmdDetails& details,
                              AutoCalResult& result);
    virtual bool pollNode(const WirelessProtocol& protocol, uint32_t nodeAddress, const ChannelMask& channels,
                          std::map<WirelessChannel::ChannelId, float>& values);
    virtual bool getNodeDiagnosticInfo(const WirelessProtocol& protocol, uint32_t nodeAddress,
                                       std::vector<WirelessDataPoint>& points);
    // One reading of a channel with the raw command every node firmware knows.
    virtual bool readNodeSingleSensor(uint32_t nodeAddress, uint8_t channel, uint16_t& value);

    // Sampling, idle and datalogging (empty slot: std::bad_function_call). Set to idle goes in the base
    // station's own current form; the broadcast address reaches every node.
    virtual SetToIdleStatus setNodeToIdle(uint32_t nodeAddress, const BaseStation& baseStation);
    virtual bool eraseNode(const WirelessProtocol& protocol, uint32_t nodeAddress);
    virtual bool startNodeSyncSampling(const WirelessProtocol& protocol, uint32_t nodeAddress);
    virtual bool startNodeNonSyncSampling(const WirelessProtocol& protocol, uint32_t nodeAddress);
    virtual bool getNodeDatalogSessionInfo(const WirelessProtocol& protocol, uint32_t nodeAddress,
                                           DatalogSessionInfoResult& result);
    // Appends what the node sent from the flash address to `data`; `byteCount` says how much.
    virtual bool getNodeLoggedData(const WirelessProtocol& protocol, uint32_t nodeAddress, uint32_t flashAddress,
                                   ByteStream& data, uint16_t& byteCount);
    virtual bool armNodeForDatalogging(uint32_t nodeAddress, const std::string& message);
    // Sent without waiting: nothing answers it.
    virtual void triggerNodeDatalogging(uint32_t nodeAddress);
    // Starts the raw stream of one channel: the pattern gets each record until the node ends the stream
    // or the caller drops it; the caller keeps the returned pattern alive while it wants data.
    std::shared_ptr<WirelessResponsePattern> startNodeStreaming(uint32_t nodeAddress, const Version& nodeFirmware,
                                                                std::function<void(const std::vector<uint16_t>&)> data);

    // Sends the bytes and waits for the pattern (longer when the base station has passed a node command
    // on); true when the reply succeeded. The bytes are also kept as a sent raw-byte packet.
    bool doCommand(WirelessResponsePattern& response, const ByteStream& command, uint64_t timeout);
    // Writes a command to the base station itself and waits at least the base-station time-out.
    bool runBaseCommand(const ByteStream& command, WirelessResponsePattern& response, uint64_t minimumTimeout);
    // Writes a command for a node and waits at least the node time-out, then, when the base station has
    // announced that it passed the command on, for the time it announced plus a margin. A success records
    // the node as heard from now and idle.
    bool runNodeCommand(uint32_t nodeAddress, const ByteStream& command, WirelessResponsePattern& response,
                        uint64_t minimumTimeout);

    // Whether the node can talk in the radio protocol; vexa::Error_NotSupported when the base station
    // cannot ("The Communication Protocol is not supported by this BaseStation.") or cannot ask.
    bool testNodeCommProtocol(uint32_t nodeAddress, WirelessTypes::CommProtocol protocol);

    // Writes the configuration's set options (verified first: vexa::Error_InvalidConfig), then, when a word
    // changed, resets the radio (cycles the power before firmware 4.0.0), up to 4 attempts. False when
    // nothing changed or no reset succeeded.
    bool applyConfig(const BaseStationConfig& config);

    // The stored analog output options; vexa::Error_NotSupported "Analog Pairing is not supported by this
    // BaseStation." on a model without analog ports.
    bool getAnalogPairingEnabled();
    uint16_t getAnalogTimeoutTime();
    float getAnalogTimeoutVoltage();
    bool getAnalogExceedanceEnabled();

    // Radio channel 11..26; read once, then cached.
    WirelessTypes::Frequency frequency();
    // Clamped to 11..26, written, then the radio is reset.
    void changeFrequency(WirelessTypes::Frequency frequency);
    void clearCaches();
    std::string serial();

    // Sweeps received so far; waits at most 10 ms when there are none. The arguments are accepted for
    // callers that pass them and change nothing.
    std::vector<DataSweep> getData(uint32_t timeout = 0, uint32_t maxSweeps = 0);
    std::vector<NodeDiscovery> getNodeDiscoveries();
    std::vector<RawBytePacket> getRawBytePackets(uint32_t timeout = 0, uint32_t maxPackets = 0);
    // When bytes last arrived; vexa::Error_NoData before the first byte.
    Timestamp lastCommunicationTime() const;
    DroppedPackets droppedPackets() const { return m_packetCollector.droppedPackets(); }

    // Base-station commands wait t ms at least, node commands t + t/2 + 50.
    void timeout(uint64_t milliseconds);
    uint64_t baseCommandsTimeout() const { return m_baseCommandsTimeout; }
    uint64_t nodeCommandsTimeout() const { return m_nodeCommandsTimeout; }
    void useEepromCache(bool useCache);
    void readWriteRetries(uint8_t retries);

    Connection& connection() { return m_connection; }
    std::weak_ptr<ResponseCollector> responseCollector() const { return m_responseCollector; }
    BaseStationEeprom& eeprom() { return *m_eeprom; }
    BaseStationEepromHelper& eepromHelper() { return *m_eepromHelper; }
    // Outermost lock of the base station (see the file comment).
    std::recursive_mutex& protocolMutex() { return m_protocolMutex; }

    // Executors: the protocol tables bind these into their slots.
    bool execBaseStationPing();
    bool execBaseStationPing_v2(WirelessPacket::AsppVersion version);
    void execBaseStationCyclePower_v2();
    void execBaseStationResetRadio_v2();
    bool execBaseStationReadEeprom(uint16_t location, uint16_t& value);
    bool execBaseStationReadEeprom_v2(WirelessPacket::AsppVersion version, uint16_t location, uint16_t& value);
    bool execBaseStationWriteEeprom(uint16_t location, uint16_t value);
    bool execBaseStationWriteEeprom_v2(WirelessPacket::AsppVersion version, uint16_t location, uint16_t value);
    Timestamp execBaseStationSetBeacon(uint32_t utcSeconds);
    Timestamp execBaseStationSetBeacon_v2(WirelessPacket::AsppVersion version, uint32_t utcSeconds);
    BeaconStatus execBaseStationBeaconStatus(WirelessPacket::AsppVersion version);
    void execBaseStationRfSweepStart(WirelessPacket::AsppVersion version, uint32_t beginFreq, uint32_t endFreq,
                                     uint32_t interval, uint16_t options);

    PingResponse execLongPing(WirelessPacket::AsppVersion version, uint32_t nodeAddress);
    void execNodeCyclePower_v2(uint32_t nodeAddress);
    void execNodeResetRadio_v2(uint32_t nodeAddress);
    // Sent without waiting: nothing answers the legacy sleep.
    bool execSleep(uint32_t nodeAddress);
    bool execSleep_v2(WirelessPacket::AsppVersion version, uint32_t nodeAddress);
    bool execReadEeprom(uint32_t nodeAddress, uint16_t location, uint16_t& value);
    bool execReadEeprom_v2(WirelessPacket::AsppVersion version, uint32_t nodeAddress, uint16_t location,
                           uint16_t& value);
    bool execWriteEeprom(uint32_t nodeAddress, uint16_t location, uint16_t value);
    bool execWriteEeprom_v2(WirelessPacket::AsppVersion version, uint32_t nodeAddress, uint16_t location,
                            uint16_t value);
    bool execBatchEepromRead(uint32_t nodeAddress, uint16_t startLocation, std::map<uint16_t, uint16_t>& words);
    bool execTestNodeCommProtocol(WirelessPacket::AsppVersion version, uint32_t nodeAddress,
                                  WirelessTypes::CommProtocol protocol);
    bool execPageDownload(uint32_t nodeAddress, uint16_t page, ByteStream& data);
    // Sent without waiting: the node does not report the outcome (error flag legacyNone).
    bool execAutoBalance(uint32_t nodeAddress, uint8_t channel, float targetPercent, AutoBalanceResult& result);
    bool execAutoBalance_v2(WirelessPacket::AsppVersion version, uint32_t nodeAddress, uint8_t channel,
                            float targetPercent, AutoBalanceResult& result);
    bool execAutoCalNimbo(WirelessPacket::AsppVersion version, uint32_t nodeAddress, AutoCalResult& result);
    bool execAutoCalNimbo201(WirelessPacket::AsppVersion version, uint32_t nodeAddress, AutoCalResult& result);
    bool execAutoShuntCal(WirelessPacket::AsppVersion version, uint32_t nodeAddress, const AutoCalCmdDetails& details,
                          AutoCalResult& result);
    bool execGetDiagnosticInfo(WirelessPacket::AsppVersion version, uint32_t nodeAddress,
                               std::vector<WirelessDataPoint>& points);
    bool execPoll(WirelessPacket::AsppVersion version, uint32_t nodeAddress, const ChannelMask& channels,
                  std::map<WirelessChannel::ChannelId, float>& values);
    bool execErase(uint32_t nodeAddress);
    bool execErase_v2(WirelessPacket::AsppVersion version, uint32_t nodeAddress);
    bool execStartSyncSampling(WirelessPacket::AsppVersion version, uint32_t nodeAddress);
    // Written three times, 50 ms apart, without waiting: nothing answers the legacy start.
    bool execStartNonSyncSampling(uint32_t nodeAddress);
    bool execStartNonSyncSampling_v2(WirelessPacket::AsppVersion version, uint32_t nodeAddress);
    bool execGetDatalogSessionInfo(WirelessPacket::AsppVersion version, uint32_t nodeAddress,
                                   DatalogSessionInfoResult& result);
    bool execGetLoggedData(WirelessPacket::AsppVersion version, uint32_t nodeAddress, uint32_t flashAddress,
                           ByteStream& data, uint16_t& byteCount);
    // vexa::Error_Communication "Failed to communicate with the Base Station." when five pings go
    // unanswered (nothing is sent then).
    SetToIdleStatus execSetToIdle(uint32_t nodeAddress, const BaseStation& baseStation);
    // Also vexa::Error_Communication "Failed to start the Set to Idle process." when the base station does
    // not take the command.
    SetToIdleStatus execSetToIdle_v2(WirelessPacket::AsppVersion version, uint32_t nodeAddress,
                                     const BaseStation& baseStation);

private:
    // Runs on the connection's thread with the receive buffer.
    void parse(DataBuffer& data);
    // Under the protocol mutex: the table of the cached communication protocol, determined when missing.
    std::shared_ptr<const WirelessProtocol> currentProtocol();
    void determineProtocols();
    // After an EEPROM command failed with a code: the code's vexa::Error_NotSupported, if it has one.
    static void throwEepromError(uint8_t code, uint16_t location);
    // Extra wait for a node command the base station has passed on.
    uint64_t forwardedMargin() const;
    // A long-running node command: waits for the first reply, then for as long as the node said it needs.
    template <typename Pattern>
    void waitLongRunning(uint32_t nodeAddress, const ByteStream& command, Pattern& response);
    // Reads an analog option after checking that the model has analog ports.
    Value readAnalogOption(const EepromLocation& location);

    Connection m_connection;
    WirelessPacketCollector m_packetCollector;
    std::shared_ptr<ResponseCollector> m_responseCollector;
    RawBytePacketCollector m_rawBytePacketCollector;
    std::unique_ptr<WirelessParser> m_parser;

    std::atomic<uint64_t> m_baseCommandsTimeout;
    std::atomic<uint64_t> m_nodeCommandsTimeout;
    std::atomic<uint32_t> m_frequency{0};
    std::atomic<uint64_t> m_lastCommunicationTime{0}; // ns since 1970, 0: never

    std::unique_ptr<BaseStationEeprom> m_eeprom;
    std::unique_ptr<BaseStationEepromHelper> m_eepromHelper;

    std::recursive_mutex m_protocolMutex;
    std::optional<WirelessTypes::CommProtocol> m_commProtocol;
    std::shared_ptr<const WirelessProtocol> m_protocolZynt;
    std::shared_ptr<const WirelessProtocol> m_protocolZyntPlus;
    std::shared_ptr<const BaseStationFeatures> m_features;
};

} // namespace vexa
