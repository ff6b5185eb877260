/*
 * Answers command packets for the simulated device and produces the data it streams. Each field of
 * a command goes through handle(), which settles refusals first, lets answer() pass the rest to
 * the component that owns the id, and gathers acknowledgements, reply data and polled packets.
 * Settings listed in the table here live in three maps, m_defaults, m_startup and m_current, while
 * the other components keep their own state and are saved or loaded alongside. Streams and events
 * read live values back through currentSetting(), so a write shows up there without being pushed.
 * dueData() and nextDataTime() then merge what those two have to send.
 */
#include "tools/devsim/InertialDevice.h"

#include <algorithm>
#include <stdexcept>

namespace devsim
{

namespace
{

// Settings the device stores: written with selector 1, read back with 2, saved (3), loaded (4) and reset (5).
// Keyed settings hold one value per first parameter byte (a data class, a pin, an event id).
struct SettingRule
{
    std::uint16_t id;
    std::uint8_t replyDescriptor;
    bool keyed;
    bool readWriteOnly; // accepts selectors 1 and 2 only
};

constexpr std::uint8_t writeSelector = 1; // the function selector of a new setting
constexpr std::uint8_t readSelector = 2; // the function selector of a read
constexpr std::uint8_t defaultReply = 0; // reply descriptor follows the command's own descriptor

// Explicit reply descriptors are needed where the derived one would differ: 0x0C11 would give 0x91
// but answers 0x85. An id that m_surface also handles never reaches its rule, because answer()
// asks m_surface first.
constexpr SettingRule settingRules[] = {
    {0x0C0C, defaultReply, false, false}, {0x0C11, 0x85, true, false},          {0x0C28, defaultReply, false, false},
    {0x0C2B, 0xB5, true, false},          {0x0C2E, 0xB8, true, false},          {0x0C2F, 0xB9, true, false},
    {0x0C31, defaultReply, false, false}, {0x0C32, defaultReply, false, false}, {0x0C33, defaultReply, false, false},
    {0x0C41, defaultReply, true, false},  {0x0C42, defaultReply, true, true},   {0x0C43, defaultReply, false, false},
    {0x0C54, defaultReply, true, false},  {0x0D4E, 0xBE, false, false},         {0x0D4F, 0xBF, false, false},
    {0x0D50, defaultReply, false, false}, {0x0D53, defaultReply, false, false}, {0x0D54, defaultReply, false, false},
    {0x0D55, defaultReply, false, false}, {0x0D56, defaultReply, true, false},  {0x0D61, defaultReply, false, false},
    {0x0D62, defaultReply, false, false}, {0x0D63, defaultReply, false, false}, {0x0D64, defaultReply, false, false},
    {0x0E02, defaultReply, false, false}, {0x0E10, defaultReply, false, false}, {0x0E20, defaultReply, false, false},
    {0x1301, defaultReply, true, false},  {0x131F, defaultReply, false, false},
};

// Returns a pointer into the constant table, or null for an id without a rule. setting()
// dereferences the result unchecked, so it may be called only for ids found here.
const SettingRule* findSetting(std::uint16_t id)
{
    for (const SettingRule& rule : settingRules)
        if (rule.id == id)
            return &rule;
    return nullptr;
}

std::uint8_t replyDescriptorOf(const SettingRule& rule)
{
    if (rule.replyDescriptor != defaultReply)
        return rule.replyDescriptor;
    const auto descriptor = static_cast<std::uint8_t>(rule.id & 0xFF);
    // Setting the top bit gives the reply descriptor, so 0x0C28 answers with 0xA8. From 0x70
    // upwards there is no derived descriptor and the result is 0.
    return descriptor < 0x70 ? static_cast<std::uint8_t>(descriptor | 0x80) : 0;
}

// Commands answered outside the settings tables.
constexpr std::uint16_t fixedCommands[] = {0x0101, 0x0102, 0x0103, 0x0106, 0x017E, 0x0C2C, 0x0C30};

// Maps a class to the key its stream switch is stored under; 0 means the class has no old selector
// and its own byte is the key. Selectors 1 to 3 lie below the classes from 0x80, so the two kinds
// of key do not collide.
std::uint8_t streamSelectorOf(std::uint8_t dataClass)
{
    switch (dataClass)
    {
    case 0x80:
        return 1;
    case 0x81:
        return 2;
    case 0x82:
        return 3;
    default:
        return 0;
    }
}

constexpr std::uint8_t dataClasses[] = {0x80, 0x81, 0x82};

// The data fields the device lists. Its two descriptor lists hold 248 descriptors, fewer than the
// commands and every field it can stream, so it lists every field of its own sets but only the
// default fields of each GNSS receiver set and only the time stamps among the shared fields (of the
// system set, only its reference time stamp).
std::vector<std::uint16_t> listedFields()
{
    // Works on a local vector, so erasing here does not shorten the list that the constructor's
    // stream check searches.
    std::vector<std::uint16_t> ids = streamableFields();
    std::erase_if(ids,
                  [](std::uint16_t id)
                  {
                      const auto dataClass = static_cast<std::uint8_t>(id >> 8);
                      const auto descriptor = static_cast<std::uint8_t>(id & 0xFF);
                      // The predicate returns true for fields to drop. This test comes first so
                      // that the shared fields of these sets go too: 0x9103 stays, 0x91D3 is
                      // dropped.
                      if (dataClass >= 0x91 && dataClass <= 0x95)
                          return descriptor != 0x03 && descriptor != 0x09;
                      // Has to precede the general test for shared fields, which would drop 0xA0D5
                      // because its class is neither 0x80 nor 0x82.
                      if (descriptor >= 0xD0 && dataClass == 0xA0)
                          return descriptor != 0xD5;
                      // Keeps 0xD3, 0xD5 and 0xD7 for classes 0x80 and 0x82 alone: 0x80D3 stays,
                      // while 0x81D3 and 0x80D4 are dropped.
                      if (descriptor >= 0xD0)
                          return (descriptor != 0xD3 && descriptor != 0xD5 && descriptor != 0xD7) ||
                                 (dataClass != 0x80 && dataClass != 0x82);
                      return false;
                  });
    return ids;
}

// Appends exactly 16 bytes: longer text is cut, shorter text is padded with spaces, and an empty
// one becomes 16 spaces. The fixed width keeps the fields after it at known offsets.
void putText(Bytes& out, const std::string& text)
{
    std::string field = text.substr(0, 16);
    field.resize(16, ' ');
    out.insert(out.end(), field.begin(), field.end());
}

} // namespace

// The callbacks capture this and read the setting maps, which the body fills only afterwards. The
// body's order matters: factory values first, then the start-up copy with its extra stream
// switches, then the current values taken from that.
InertialDevice::InertialDevice(const Options& options)
    : m_options(options), m_settings(options, Clock::now()), m_surface(options),
      m_capabilities(options, baseRateOf,
                     [](std::uint16_t field)
                     {
                         // The binary search needs streamableFields() in ascending order;
                         // otherwise a field that can be streamed might be reported as not
                         // streamable.
                         const std::vector<std::uint16_t>& fields = streamableFields();
                         return std::binary_search(fields.begin(), fields.end(), field);
                     }),
      m_streams(
          options, [this](std::uint16_t id, int key) { return currentSetting(id, key); },
          [this](Clock::time_point at) { return m_settings.clock().unixNanoseconds(at); }),
      m_events(
          options.events, [this](std::uint16_t id, int key) { return currentSetting(id, key); }, baseRateOf,
          [this](std::uint16_t field, Clock::time_point at)
          { return streamFieldData(field, fieldTime(static_cast<std::uint8_t>(field >> 8), at)); }),
      m_modem(options.rtkModem), m_processors(options.processors)
{
    // Replaces the whole map of an id, so it must run before the single-key entries below are
    // added, or it could wipe them.
    for (auto& [id, values] : InertialEvents::defaults())
        m_defaults[id] = values;
    // The classes without a format of their own in the capabilities stream their default fields; the
    // format commands report those too.
    for (unsigned dataClass = 0x80; dataClass <= 0xFF; ++dataClass)
        if (baseRateOf(static_cast<std::uint8_t>(dataClass)) != 0)
            m_capabilities.adoptDefaultFormat(static_cast<std::uint8_t>(dataClass),
                                              m_streams.format(static_cast<std::uint8_t>(dataClass)));
    // A stored switch is the key byte followed by 0 for off or 1 for on, so class 0x82 starts as
    // {3, 0} under key 3.
    for (std::uint8_t dataClass : dataClasses)
        m_defaults[0x0C11][streamSelectorOf(dataClass)] = Bytes{streamSelectorOf(dataClass), 0};
    // A displacement sensor streams from power-on: it has no stream command.
    if (options.kind == "displacement")
        m_defaults[0x0C11][0x90] = Bytes{0x90, 1};
    // No NMEA sentence is configured out of the box; a read answers the empty list.
    m_defaults[0x0C0C][-1] = Bytes{0};
    // The SPARTN settings can be read back and loaded as factory defaults, so they have a factory value: off,
    // no key (u8, u8, u32, u16, 32-byte text, u32, u16, 32-byte text).
    m_defaults[0x0E20][-1] = Bytes(1 + 1 + 4 + 2 + 32 + 4 + 2 + 32, 0);
    // Copied after the factory values are complete and before the option streams are added. Those
    // switches are therefore start-up settings, and a reset to default turns them off again unless
    // the factory value is on.
    m_startup = m_defaults;
    // Classes switched on by start-up settings stream from power-on.
    for (const auto& [dataClass, fields] : options.streams)
    {
        // A class with an old selector has its switch under the selector.
        const std::uint8_t key = streamSelectorOf(dataClass) != 0 ? streamSelectorOf(dataClass) : dataClass;
        m_startup[0x0C11][key] = Bytes{key, 1};
        // With no fields named, the class keeps its default format. A field the class cannot
        // stream makes this throw, so the device is not constructed.
        if (!fields.empty())
            m_capabilities.setPowerOnFormat(dataClass, fields);
    }
    m_current = m_startup;
    // Starting points for followPortRate(), which detects a change by comparing with the last
    // values seen.
    m_portSpeed = m_capabilities.portSpeedOf(1);
    m_uartBaudRate = m_settings.uartBaudRate();
    m_clientPortRate = m_portSpeed;
}

// Keeps the two records of port 1's rate equal by finding which one moved since the last call. If
// both were 115200 and 0x0C40 sets 921600, the port speed still matches its last value, the UART
// rate does not, and 921600 is copied to the port. When both have moved, the port speed wins. It
// must run after each command, before a second change can hide the first.
void InertialDevice::followPortRate()
{
    const std::uint32_t portSpeed = m_capabilities.portSpeedOf(1);
    const std::uint32_t uartBaudRate = m_settings.uartBaudRate();
    // Both commands set port 1's UART: each reads back what the other set last.
    if (portSpeed != m_portSpeed)
    {
        m_clientPortRate = portSpeed;
        m_settings.setUartBaudRate(portSpeed);
    }
    else if (uartBaudRate != m_uartBaudRate)
    {
        m_clientPortRate = uartBaudRate;
        m_capabilities.setPortSpeed(1, uartBaudRate);
    }
    // Read again after the copy, so that the value just carried over is not taken for a new change
    // on the next call.
    m_portSpeed = m_capabilities.portSpeedOf(1);
    m_uartBaudRate = m_settings.uartBaudRate();
}

// Fields are answered in order, so a later one sees what an earlier one changed. The
// acknowledgements share one packet, and polled data follows in packets of its own. The result is
// empty when no field produced a reply.
std::vector<GyxPacket> InertialDevice::handle(const GyxPacket& command, Clock::time_point now)
{
    GyxPacket reply;
    reply.descriptorSet = command.descriptorSet;
    std::vector<GyxPacket> polled;
    for (const GyxField& field : command.fields)
    {
        const auto id = static_cast<std::uint16_t>((command.descriptorSet << 8) | field.descriptor);
        // Determined before the command runs, so a command that changes what is reachable is still
        // judged by the state it arrived in.
        const bool speaks = m_settings.reachable(id) && !m_capabilities.absent(id);
        // A refused command changes nothing on the device.
        std::optional<std::uint8_t> refusal = m_modem.takeRefusal(id);
        if (!refusal)
            refusal = m_processors.refusal(id, field.data);
        // Refusals from the options overwrite the device's own, and a match on the selector
        // overwrites the general one. A field without data has no selector and can match only the
        // general entry.
        if (auto nack = m_options.nack.find(id); nack != m_options.nack.end())
            refusal = nack->second;
        if (auto nack = m_options.nackRead.find(id);
            nack != m_options.nackRead.end() && !field.data.empty() && field.data[0] == readSelector)
            refusal = nack->second;
        if (auto nack = m_options.nackWrite.find(id);
            nack != m_options.nackWrite.end() && !field.data.empty() && field.data[0] == writeSelector)
            refusal = nack->second;
        // A refusal takes precedence over unknownCommand, even for an absent id. In both cases
        // answer() is not called, which is what leaves the settings untouched.
        const Reply answerOf = refusal  ? Reply{*refusal, std::nullopt, false}
                               : speaks ? answer(id, field.data, now)
                                        : Reply{unknownCommand, std::nullopt, false};
        followPortRate();
        // Saving the UART rate must also save the port speed. Otherwise the two start-up rates
        // could differ, and after a reload followPortRate() would let the older port speed win.
        if (id == 0x0C40 && answerOf.code == 0 && !field.data.empty() && field.data[0] == 3)
            m_capabilities.saveStartupSpeed(1);
        // The command has already taken effect; only its acknowledgement and data are left out.
        if (answerOf.silent)
            continue;
        std::uint8_t echo = field.descriptor;
        // Makes the acknowledgement name the next descriptor, 0x29 for 0x0C28; the cast wraps 0xFF
        // to 0.
        if (m_options.wrongEcho.count(id))
            echo = static_cast<std::uint8_t>(echo + 1);
        // Data goes directly behind its own acknowledgement, so a packet with two reads answers
        // acknowledgement, data, acknowledgement, data.
        reply.fields.push_back(GyxField{0xF1, Bytes{echo, answerOf.code}});
        if (answerOf.code == 0 && answerOf.data)
            reply.fields.push_back(*answerOf.data);
        if (answerOf.code == 0 && m_poll)
        {
            // A packet holds at most 255 bytes of fields: a long poll answers in several.
            GyxPacket packet = pollPacket(m_poll->first, m_poll->second, now);
            GyxPacket part{packet.descriptorSet, {}};
            std::size_t size = 0;
            // This field hides the command field of the outer loop; the moves below empty the
            // polled packet, not the command.
            for (GyxField& field : packet.fields)
            {
                const std::size_t fieldSize = field.data.size() + 2;
                // The 2 added bytes are the field's own header. Fields with 12 data bytes count 14
                // each, so 18 make 252 and the 19th, at 266, starts a new part. The check for an
                // empty part keeps an oversized field from producing a packet without fields ahead
                // of it.
                if (size + fieldSize > 255 && !part.fields.empty())
                {
                    polled.push_back(std::move(part));
                    part = GyxPacket{packet.descriptorSet, {}};
                    size = 0;
                }
                size += fieldSize;
                part.fields.push_back(std::move(field));
            }
            polled.push_back(std::move(part));
        }
        // Without this, the next accepted command in the same packet could send the polled data
        // again.
        m_poll.reset();
    }
    // Runs once after all fields, so the streams see the final settings and idle state of the
    // whole packet.
    m_streams.update(now, m_idle);
    std::vector<GyxPacket> packets;
    if (!reply.fields.empty())
        packets.push_back(reply);
    // A polled packet follows the acknowledgement.
    packets.insert(packets.end(), polled.begin(), polled.end());
    return packets;
}

FieldTime InertialDevice::fieldTime(std::uint8_t dataClass, Clock::time_point at) const
{
    FieldTime time;
    time.unixNanoseconds = static_cast<std::int64_t>(m_settings.clock().unixNanoseconds(at));
    // Raised to at least 1 so that a class without a base rate does not hand 0 to the code that
    // builds the fields.
    time.baseRate = std::max<std::uint16_t>(baseRateOf(dataClass), 1);
    time.gpsFlags = m_options.gpsFlags;
    time.utcUnset = m_options.utcUnset;
    time.displacementTimeStatus = m_options.displacementTimeStatus;
    time.toneHz = m_options.toneHz;
    // Points into the options instead of copying them, so a FieldTime must not be kept longer than
    // they live.
    time.fieldValues = &m_options.fieldValues;
    return time;
}

GyxPacket InertialDevice::pollPacket(std::uint8_t dataClass, const std::vector<std::uint8_t>& descriptors,
                                     Clock::time_point now) const
{
    // One time serves the whole packet, so all its time stamps agree.
    const FieldTime time = fieldTime(dataClass, now);
    GyxPacket packet;
    packet.descriptorSet = dataClass;
    for (std::uint8_t descriptor : descriptors)
        packet.fields.push_back(
            GyxField{descriptor, streamFieldData(static_cast<std::uint16_t>((dataClass << 8) | descriptor), time)});
    m_events.applyBuiltInTest(packet);
    return packet;
}

std::vector<GyxPacket> InertialDevice::dueData(Clock::time_point now)
{
    std::vector<GyxPacket> packets = m_streams.dueData(now, m_idle);
    for (GyxPacket& packet : packets)
        m_events.applyBuiltInTest(packet);
    // Event packets go behind the stream packets and are not passed through applyBuiltInTest here.
    std::vector<GyxPacket> events = m_events.dueData(now, m_idle);
    packets.insert(packets.end(), events.begin(), events.end());
    return packets;
}

std::optional<InertialDevice::Clock::time_point> InertialDevice::nextDataTime() const
{
    std::optional<Clock::time_point> next = m_streams.nextDataTime();
    // Takes the earlier of the two times; the result is empty only if neither source has anything
    // scheduled.
    if (const auto events = m_events.nextDataTime(); events && (!next || *events < *next))
        next = events;
    return next;
}

// Tries the fixed ids first, then the components in a set order; the first that handles the id
// answers it. Moving a check changes who owns an id that two of them know.
InertialDevice::Reply InertialDevice::answer(std::uint16_t id, const Bytes& data, Clock::time_point now)
{
    switch (id)
    {
    case 0x0101: // ping
        return {};
    case 0x0102: // set to idle
        // Only the flag changes: it is passed to the streams and events, and the stream switches
        // keep their values for the resume.
        m_idle = true;
        return {};
    case 0x0106: // resume
        m_idle = false;
        return {};
    case 0x017E: // cycle power: comes back with the startup settings, streaming
        // Changes that were not saved are lost here. The components must reload together, or the
        // device would run on a mix of old and start-up values.
        m_current = m_startup;
        m_settings.powerCycle();
        m_surface.loadStartup();
        m_capabilities.loadStartup();
        m_idle = false;
        return {};
    case 0x0103:
        return deviceInfo();
    case 0x0108: // continuous built-in test: 16 bytes, receiver faults in byte 13 (bits 1 and 6)
    {
        Bytes test(16, 0);
        const std::uint8_t faults = m_options.receiverFaults | m_lostReceivers;
        // Moves fault bit 0 to bit 1 and fault bit 1 to bit 6, so both faults (3) give 0x42.
        test[13] = static_cast<std::uint8_t>(((faults & 1) << 1) | ((faults & 2) << 5));
        return Reply{0, GyxField{0x88, test}, false};
    }
    case 0x0104:
        return Reply{0, m_capabilities.descriptorList(descriptors()), false};
    case 0x0107:
        // Needs the same full list in the same order as 0x0104, since this reply continues where
        // that one ends.
        return Reply{0, m_capabilities.extendedDescriptorList(descriptors()), false};
    case 0x0C30:
        return startupSettings(data);
    case 0x0C2C:
    {
        const std::optional<GyxField> status = m_events.triggerStatus(data);
        return status ? Reply{0, status, false} : Reply{invalidParameter, std::nullopt, false};
    }
    default:
        if (m_options.kind == "rtk" && m_modem.handles(id))
            return Reply{m_modem.answer(id, data), std::nullopt, false};
        if (m_surface.handles(id))
        {
            const InertialSettings::Answer surface = m_surface.answer(id, data);
            return Reply{surface.code, surface.data, surface.silent};
        }
        if (findSetting(id))
            return setting(id, data);
        if (m_capabilities.handles(id))
        {
            InertialCapabilities::Answer capability = m_capabilities.answer(id, data);
            // Handed over through a member because Reply has no room for it; handle() sends it
            // after the acknowledgement. A command that is no poll clears it.
            m_poll = capability.poll;
            return Reply{capability.code, capability.data, capability.silent};
        }
        if (m_settings.handles(id))
        {
            const InertialSettings::Answer settings = m_settings.answer(id, data, now);
            return Reply{settings.code, settings.data, settings.silent};
        }
        return Reply{unknownCommand, std::nullopt, false};
    }
}

InertialDevice::Reply InertialDevice::deviceInfo() const
{
    Bytes out;
    // The version can depend on the communication mode, so the same request may answer differently
    // after a mode change.
    putU16(out, m_processors.firmware(m_settings.communicationMode(), m_options.firmware));
    for (const std::string* text : {&m_options.modelName, &m_options.modelNumber, &m_options.serialNumber,
                                    &m_options.lotNumber, &m_options.deviceOptions})
        putText(out, *text);
    // The normal size is 2 + 5 * 16 = 82 bytes. A smaller count cuts from the end, so 50 leaves
    // the version and the first three texts, and a larger one pads with spaces.
    if (m_options.infoBytes)
        out.resize(*m_options.infoBytes, ' ');
    return Reply{0, GyxField{0x81, out}, false};
}

// Commands are added before data fields, the order the capabilities rely on when they split the
// list in two.
std::vector<std::uint16_t> InertialDevice::descriptors() const
{
    std::vector<std::uint16_t> ids;
    auto list = [&](std::uint16_t id)
    {
        // In another communication mode the device lists its device commands only.
        if (m_settings.communicationMode() == 1 || (id >> 8) == 0x01)
            ids.push_back(id);
    };
    for (std::uint16_t id : fixedCommands)
        list(id);
    // Ids that m_surface handles are left to its own list below, which keeps them from appearing
    // twice.
    for (const SettingRule& rule : settingRules)
        if (!m_surface.handles(rule.id))
            list(rule.id);
    for (std::uint16_t id : m_surface.commandIds())
        list(id);
    for (std::uint16_t id : m_capabilities.commandIds())
        list(id);
    for (std::uint16_t id : m_settings.commandIds())
        list(id);
    for (std::uint16_t id : listedFields())
        list(id);
    return ids;
}

// Writes and reads address one key, while save, load and reset act on all keys of the id, even if
// the request names one. As an example, writing {1, 0x80, 1} to 0x0C11 stores {0x80, 1} under key
// 1, and reading with {2, 1} answers {1, 1} in field 0x85.
InertialDevice::Reply InertialDevice::setting(std::uint16_t id, const Bytes& data)
{
    const SettingRule& rule = *findSetting(id);
    if (data.empty())
        return Reply{invalidParameter, std::nullopt, false};
    const std::uint8_t selector = data[0];
    const Bytes parameters(data.begin() + 1, data.end());
    if (rule.readWriteOnly && selector != 1 && selector != 2)
        return Reply{invalidParameter, std::nullopt, false};
    if (rule.keyed && parameters.empty() && (selector == 1 || selector == 2 || selector == 6))
        return Reply{invalidParameter, std::nullopt, false};
    // -1 stands for a setting without a key; it cannot clash with a parameter byte, and
    // settingsDump() leaves it out of the line.
    Key key = rule.keyed && !parameters.empty() ? parameters[0] : -1;
    // A class with an old selector has one stream switch, whichever form names it.
    if (id == 0x0C11 && key >= 0 && streamSelectorOf(static_cast<std::uint8_t>(key)) != 0)
        key = streamSelectorOf(static_cast<std::uint8_t>(key));

    switch (selector)
    {
    case 1: // write
    case 6: // write without ACK/NACK
        // The key byte stays part of the stored value, which is why a read can return the value
        // whole.
        m_current[id][key] = parameters;
        return Reply{0, std::nullopt, selector == 6};
    case 2: // read back
    {
        const auto values = m_current.find(id);
        if ((values == m_current.end() || !values->second.count(key)) && id == 0x0C11)
            return Reply{0, GyxField{replyDescriptorOf(rule), Bytes{parameters[0], 0}}, false}; // off
        if (values == m_current.end() || !values->second.count(key))
            return Reply{invalidParameter, std::nullopt, false};
        // A copy, because the key byte is rewritten for the reply and the stored value must stay
        // as written.
        Bytes stored = values->second.at(key);
        if (rule.keyed && !stored.empty())
            stored[0] = parameters[0]; // the key as the request named it
        return Reply{0, GyxField{replyDescriptorOf(rule), stored}, false};
    }
    case 3: // save as startup
        m_startup[id] = m_current[id];
        return {};
    case 4: // load startup
        m_current[id] = m_startup[id];
        return {};
    case 5: // reset to default
        // An id without a factory value ends up with no keys, so a later read is refused, or for
        // 0x0C11 reports off.
        m_current[id] = m_defaults[id];
        return {};
    default:
        return Reply{invalidParameter, std::nullopt, false};
    }
}

// Does for the whole device what selectors 3, 4 and 5 do for one setting. A component that holds
// settings has to appear in all three cases, or it would drift from the rest. Reset changes
// m_current but not m_startup, so the factory values here last past a power cycle only if saved
// afterwards.
InertialDevice::Reply InertialDevice::startupSettings(const Bytes& data)
{
    if (data.empty())
        return Reply{invalidParameter, std::nullopt, false};
    switch (data[0])
    {
    case 3:
        m_startup = m_current;
        m_settings.saveStartup();
        m_surface.saveStartup();
        m_capabilities.saveStartup();
        return {};
    case 4:
        m_current = m_startup;
        m_settings.loadStartup();
        m_surface.loadStartup();
        m_capabilities.loadStartup();
        return {};
    case 5:
        m_current = m_defaults;
        m_settings.loadDefaults();
        m_surface.loadDefaults();
        m_capabilities.loadDefaults();
        return {};
    default:
        return Reply{invalidParameter, std::nullopt, false};
    }
}

std::vector<std::string> InertialDevice::settingsDump() const
{
    std::vector<std::string> lines;
    for (const auto& [id, values] : m_current)
        for (const auto& [key, value] : values)
            lines.push_back(
                settingLine(id, key < 0 ? std::nullopt : std::optional<Bytes>(Bytes{std::uint8_t(key)}), value));
    m_settings.dumpSettings(lines);
    m_surface.dumpSettings(lines);
    m_capabilities.dumpSettings(lines);
    // Sorted so that the order does not depend on which component holds a setting, which lets two
    // dumps be compared line by line.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Returns null when nothing is stored under the key. For 0x0C11 the classes 0x80 to 0x82 must be
// asked for by selector 1 to 3, as setting() stores them. The pointer leads into live storage that
// a later write or reload can replace, so use it at once and do not keep it.
const Bytes* InertialDevice::currentSetting(std::uint16_t id, int key) const
{
    // The message formats live with the capabilities, whichever command wrote them.
    if (id == 0x0C0F)
        return m_capabilities.storedFormat(static_cast<std::uint8_t>(key));
    const auto setting = m_current.find(id);
    if (setting == m_current.end())
        return nullptr;
    const auto value = setting->second.find(key);
    return value == setting->second.end() ? nullptr : &value->second;
}

} // namespace devsim
