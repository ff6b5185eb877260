// The device library's side of one GYX device link: it owns the packet parser and its three
// collectors, runs every command exchange (record, register the reply, write, wait, check) and keeps
// the node's state. Shared by the facades (GyxNode.h); lives until the last facade copy is gone.
//
// Threads: commands run on the callers' threads; parseData and the data collector's callback run on
// the connection's data thread. The collectors and every reply pattern have their own locks; the
// plain state (timeout, device state, last communication time) is atomic.
//
// Life cycle:
//   constructed   GyxNode_Impl(): collectors, response collector, parser, then the parse callback is
//                 registered last (a connection that already has one throws "The Connection is already in use.")
//   serving       doCommand / doCommandForData on any thread; parseData on the data thread
//   destroyed     ~GyxNode_Impl(): the parse callback is unregistered first, so no callback runs into
//                 a dying node; then the parser, the collectors and the connection handle go
#pragma once

#include "vexa/core/Connection.h"
#include "vexa/core/DataBuffer.h"
#include "vexa/core/DeviceState.h"
#include "vexa/core/GenericGyxCommand.h"
#include "vexa/core/GyxCmdResponse.h"
#include "vexa/core/ResponseCollector.h"
#include "vexa/core/Timestamp.h"
#include "vexa/inertial/GyxCommand.h"
#include "vexa/inertial/GyxDataPacket.h"
#include "vexa/inertial/GyxPacketCollector.h"
#include "vexa/inertial/GyxParser.h"
#include "vexa/inertial/GyxSettingsValues.h"
#include "vexa/inertial/InertialTypes.h"
#include "vexa/inertial/RawBytePacketCollector.h"
#include "vexa/wireless/SampleRate.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vexa
{

class GyxNode_Impl
{
public:
    static constexpr uint64_t defaultTimeoutMs = 250;

    explicit GyxNode_Impl(const Connection& connection);
    ~GyxNode_Impl();

    GyxNode_Impl(const GyxNode_Impl&) = delete;
    GyxNode_Impl& operator=(const GyxNode_Impl&) = delete;

    // Sends ready-made command bytes and waits for the reply the pattern describes. Failures:
    // vexa::Error_NotSupported (support check, nothing written), vexa::Error_Communication (no complete
    // reply in time), vexa::Error_GyxCmdFailed (the device's error code).
    virtual GenericGyxCmdResponse doCommand(GenericGyxCommand::Response& response, const ByteStream& command,
                                            bool checkSupported);
    // Builds a one-field command from its parts, sends it and returns the reply's data bytes.
    virtual ByteStream doCommandForData(uint8_t descriptorSet, uint8_t fieldDescriptor, const ByteStream& payload,
                                        bool ackNackExpected, bool dataExpected, uint8_t dataFieldDescriptor);

    // A settings command: its own reply pattern, its bytes, the support check as its row says (on
    // for ids without a row).
    GenericGyxCmdResponse runCommand(const GyxCommand& command);

    // Communication mode (0x7F10) and port protocols (0x7F02). The device may speak another command
    // set afterwards, so these skip the support check and a successful write drops what the node
    // cached about the device.
    virtual uint8_t getCommunicationMode();
    virtual void setCommunicationMode(uint8_t mode);
    virtual InterfaceControlConfig getInterfaceControl(uint8_t port);
    virtual void setInterfaceControl(uint8_t port, uint32_t inputProtocols, uint32_t outputProtocols);
    virtual void setInterfaceControlFrom(const InterfaceControlConfig& config);

    // GPS time update (0x0172): the week (field 1) or, with secondField, the seconds of the week (field 2).
    void sendGpsTimeUpdate(bool secondField, uint32_t value);
    // Displacement sensors: output rate (0x1102) and device clock (0x1104, nanoseconds since 1970).
    SampleRate getDisplacementOutputDataRate();
    void setDeviceTime();
    void setDeviceTimeTo(uint64_t nanoseconds);
    // RTK devices: the status word (0x0F01).
    RTKDeviceStatusFlags getDeviceStatusFlags();

    // Forgets the descriptor list, so that the next support check reads it from the device again.
    void resetNodeInfo();

    // The texts without white space at either end.
    virtual GyxDeviceInfo getDeviceInfo();
    // The descriptors the device lists (0x0104, and 0x0107 when the device lists that command).
    virtual std::vector<uint16_t> getDescriptorSets();

    // False instead of a device error or a missing reply.
    bool ping();
    void setToIdle();
    void resume();
    bool cyclePower();

    // The device's descriptor list, read once on first use.
    bool supportsCommand(uint16_t commandId);

    uint64_t timeout() const { return m_timeoutMs; }
    void setTimeout(uint64_t milliseconds) { m_timeoutMs = milliseconds; }
    DeviceState deviceState() const { return m_deviceState; }
    void setDeviceState(DeviceState state) { m_deviceState = state; }
    // vexa::Error_NoData before the first bytes arrived.
    Timestamp lastCommunicationTime() const;

    // Throws the connection's stored read error, then drains the raw byte records (waiting up to
    // waitMs for the first when there is none).
    std::vector<RawBytePacket> getDebugData(uint32_t waitMs);
    void getDataPackets(std::vector<GyxDataPacket>& packets);

    Connection& connection() { return m_connection; }

private:
    void parseData(DataBuffer& data);
    void recordSent(const ByteStream& command);
    GenericGyxCmdResponse exchange(GenericGyxCommand::Response& response, const ByteStream& command);
    // doCommand with the support check of the command's row.
    GenericGyxCmdResponse send(GenericGyxCommand::Response& response, const ByteStream& command);

    Connection m_connection;
    GyxPacketCollector m_packetCollector;
    std::shared_ptr<ResponseCollector> m_responseCollector;
    RawBytePacketCollector m_rawBytePacketCollector;
    std::unique_ptr<GyxParser> m_parser;
    std::atomic<uint64_t> m_timeoutMs{defaultTimeoutMs};
    std::atomic<uint64_t> m_lastCommunicationNs{0};
    std::atomic<DeviceState> m_deviceState{DeviceState::unknown};

    std::mutex m_descriptorMutex;
    std::optional<std::vector<uint16_t>> m_descriptors;
};

} // namespace vexa
