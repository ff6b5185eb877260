/*
 * Runs commands against an inertial device over one connection and sorts what comes back into
 * replies, data packets and raw debug bytes. Typed getters and setters build a command and a
 * response object, which pass through send() or runCommand() to doCommand() and end in exchange(),
 * the one place that writes to the connection and waits. Replies arrive on the data thread through
 * parseData(), which feeds the parser and its three collectors. Where the device lists a newer
 * generic command that one is used, otherwise an older dedicated one. Polls, in-flight commands,
 * features and cached base rates are shared between threads, each under its own mutex.
 */
#include "vexa/inertial/GyxNode_Impl.h"

#include "vexa/core/Error.h"
#include "vexa/core/Log.h"
#include "vexa/core/ScopeGuard.h"
#include "vexa/core/Utils.h"
#include "vexa/inertial/BaseCommands.h"
#include "vexa/inertial/DataStreamCommands.h"
#include "vexa/inertial/GyxNodeFeatures.h"
#include "vexa/inertial/GyxNodeInfo.h"
#include "vexa/inertial/GyxPacketBuilder.h"
#include "vexa/inertial/NmeaMessageFormat.h"
#include "vexa/inertial/SensorSettingsCommands.h"
#include "vexa/inertial/SystemCommands.h"

#include <algorithm>
#include <cstdio>
#include <typeinfo>

