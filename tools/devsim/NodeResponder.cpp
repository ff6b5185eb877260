#include "tools/devsim/NodeResponder.h"

namespace devsim
{

namespace
{

constexpr std::uint8_t nodeCommandType = 0x00;
constexpr std::uint8_t nodeErrorType = 0x02;
constexpr std::uint8_t nodeSuccessType = 0x22;

constexpr std::uint8_t onlyFlag0 = flag0;
constexpr std::uint8_t allFlags = 0x0F;

constexpr std::uint16_t pingCommand = 0x0002;
constexpr std::uint16_t legacyReadCommand = 0x0003;
constexpr std::uint16_t legacyWriteCommand = 0x0004;
constexpr std::uint16_t readCommand = 0x0007;
constexpr std::uint16_t writeCommand = 0x0008;
constexpr std::uint16_t batchCommand = 0x000A;
constexpr std::uint16_t resetCommand = 0x0031;
constexpr std::uint16_t sleepCommand = 0x0032;

constexpr std::uint8_t rawPage = 0x05;
constexpr std::uint8_t rawSleep = 0x32;
constexpr std::size_t pageSize = 264;

constexpr std::uint16_t nodeAddressWord = 50;
constexpr std::uint16_t firmwareWord = 108;
constexpr std::uint16_t firmwareWord2 = 110;
constexpr std::uint16_t cyclePowerWord = 250;
constexpr std::uint16_t firstExtendedWord = 1024;
constexpr std::uint32_t firstExtendedMajor = 10;

std::uint16_t word16(const Bytes& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

Bytes withId(std::uint16_t id)
{
    Bytes payload;
    putU16(payload, id);
    return payload;
}

} // namespace

NodeResponder::NodeResponder(std::uint32_t address, const NodeEepromSettings& eeprom, std::int16_t nodeRssi,
                             std::int16_t baseRssi, unsigned restartMs, std::uint16_t batchWords)
    : m_address(address), m_settings(eeprom), m_nodeRssi(nodeRssi), m_baseRssi(baseRssi), m_restartMs(restartMs),
      m_batchWords(batchWords)
{
    m_eeprom[nodeAddressWord] = static_cast<std::uint16_t>(address);
    // Below major 10 the minor is the low byte of 108; from 10 on it spans that byte and word 110.
    const FirmwareVersion& firmware = eeprom.firmware;
    if (firmware.major >= firstExtendedMajor)
    {
        m_eeprom[firmwareWord] = static_cast<std::uint16_t>((firmware.major << 8) | ((firmware.minor >> 16) & 0xFF));
        m_eeprom[firmwareWord2] = static_cast<std::uint16_t>(firmware.minor & 0xFFFF);
    }
    else
        m_eeprom[firmwareWord] = static_cast<std::uint16_t>((firmware.major << 8) | (firmware.minor & 0xFF));
    for (const auto& [location, value] : eeprom.eeprom)
        m_eeprom[location] = value;
    addCommands();
}

std::uint16_t NodeResponder::word(std::uint16_t location) const
{
    const auto found = m_eeprom.find(location);
    return found == m_eeprom.end() ? 0xFFFF : found->second;
}

std::optional<std::uint8_t> NodeResponder::refusal(std::uint16_t location) const
{
    if (const auto found = m_settings.eepromErrors.find(location); found != m_settings.eepromErrors.end())
        return found->second;
    if (location >= firstExtendedWord && m_settings.firmware.major < firstExtendedMajor)
        return 1; // not supported: older firmware has no extended EEPROM
    return std::nullopt;
}

void NodeResponder::store(std::uint16_t location, std::uint16_t value, TimePoint now)
{
    m_eeprom[location] = value;
    if (location == cyclePowerWord && (value == 1 || value == 2))
        m_silentUntil = now + std::chrono::milliseconds(m_restartMs);
}

WirelessFrame NodeResponder::reply(const WirelessFrame& command, std::uint8_t flags, std::uint8_t type,
                                   Bytes payload) const
{
    WirelessFrame frame;
    frame.framing = command.framing;
    frame.flags = flags;
    frame.type = type;
    frame.address = m_address;
    frame.payload = std::move(payload);
    frame.nodeRssi = m_nodeRssi;
    frame.baseRssi = m_baseRssi;
    return frame;
}

void NodeResponder::addCommands()
{
    using Frames = std::vector<WirelessFrame>;
    const auto sized = [](std::size_t size, Command command) -> Command
    {
        return [size, command](const WirelessFrame& frame, TimePoint now)
        { return frame.payload.size() == size ? command(frame, now) : Frames{}; };
    };
    const auto third = [](const WirelessFrame& c) { return c.framing == Framing::third; };

    // First-framing nodes answer a ping as an error-typed reply without the id.
    m_commands[pingCommand] = sized(2,
                                    [this, third](const WirelessFrame& c, TimePoint)
                                    {
                                        if (third(c))
                                            return Frames{reply(c, flag0, nodeSuccessType, c.payload)};
                                        return Frames{reply(c, flag0, nodeErrorType, withId(0x0000))};
                                    });

    m_commands[resetCommand] = sized(3,
                                     [this](const WirelessFrame& c, TimePoint now)
                                     {
                                         const std::uint8_t kind = c.payload[2];
                                         if (kind != 1 && kind != 2)
                                             return Frames{};
                                         m_silentUntil = now + std::chrono::milliseconds(m_restartMs);
                                         return Frames{reply(c, onlyFlag0, nodeSuccessType, c.payload)};
                                     });

    m_commands[sleepCommand] = sized(2,
                                     [this](const WirelessFrame& c, TimePoint)
                                     {
                                         m_asleep = true;
                                         return Frames{reply(c, flag0, nodeSuccessType, c.payload)};
                                     });

    m_commands[legacyReadCommand] = sized(4,
                                          [this](const WirelessFrame& c, TimePoint)
                                          {
                                              const std::uint16_t location = word16(c.payload, 2);
                                              if (refusal(location))
                                                  return Frames{};
                                              Bytes payload;
                                              putU16(payload, word(location));
                                              return Frames{reply(c, allFlags, nodeCommandType, payload)};
                                          });

    m_commands[legacyWriteCommand] =
        sized(6,
              [this](const WirelessFrame& c, TimePoint now)
              {
                  const std::uint16_t location = word16(c.payload, 2);
                  if (refusal(location))
                      return Frames{};
                  store(location, word16(c.payload, 4), now);
                  return Frames{reply(c, allFlags, nodeCommandType, withId(legacyWriteCommand))};
              });

    m_commands[readCommand] =
        sized(4,
              [this, third](const WirelessFrame& c, TimePoint)
              {
                  const std::uint16_t location = word16(c.payload, 2);
                  Bytes payload = c.payload;
                  if (const auto code = refusal(location))
                  {
                      payload.push_back(*code);
                      return Frames{reply(c, onlyFlag0, nodeErrorType, payload)};
                  }
                  putU16(payload, word(location));
                  return Frames{reply(c, onlyFlag0, third(c) ? nodeSuccessType : nodeCommandType, payload)};
              });

    m_commands[writeCommand] =
        sized(6,
              [this, third](const WirelessFrame& c, TimePoint now)
              {
                  const std::uint16_t location = word16(c.payload, 2);
                  if (const auto code = refusal(location))
                  {
                      Bytes payload = c.payload;
                      payload.push_back(*code);
                      return Frames{reply(c, onlyFlag0, nodeErrorType, payload)};
                  }
                  store(location, word16(c.payload, 4), now);
                  return Frames{reply(c, onlyFlag0, third(c) ? nodeSuccessType : nodeCommandType, c.payload)};
              });

    m_commands[batchCommand] =
        sized(4,
              [this](const WirelessFrame& c, TimePoint)
              {
                  Bytes payload = withId(batchCommand);
                  std::uint32_t location = word16(c.payload, 2);
                  for (unsigned sent = 0; sent < m_batchWords && location <= 0xFFFE; location += 2)
                  {
                      if (refusal(static_cast<std::uint16_t>(location)))
                          continue;
                      putU16(payload, static_cast<std::uint16_t>(location));
                      putU16(payload, word(static_cast<std::uint16_t>(location)));
                      ++sent;
                  }
                  return Frames{reply(c, flag0, nodeSuccessType, payload)};
              });
}

std::vector<WirelessFrame> NodeResponder::answer(const WirelessFrame& command, TimePoint now)
{
    if (!listening(now) || command.payload.size() < 2)
        return {};
    const auto found = m_commands.find(word16(command.payload, 0));
    if (found == m_commands.end())
        return {};
    return found->second(command, now);
}

Bytes NodeResponder::answerRaw(const Bytes& command, TimePoint now)
{
    if (!listening(now) || command.empty())
        return {};
    if (command[0] == rawSleep)
    {
        m_asleep = true;
        return {};
    }
    if (command[0] != rawPage || command.size() < 5)
        return {};

    const std::uint16_t page = word16(command, 3);
    Bytes out{rawPage};
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < pageSize; i += 2)
    {
        const std::uint16_t value = word(static_cast<std::uint16_t>(page * pageSize + i));
        out.push_back(static_cast<std::uint8_t>(value >> 8));
        out.push_back(static_cast<std::uint8_t>(value));
        sum = static_cast<std::uint16_t>(sum + (value >> 8) + (value & 0xFF));
    }
    putU16(out, sum);
    return out;
}

} // namespace devsim