namespace vexa
{

namespace
{

// The name the generic command knows the id by, else the id in hexadecimal.
std::string commandLabel(uint16_t commandId)
{
    const std::string name = GyxCommand::commandNameOf(commandId);
    if (!name.empty())
        return name;
    // Two characters of prefix, four hex digits and the terminator take 7 bytes, so the buffer
    // holds any 16-bit id.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", commandId);
    return text;
}

// Index of a data class's legacy base-rate cache: IMU, GNSS, and the estimation filter for the rest.
std::size_t legacyIndex(uint8_t dataClass)
{
    // The result indexes m_legacyBaseRates and also picks the command in getDataRateBase(), so the
    // numbers here and the cases there have to stay in step.
    switch (dataClass)
    {
    case GyxTypes::CLASS_AHRS_IMU:
        return 0;
    case GyxTypes::CLASS_GNSS:
        return 1;
    default:
        return 2;
    }
}

constexpr std::size_t packetHeaderSize = 4; // sync, sync, descriptor set, payload length
constexpr std::size_t packetChecksumSize = 2;
constexpr uint32_t selectorAt = 6; // after the header and the field's length and descriptor

// A stored packet that can go to the device as it is: framed, its checksum right, its first field the
// setting's command, and a baud-rate write long enough to hold the rate.
bool replayablePacket(uint16_t commandId, const ByteStream& packet)
{
    const Bytes& bytes = packet.data();
    const std::size_t size = bytes.size();
    // The shortest packet accepted is 8 bytes: header 4, field length and descriptor 2, checksum
    // 2. Testing the size first keeps the indexing below in bounds. The payload length must match
    // exactly, so a 10-byte packet has to announce 4, and trailing bytes or a cut-off end are
    // refused.
    if (size < packetHeaderSize + 2 + packetChecksumSize || bytes[0] != 0x75 || bytes[1] != 0x65 ||
        bytes[3] != size - packetHeaderSize - packetChecksumSize)
        return false;
    // The checksum is stored high byte first and covers everything before it, the header included.
    const uint16_t checksum = static_cast<uint16_t>((bytes[size - 2] << 8) | bytes[size - 1]);
    if (ByteStream::fletcherOf(bytes.data(), size - packetChecksumSize) != checksum)
        return false;
    const std::size_t fieldLength = bytes[4];
    // The field length counts its own byte and the descriptor, so anything below 2 would make the
    // subtraction below wrap around. The upper bound keeps the field inside the payload. The id is
    // split over the packet: 0x0C01 needs 0x0C as descriptor set and 0x01 as field descriptor.
    if (fieldLength < 2 || fieldLength > bytes[3] || bytes[2] != (commandId >> 8) || bytes[5] != (commandId & 0xFF))
        return false;
    const std::size_t fieldData = fieldLength - 2;
    // The selector byte is read only if the field has data; in an empty field that offset would
    // already be the checksum or the next field.
    const bool applies = fieldData >= 1 && bytes[selectorAt] == GyxTypes::USE_NEW_SETTINGS;
    // sendCommandBytesOne() takes the rate out of these two kinds of packet itself instead of
    // forwarding them, so the bytes it reads must be there. Saves, reads and other commands go out
    // unchanged and need no such minimum.
    if (applies && commandId == GyxTypes::UART_BAUD_RATE)
        return fieldData >= 1 + 4; // selector, baud rate
    if (applies && commandId == GyxTypes::COMM_PORT_SPEED)
        return fieldData >= 1 + 1 + 4; // selector, port, baud rate
    return true;
}

} // namespace

// The response collector is built from the member m_connection, not from the parameter, so that
// member has to be initialised first, which the declaration order in the class decides.
GyxNode_Impl::GyxNode_Impl(const Connection& connection)
    : m_connection(connection), m_responseCollector(std::make_shared<ResponseCollector>(m_connection))
{
    // Runs for a data packet on the data thread and decides whether it answers a poll or belongs
    // to a stream. Only a stream packet moves the device state to sampling; a poll answer leaves
    // the state alone, so polling an idle device does not make it look as if it were streaming.
    m_packetCollector.setCallback(
        [this](GyxDataPacket& packet)
        {
            std::lock_guard<std::mutex> lock(m_pollAnswersMutex);
            const auto due = m_pollAnswersDue.find(packet.descriptorSet());
            // A packet counts as a poll answer while a poll of its descriptor set still waits for
            // its acknowledgement, or until the grace time after the last one has run out. The key
            // is the same value pollData() uses as data class.
            if (due != m_pollAnswersDue.end() &&
                (due->second.unacknowledged > 0 || std::chrono::steady_clock::now() <= due->second.until))
            {
                packet.setPollAnswer(true);
                return;
            }
            // Nothing is pending and the window is over, so the entry goes; the next poll creates
            // it anew.
            if (due != m_pollAnswersDue.end())
                m_pollAnswersDue.erase(due);
            m_deviceState = DeviceState::sampling;
        });
    // Has to exist before the parser callback is registered, because parseData() dereferences it
    // without a check.
    m_parser = std::make_unique<GyxParser>(m_packetCollector, m_responseCollector, m_rawBytePacketCollector);
    // Last: from here on the data thread may call in.
    m_connection.registerParser([this](DataBuffer& data) { parseData(data); });
}

GyxNode_Impl::~GyxNode_Impl()
{
    try
    {
        // The callback captures this, so it is removed in the destructor body, while the members
        // it uses are still alive. An exception leaving a destructor would end the program, hence
        // the catch-all.
        m_connection.unregisterParser();
    }
    catch (...)
    {
        // A connection that is already gone runs no callback either.
    }
}

// Called with the connection's buffer when bytes have arrived. The time of last communication is
// set even if the bytes did not complete a packet.
void GyxNode_Impl::parseData(DataBuffer& data)
{
    m_parser->parse(data);
    m_lastCommunicationNs = Utils::getCurrentSystemTime();
    // Read before compact(), which may change the position. The response collector keeps minimum
    // byte positions into this same buffer, so they have to be adjusted by the amount consumed or
    // they would point at the wrong bytes.
    const uint32_t consumed = data.readPosition();
    data.compact();
    if (consumed > 0)
        m_responseCollector->adjustMinBytePositions(consumed);
}

// Keeps a copy of an outgoing command among the raw packets that getDebugData() returns. Callers
// record before the support check and before the write, so a command listed there was not
// necessarily sent.
void GyxNode_Impl::recordSent(const ByteStream& command)
{
    m_rawBytePacketCollector.addRawBytePacket(RawBytePacket{COMMAND_PACKET, FROM_SEND, command});
}

// Sends one command and blocks until its answer or the timeout. Commands with the same id take
// turns, since a reply is matched by id and two waiting at once could not be told apart; commands
// with different ids may overlap. A failed result is thrown, so callers only ever get a successful
// one.
GenericGyxCmdResponse GyxNode_Impl::exchange(GenericGyxCommand::Response& response, const ByteStream& command,
                                             uint64_t timeoutMs)
{
    const uint16_t commandId = response.commandId();
    {
        std::unique_lock<std::mutex> lock(m_inFlightMutex);
        // This wait has no time limit of its own: timeoutMs starts to count only after the command
        // has its turn and has been written.
        m_inFlightDone.wait(lock, [&] { return !m_commandsInFlight.contains(commandId); });
        m_commandsInFlight.insert(commandId);
    }
    // Unregistered before the next one's turn: an answer that comes late must not pass for the next one's.
    const ScopeGuard turnEnds(
        [&]
        {
            response.deactivate();
            {
                std::lock_guard<std::mutex> lock(m_inFlightMutex);
                m_commandsInFlight.erase(commandId);
            }
            // Waiters for different ids share this condition variable. Waking only one could pick
            // a thread whose id is still busy and leave the right one asleep.
            m_inFlightDone.notify_all();
        });
    response.setResponseCollector(m_responseCollector);
    // Registered before the write, because a fast device can answer before write() returns and
    // that answer would find nobody waiting.
    response.activate();
    m_connection.write(command);
    response.wait(timeoutMs);
    GenericGyxCmdResponse result = response.result();
    result.throwIfFailed();
    return result;
}

GenericGyxCmdResponse GyxNode_Impl::doCommand(GenericGyxCommand::Response& response, const ByteStream& command,
                                              bool checkSupported)
{
    return doCommand(response, command, checkSupported, m_timeoutMs);
}

// The support check goes through features(), which may have to be created first. An unsupported
// command throws here without reaching the device.
GenericGyxCmdResponse GyxNode_Impl::doCommand(GenericGyxCommand::Response& response, const ByteStream& command,
                                              bool checkSupported, uint64_t timeoutMs)
{
    recordSent(command);
    if (checkSupported && !supportsCommand(response.commandId()))
        throw Error_NotSupported("The command (" + std::to_string(response.commandId()) + ") is not supported.");
    return exchange(response, command, timeoutMs);
}

// Sends a command given by its raw parts and returns the data of the reply. Descriptor set 0x0C
// and field 0x01 make the id 0x0C01. There is no support check, so it also works for ids the
// command table does not know.
ByteStream GyxNode_Impl::doCommandForData(uint8_t descriptorSet, uint8_t fieldDescriptor, const ByteStream& payload,
                                          bool ackNackExpected, bool dataExpected, uint8_t dataFieldDescriptor)
{
    const auto commandId = static_cast<uint16_t>((descriptorSet << 8) | fieldDescriptor);
    GenericGyxCommand::Response response(commandId, ackNackExpected, dataExpected, "", dataFieldDescriptor,
                                         m_responseCollector);
    const ByteStream command = GyxPacketBuilder::buildCommand(commandId, payload);
    recordSent(command);
    return exchange(response, command, m_timeoutMs).data();
}

// The command table says whether support has to be checked; an id without a row is checked.
GenericGyxCmdResponse GyxNode_Impl::send(GenericGyxCommand::Response& response, const ByteStream& command)
{
    const GyxCommandRow* row = findGyxCommand(response.commandId());
    return doCommand(response, command, row == nullptr || row->supportCheck);
}

GenericGyxCmdResponse GyxNode_Impl::runCommand(const GyxCommand& command)
{
    return runCommand(command, m_timeoutMs);
}

// Works like send(), but the command object makes its own response and bytes.
GenericGyxCmdResponse GyxNode_Impl::runCommand(const GyxCommand& command, uint64_t timeoutMs)
{
    const std::shared_ptr<GenericGyxCommand::Response> response = command.createResponse(m_responseCollector);
    ByteStream bytes;
    command.serialize(bytes);
    const GyxCommandRow* row = findGyxCommand(command.commandType());
    return doCommand(*response, bytes, row == nullptr || row->supportCheck, timeoutMs);
}

// Common path of the generic getters and setters below. The selector tells the device whether to
// read, apply or save. Without expected data the reply is not parsed and the result is empty.
GyxValues GyxNode_Impl::runGeneric(uint16_t commandId, uint8_t selector, const GyxValues& values, bool dataExpected)
{
    const GyxCommand command(commandId, selector, values, dataExpected);
    const GenericGyxCmdResponse reply = runCommand(command);
    if (!dataExpected)
        return {};
    // Only the parsing is inside the try block, so failures of the exchange itself keep their own
    // exception types.
    try
    {
        return command.getResponseResult(reply);
    }
    catch (const std::out_of_range&)
    {
        // The reply ends before what its own counts announce: a device fault, not a short form.
        throw Error_GyxCmdFailed("The " + commandLabel(commandId) + " reply is shorter than its contents say.");
    }
}

GyxValues GyxNode_Impl::getGenericValues(uint16_t commandId)
{
    return runGeneric(commandId, GyxTypes::READ_BACK_CURRENT_SETTINGS, {}, true);
}

GyxValues GyxNode_Impl::getGenericValuesFor(uint16_t commandId, const GyxValues& values)
{
    return runGeneric(commandId, GyxTypes::READ_BACK_CURRENT_SETTINGS, values, true);
}

// Returns the reply bytes unparsed, so a short reply is not detected here and the caller has to
// check the length.
ByteStream GyxNode_Impl::getGenericBytesFor(uint16_t commandId, const GyxValues& values)
{
    return runCommand(GyxCommand(commandId, GyxTypes::READ_BACK_CURRENT_SETTINGS, values, true)).data();
}

void GyxNode_Impl::setGenericValues(uint16_t commandId, const GyxValues& values)
{
    runGeneric(commandId, GyxTypes::USE_NEW_SETTINGS, values, false);
}

void GyxNode_Impl::saveGenericAsStartup(uint16_t commandId, const GyxValues& values)
{
    runGeneric(commandId, GyxTypes::SAVE_CURRENT_SETTINGS, values, false);
}

void GyxNode_Impl::sendGenericNoSelector(uint16_t commandId, const GyxValues& values)
{
    runGeneric(commandId, 0, values, false);
}

// Creates the features on first use and hands out the same object afterwards. The mutex stays
// locked while create() runs and is not recursive, so nothing create() calls on this node may come
// back through features(); commands it sends must therefore need no support check.
GyxNodeFeatures& GyxNode_Impl::features()
{
    std::lock_guard<std::mutex> lock(m_featuresMutex);
    if (!m_features)
        m_features = GyxNodeFeatures::create(*this);
    return *m_features;
}

std::shared_ptr<GyxNodeInfo> GyxNode_Impl::nodeInfo()
{
    return features().nodeInfo();
}

// Does nothing before the features exist, so a reset never causes traffic to create them.
void GyxNode_Impl::resetNodeInfo()
{
    std::lock_guard<std::mutex> lock(m_featuresMutex);
    if (m_features)
        m_features->resetNodeInfo();
}

Version GyxNode_Impl::firmwareVersion()
{
    return features().deviceInfo().fwVersion;
}

std::string GyxNode_Impl::modelName()
{
    return features().deviceInfo().modelName;
}

std::string GyxNode_Impl::modelNumber()
{
    return features().deviceInfo().modelNumber;
}

std::string GyxNode_Impl::serialNumber()
{
    return features().deviceInfo().serialNumber;
}

std::string GyxNode_Impl::lotNumber()
{
    return features().deviceInfo().lotNumber;
}

std::string GyxNode_Impl::deviceOptions()
{
    return features().deviceInfo().deviceOptions;
}

GyxModel GyxNode_Impl::model()
{
    return GyxModel(modelNumber());
}

uint8_t GyxNode_Impl::getCommunicationMode()
{
    CommunicationMode::Response response(m_responseCollector, true);
    return CommunicationMode::getResponseResult(send(response, CommunicationMode::buildGetCommand()));
}

void GyxNode_Impl::setCommunicationMode(uint8_t mode)
{
    CommunicationMode::Response response(m_responseCollector, false);
    send(response, CommunicationMode::buildSetCommand(mode));
    // Reached only when the device has accepted the new mode; if send() throws, the node info
    // stays as it was.
    resetNodeInfo();
}

InterfaceControlConfig GyxNode_Impl::getInterfaceControl(uint8_t port)
{
    InterfaceControl::Response response(m_responseCollector, true);
    return InterfaceControl::getResponseResult(send(response, InterfaceControl::buildGetCommand(port)));
}

void GyxNode_Impl::setInterfaceControl(uint8_t port, uint32_t inputProtocols, uint32_t outputProtocols)
{
    InterfaceControl::Response response(m_responseCollector, false);
    send(response, InterfaceControl::buildSetCommand(port, inputProtocols, outputProtocols));
    resetNodeInfo();
}

void GyxNode_Impl::setInterfaceControlFrom(const InterfaceControlConfig& config)
{
    setInterfaceControl(config.portByte(), config.inputProtocols, config.outputProtocols);
}

void GyxNode_Impl::sendGpsTimeUpdate(bool secondField, uint32_t value)
{
    // The same flag picks the field descriptor the response waits for and the command that is
    // built. The two must agree, or the acknowledgement would not be matched.
    GPSTimeUpdate::Response response(m_responseCollector, true, false, secondField ? 0x85 : 0x84);
    send(response, secondField ? GPSTimeUpdate::buildSecondsCommand(value) : GPSTimeUpdate::buildWeekCommand(value));
}

SampleRate GyxNode_Impl::getDisplacementOutputDataRate()
{
    DisplacementOutputDataRate::Response response(m_responseCollector, true);
    return DisplacementOutputDataRate::getResponseResult(send(response, DisplacementOutputDataRate::buildGetCommand()));
}

void GyxNode_Impl::setDeviceTime()
{
    setDeviceTimeTo(Utils::getCurrentSystemTime());
}

void GyxNode_Impl::setDeviceTimeTo(uint64_t nanoseconds)
{
    DeviceTime::Response response(m_responseCollector, false);
    send(response, DeviceTime::buildSetCommand(nanoseconds));
}

RTKDeviceStatusFlags GyxNode_Impl::getDeviceStatusFlags()
{
    DeviceStatusFlags::Response response(m_responseCollector);
    return DeviceStatusFlags::getResponseResult(send(response, DeviceStatusFlags::buildGetCommand()));
}

// The trimming cuts after the last character that is not white space, so "GX5  " keeps 3
// characters. In a text of nothing but padding the search yields npos, npos + 1 wraps to 0 and the
// text becomes empty.
GyxDeviceInfo GyxNode_Impl::getDeviceInfo()
{
    GetDeviceInfo::Response response(m_responseCollector);
    GyxDeviceInfo info = GetDeviceInfo::readDeviceInfo(send(response, GetDeviceInfo::buildCommand()));
    // Devices pad the 16-byte texts at the end; the padding is no part of a name or serial number.
    for (std::string* text :
         {&info.modelName, &info.modelNumber, &info.serialNumber, &info.lotNumber, &info.deviceOptions})
        text->erase(text->find_last_not_of(" \t\f\v\n\r") + 1);
    return info;
}

std::vector<uint16_t> GyxNode_Impl::getDescriptorSets()
{
    GetDeviceDescriptorSets::Response response(m_responseCollector);
    std::vector<uint16_t> descriptors =
        GetDeviceDescriptorSets::getResponseResult(send(response, GetDeviceDescriptorSets::buildCommand()));
    // The extended list is requested only if the first one names the command for it. Its entries
    // are appended as they come, without sorting or removing duplicates.
    if (std::find(descriptors.begin(), descriptors.end(), GyxTypes::GET_EXT_DESCRIPTOR_SETS) != descriptors.end())
    {
        GetExtendedDeviceDescriptorSets::Response extended(m_responseCollector);
        const std::vector<uint16_t> more = GetExtendedDeviceDescriptorSets::getResponseResult(
            send(extended, GetExtendedDeviceDescriptorSets::buildCommand()));
        descriptors.insert(descriptors.end(), more.begin(), more.end());
    }
    return descriptors;
}

bool GyxNode_Impl::supportsCommand(uint16_t commandId)
{
    return features().supportsCommand(commandId);
}

bool GyxNode_Impl::ping()
{
    return ping(m_timeoutMs);
}

// Turns a refused command and a communication error, including one found while checking support,
// into false. Other exceptions still reach the caller.
bool GyxNode_Impl::ping(uint64_t timeoutMs)
{
    Ping::Response response(m_responseCollector);
    try
    {
        const GyxCommandRow* row = findGyxCommand(response.commandId());
        return doCommand(response, Ping::buildCommand(), row == nullptr || row->supportCheck, timeoutMs).success();
    }
    catch (const Error_GyxCmdFailed&)
    {
        return false;
    }
    catch (const Error_Communication&)
    {
        return false;
    }
}

void GyxNode_Impl::setToIdle()
{
    Gyx_SetToIdle::Response response(m_responseCollector);
    send(response, Gyx_SetToIdle::buildCommand());
    // Set only after the device has acknowledged. The next packet that is not a poll answer sets
    // it back to sampling in the packet callback.
    m_deviceState = DeviceState::idle;
}

// Leaves the device state untouched; it becomes sampling when the first streamed packet actually
// arrives.
void GyxNode_Impl::resume()
{
    Resume::Response response(m_responseCollector);
    send(response, Resume::buildCommand());
}

// Reports failure as false in the same way as ping(). Success means the device answered the
// command, not that it has finished restarting.
bool GyxNode_Impl::cyclePower()
{
    CyclePower::Response response(m_responseCollector);
    try
    {
        return send(response, CyclePower::buildCommand()).success();
    }
    catch (const Error_GyxCmdFailed&)
    {
        return false;
    }
    catch (const Error_Communication&)
    {
        return false;
    }
}

Timestamp GyxNode_Impl::lastCommunicationTime() const
{
    // Copied once, so that the test and the returned value agree even if the data thread stores a
    // new time in between. Zero means that parseData() has not run yet.
    const uint64_t nanoseconds = m_lastCommunicationNs;
    if (nanoseconds == 0)
        throw Error_NoData("The Inertial Node has not yet been communicated with.");
    return Timestamp(nanoseconds, Timestamp::EPOCH_UNIX);
}

std::vector<RawBytePacket> GyxNode_Impl::getDebugData(uint32_t waitMs)
{
    // Reports a broken connection at once instead of waiting for bytes.
    m_connection.throwIfError();
    std::vector<RawBytePacket> packets;
    m_rawBytePacketCollector.getRawBytePackets(packets, waitMs);
    return packets;
}

void GyxNode_Impl::getDataPackets(std::vector<GyxDataPacket>& packets)
{
    m_packetCollector.getDataPackets(packets);
}

// Asks for one sensor type at a time, so a refusal for one costs only that entry. Types without
// any range are left out of the result, and a device without the command gives an empty one.
SupportedSensorRanges GyxNode_Impl::getSupportedSensorRanges()
{
    SupportedSensorRanges ranges;
    if (!lists(GyxTypes::SUPPORTED_SENSOR_RANGES))
        return ranges;
    using Type = InertialTypes::SensorRangeType;
    for (auto type : {Type::ACCEL, Type::GYRO, Type::MAG, Type::PRESSURE})
    {
        const uint8_t sensorType = inertialValue(type);
        GyxValues values;
        try
        {
            values = getGenericValuesFor(GyxTypes::SUPPORTED_SENSOR_RANGES, {Value(sensorType)});
        }
        catch (const Error_GyxCmdFailed&)
        {
            continue; // the device has no such sensor, or answered it short
        }
        if (values.size() < 2)
            continue;
        const uint8_t count = values[1].as_uint8();
        // After two leading values come pairs of range id and range value. A count of 2 needs 6
        // values, and the second pair sits at indexes 4 and 5. A reply too short for its count is
        // dropped as a whole.
        if (values.size() < 2u * count + 2u)
            continue;
        std::vector<SensorRange> list;
        for (uint8_t i = 0; i < count; ++i)
            list.push_back(SensorRange{sensorType, values[2 * i + 3].as_float(), values[2 * i + 2].as_uint8()});
        if (!list.empty())
            ranges.emplace(sensorType, std::move(list));
    }
    return ranges;
}

GnssReceivers GyxNode_Impl::getGnssReceiverInfo()
{
    GnssReceivers receivers;
    if (!lists(GyxTypes::GNSS_RECEIVER_INFO))
        return receivers;
    const GyxValues values = getGenericValues(GyxTypes::GNSS_RECEIVER_INFO);
    const uint8_t count = values.at(0).as_uint8();
    // Value 0 is the count, followed by three values per receiver; the second receiver (i = 1) is
    // read from indexes 4, 5 and 6.
    for (uint8_t i = 0; i < count; ++i)
    {
        // A fixed-width text: what the device wrote ends at the first zero byte.
        std::string description = values.at(3 * i + 3).as_string();
        // If there is no zero byte, find() returns npos. The minimum turns that into the text's
        // length, so nothing is erased and erase() does not throw.
        description.erase(std::min(description.find('\0'), description.size()));
        receivers.emplace_back(values.at(3 * i + 1).as_uint8(), values.at(3 * i + 2).as_uint8(), description);
    }
    return receivers;
}

EventSupportInfo GyxNode_Impl::getEventSupportInfo(EventSupportInfo::Query query)
{
    EventSupportInfo info;
    info.query = query;
    if (!lists(GyxTypes::EVENT_SUPPORT))
        return info;
    const GyxValues values = getGenericValuesFor(GyxTypes::EVENT_SUPPORT, {Value(static_cast<uint8_t>(query))});
    // The query is taken over from the reply. Three leading values come before the entry pairs, so
    // the second entry (k = 1) is at indexes 5 and 6.
    info.query = static_cast<EventSupportInfo::Query>(values.at(0).as_uint8());
    info.maxInstances = values.at(1).as_uint8();
    const uint8_t count = values.at(2).as_uint8();
    for (uint8_t k = 0; k < count; ++k)
        info.entries.emplace_back(values.at(3 + 2 * k).as_uint8(), values.at(4 + 2 * k).as_uint8());
    return info;
}

// With the newer command the device is asked on each call. The older commands are asked once per
// cache slot, and any class other than IMU and GNSS shares the estimation filter's slot.
uint16_t GyxNode_Impl::getDataRateBase(uint8_t dataClass)
{
    if (lists(GyxTypes::GET_BASE_RATE))
        return getGenericValuesFor(GyxTypes::GET_BASE_RATE, {Value(dataClass)}).at(1).as_uint16();

    const std::size_t index = legacyIndex(dataClass);
    // Held across the exchange on purpose: a second thread that wants a rate waits and then finds
    // the cache filled instead of sending the same command again.
    std::lock_guard<std::mutex> lock(m_legacyRateMutex);
    if (m_legacyBaseRates[index] != 0)
        return m_legacyBaseRates[index];
    uint16_t rate = 0;
    switch (index)
    {
    case 0:
    {
        GetSensorDataRateBase::Response response(m_responseCollector);
        rate = GetSensorDataRateBase::getResponseResult(send(response, GetSensorDataRateBase::buildCommand()));
        break;
    }
    case 1:
    {
        GetGnssDataRateBase::Response response(m_responseCollector);
        rate = GetGnssDataRateBase::getResponseResult(send(response, GetGnssDataRateBase::buildCommand()));
        break;
    }
    default:
    {
        GetEstFilterDataRateBase::Response response(m_responseCollector);
        rate = GetEstFilterDataRateBase::getResponseResult(send(response, GetEstFilterDataRateBase::buildCommand()));
        break;
    }
    }
    // A device that reports 0 is asked again next time.
    m_legacyBaseRates[index] = rate;
    return rate;
}

std::vector<SampleRate> GyxNode_Impl::supportedSampleRates(uint8_t dataClass)
{
    const uint16_t base = getDataRateBase(dataClass);
    std::vector<SampleRate> rates;
    // Only whole divisors of the base rate give whole hertz values. Counting down makes the rates
    // rise: base 6 passes divisors 6, 3, 2, 1 and gives 1, 2, 3 and 6 Hz. A base of 0 skips the
    // loop and returns an empty list.
    for (uint16_t divisor = base; divisor >= 1; --divisor)
        if (base % divisor == 0)
            rates.emplace_back(SampleRate::rateType_hertz, base / divisor);
    return rates;
}

GyxChannels GyxNode_Impl::getMessageFormat(uint8_t dataClass)
{
    const uint16_t base = getDataRateBase(dataClass);
    if (lists(GyxTypes::MESSAGE_FORMAT))
    {
        const GyxValues values = getGenericValuesFor(GyxTypes::MESSAGE_FORMAT, {Value(dataClass)});
        const uint8_t replyClass = values.at(0).as_uint8();
        const uint8_t count = values.at(1).as_uint8();
        GyxChannels channels;
        for (uint8_t i = 1; i <= count; ++i)
        {
            // The reply carries only the low byte of a channel field, and the high byte is the
            // class it reports: class 0x80 and descriptor 0x04 make 0x8004. With i starting at 1,
            // the pairs begin at index 2, after class and count.
            const auto field = static_cast<uint16_t>((replyClass << 8) | values.at(2 * i).as_uint8());
            channels.emplace_back(field, SampleRate::fromBaseRateAndDecimation(base, values.at(2 * i + 1).as_uint16()));
        }
        return channels;
    }
    // The lambda's argument serves only to carry the command type for the class; its value is not
    // used. The reply is parsed with the base rate because the device reports decimations, not
    // rates.
    return withLegacyFormat(dataClass,
                            [&](auto format) -> GyxChannels
                            {
                                using Format = decltype(format);
                                typename Format::Response response(m_responseCollector, true);
                                send(response, Format::buildGetCommand());
                                return response.parseData(base);
                            });
}

void GyxNode_Impl::setMessageFormat(uint8_t dataClass, const GyxChannels& channels)
{
    const uint16_t base = getDataRateBase(dataClass);
    if (lists(GyxTypes::MESSAGE_FORMAT))
    {
        GyxValues values{Value(dataClass), Value(static_cast<uint8_t>(channels.size()))};
        for (const GyxChannel& channel : channels)
        {
            // Only the low byte of the field is sent, so a channel of another class would silently
            // become a different channel of this one. The exception comes before the format
            // command is sent, so the device keeps its old format.
            if ((channel.channelField >> 8) != dataClass)
                throw Error("GyxChannel (" + std::to_string(channel.channelField) +
                            ") is not in the Sensor descriptor set");
            values.emplace_back(static_cast<uint8_t>(channel.channelField & 0xFF));
            values.emplace_back(decimationFor(base, channel.rate));
        }
        setGenericValues(GyxTypes::MESSAGE_FORMAT, values);
        return;
    }
    withLegacyFormat(dataClass,
                     [&](auto format)
                     {
                         using Format = decltype(format);
                         typename Format::Response response(m_responseCollector, false);
                         send(response, Format::buildSetCommand(channels, base));
                         // The result is ignored here; getMessageFormat() uses the same helper and
                         // needs a return value.
                         return 0;
                     });
}

// No channels are passed: the device saves the format it currently uses, so a new one has to be
// set first.
void GyxNode_Impl::saveMessageFormat(uint8_t dataClass)
{
    if (lists(GyxTypes::MESSAGE_FORMAT))
    {
        saveGenericAsStartup(GyxTypes::MESSAGE_FORMAT, {Value(dataClass)});
        return;
    }
    withLegacyFormat(dataClass,
                     [&](auto format)
                     {
                         using Format = decltype(format);
                         typename Format::Response response(m_responseCollector, false);
                         send(response, Format::buildSaveCommand());
                         return 0;
                     });
}

// Ends the waiting phase of one poll and, if an answer can still come, opens or extends the grace
// window for it. The window is only ever moved later, so overlapping polls do not shorten each
// other's.
void GyxNode_Impl::pollAcknowledged(uint8_t dataClass, bool answerMayCome)
{
    std::lock_guard<std::mutex> lock(m_pollAnswersMutex);
    PollAnswerDue& due = m_pollAnswersDue[dataClass];
    due.unacknowledged = std::max(due.unacknowledged - 1, 0);
    if (answerMayCome)
        due.until = std::max(due.until, std::chrono::steady_clock::now() + pollAnswerGrace);
}

void GyxNode_Impl::pollData(uint8_t dataClass, const std::vector<uint16_t>& fields)
{
    {
        std::lock_guard<std::mutex> lock(m_pollAnswersMutex);
        // Counted before sending, because the data can arrive ahead of the acknowledgement and
        // would otherwise be taken for streaming. With two polls of a class under way the count is
        // 2, and it falls back by one as each finishes, on every path out of this method.
        ++m_pollAnswersDue[dataClass].unacknowledged;
    }
    try
    {
        pollDataOnce(dataClass, fields);
    }
    catch (const Error_Communication&)
    {
        pollAcknowledged(dataClass, true); // no acknowledgement in time: the answer may still come, late
        throw;
    }
    catch (...)
    {
        pollAcknowledged(dataClass, false); // refused, or never sent: no answer comes
        throw;
    }
    pollAcknowledged(dataClass, true);
}

// Sends the request and waits for the acknowledgement only. The polled data arrives later as an
// ordinary data packet, which the packet callback marks.
void GyxNode_Impl::pollDataOnce(uint8_t dataClass, const std::vector<uint16_t>& fields)
{
    if (lists(GyxTypes::POLL))
    {
        GyxValues values{Value(dataClass), Value(false), Value(static_cast<uint8_t>(fields.size()))};
        // The class is sent once at the front, so each field needs only its low byte.
        for (uint16_t field : fields)
            values.emplace_back(static_cast<uint8_t>(field & 0xFF));
        setGenericValues(GyxTypes::POLL, values);
        return;
    }
    auto poll = [&](auto command)
    {
        using Poll = decltype(command);
        typename Poll::Response response(m_responseCollector);
        // Skips the support check whatever the command table says.
        doCommand(response, Poll::buildCommand(fields), false);
    };
    switch (dataClass)
    {
    case GyxTypes::CLASS_AHRS_IMU:
        return poll(PollImuData());
    case GyxTypes::CLASS_GNSS:
        return poll(PollGnssData());
    case GyxTypes::CLASS_ESTFILTER:
        return poll(PollEstFilterData());
    default:
        // There is no older poll command for other classes. pollData() catches this, takes its
        // count back and passes the exception on.
        throw Error_NotSupported("Unsupported DataClass");
    }
}

bool GyxNode_Impl::getContinuousDataStream(uint8_t dataClass)
{
    // The older form has its own command and parser. In the generic reply the state is the second
    // value, hence index 1.
    if (features().legacyDataStreamControl())
    {
        ContinuousDataStream::Response response(m_responseCollector, true, dataClass);
        return ContinuousDataStream::getResponseResult(
            send(response, ContinuousDataStream::buildGetCommand(dataClass)));
    }
    return getGenericValuesFor(GyxTypes::CONTINUOUS_DATA_STREAM, {Value(dataClass)}).at(1).as_bool();
}

void GyxNode_Impl::setContinuousDataStream(uint8_t dataClass, bool enable)
{
    if (features().legacyDataStreamControl())
    {
        ContinuousDataStream::Response response(m_responseCollector, false, dataClass);
        send(response, ContinuousDataStream::buildSetCommand(enable, dataClass));
        return;
    }
    setGenericValues(GyxTypes::CONTINUOUS_DATA_STREAM, {Value(dataClass), Value(enable)});
}

// The older command knows no port, so the argument matters only if the device lists the newer one.
uint32_t GyxNode_Impl::getUartBaudRate(uint8_t port)
{
    if (lists(GyxTypes::COMM_PORT_SPEED))
        return getGenericValuesFor(GyxTypes::COMM_PORT_SPEED, {Value(port)}).at(1).as_uint32();
    return UARTBaudRate::getResponseResult(runCommand(UARTBaudRate()));
}

// Pass resetConnection only for the port this connection runs on; for another port the link would
// move to a rate the device does not use there. If the command fails, the exception leaves the
// connection at its old rate.
void GyxNode_Impl::setUartBaudRate(uint32_t baudRate, uint8_t port, bool resetConnection)
{
    if (lists(GyxTypes::COMM_PORT_SPEED))
        setGenericValues(GyxTypes::COMM_PORT_SPEED, {Value(port), Value(baudRate)});
    else
        runCommand(UARTBaudRate(baudRate));
    if (!resetConnection)
        return;
    // The device answers at the old rate, then switches; give it the time before following.
    Utils::threadSleep(baudChangePauseMs);
    m_connection.updateBaudRate(baudRate);
}

// Replays a stored setting in two passes. All packets are examined before the first is sent, so
// one damaged packet cannot leave the setting half applied. Afterwards sendFailed tells whether
// any packet failed, and a full success clears an earlier failure.
void GyxNode_Impl::sendCommandBytesOne(SettingCommandBytes& setting)
{
    const uint16_t id = setting.commandId;
    for (const ByteStream& packet : setting.commands)
        if (!replayablePacket(id, packet))
        {
            log::warning("Stored setting " + commandLabel(id) + " holds a damaged packet; nothing of it was sent.");
            setting.sendFailed = true;
            return;
        }

    // The catch below compares exact types, so only Error_Connection itself ends the loop, not a
    // class derived from it. In that case sendFailed keeps the value it had before the call.
    bool failed = false;
    for (const ByteStream& packet : setting.commands)
    {
        try
        {
            const bool applies =
                packet.size() > selectorAt && packet.read_uint8(selectorAt) == GyxTypes::USE_NEW_SETTINGS;
            // Baud-rate writes go through setUartBaudRate() instead of being sent as stored,
            // because the connection has to follow the change or the next packet would go out at
            // the wrong rate. The rate starts at byte 7, right after the selector.
            if (applies && id == GyxTypes::UART_BAUD_RATE)
                setUartBaudRate(packet.read_uint32(selectorAt + 1), 1, true);
            else if (applies && id == GyxTypes::COMM_PORT_SPEED)
            {
                // Only port 1 is the one this connection runs on.
                const uint8_t port = packet.read_uint8(selectorAt + 1);
                // Here the port takes byte 7, so the rate starts at byte 8. replayablePacket() has
                // already made sure that these bytes exist.
                setUartBaudRate(packet.read_uint32(selectorAt + 2), port, port == 1);
            }
            else
            {
                // Expects an acknowledgement but no data, and carries the label so that an error
                // can name the setting.
                GenericGyxCommand::Response response(id, true, false, commandLabel(id), 0, m_responseCollector);
                doCommand(response, packet, true);
            }
        }
        catch (const Error& error)
        {
            // A lost link is no refusal of this setting: nothing after it can reach the device either.
            if (typeid(error) == typeid(Error_Connection))
                throw;
            failed = true; // the other packets still go
        }
    }
    setting.sendFailed = failed;
}

} // namespace vexa
