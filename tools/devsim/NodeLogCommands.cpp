// The simulated node's sampling starts, erase, arm and trigger, and the reads of what it logged.
#include "tools/devsim/NodeResponder.h"

namespace devsim
{

namespace
{

constexpr std::uint8_t nodeCommandType = 0x00;
constexpr std::uint8_t nodeSuccessType = 0x22;
constexpr std::uint8_t nodeErrorType = 0x02;
// Follows the echoed id and address in an error reply to a logged-data read.
constexpr std::uint8_t loggedReadError = 1;

constexpr std::uint16_t armCommand = 0x000D;
constexpr std::uint16_t triggerCommand = 0x000E;
constexpr std::uint16_t legacyNonSyncCommand = 0x0038;
constexpr std::uint16_t nonSyncCommand = 0x0039;
constexpr std::uint16_t syncCommand = 0x003B;
constexpr std::uint16_t sessionInfoCommand = 0x0040;
constexpr std::uint16_t loggedDataCommand = 0x0041;
constexpr std::uint16_t eraseCommand = 0x0042;

// EEPROM word addresses. The first three tell a reader where a paged log stands, and setDatalog
// fills them.
constexpr std::uint16_t pageIndexWord = 0;
constexpr std::uint16_t pageOffsetWord = 2;
constexpr std::uint16_t sessionsWord = 4;
constexpr std::uint16_t flashIdWord = 136;
constexpr std::uint16_t activeChannelsWord = 12;
constexpr std::uint16_t collectionMethodWord = 38;
constexpr std::uint16_t sampleRateWord = 72;
constexpr std::uint16_t logOnly = 1;
constexpr std::uint16_t logAndTransmit = 3;
constexpr std::uint8_t defaultRateCode = 112;    // 2 Hz
constexpr std::uint32_t firstBlockMinor = 31758; // of major 10: checked blocks from here on

// Payload bytes a frame can carry: the first framing's length is one byte.
constexpr std::uint32_t firstFramingPayload = 255;
// Used when the configured chunk is 0.
constexpr std::uint32_t defaultChunk = 1000;

Bytes idAnd(std::uint16_t id, std::initializer_list<std::uint8_t> rest = {})
{
    Bytes payload;
    putU16(payload, id);
    payload.insert(payload.end(), rest);
    return payload;
}

} // namespace

// A paged log is found through the EEPROM words, a block log through the session info command, so
// only the paged case stores its position. A flash id already in the EEPROM is kept.
void NodeResponder::setDatalog(NodeDatalog datalog, std::uint32_t chunk)
{
    if (datalog.paged())
    {
        m_eeprom[pageIndexWord] = datalog.pageIndexWord();
        m_eeprom[pageOffsetWord] = datalog.pageOffset();
        m_eeprom[sessionsWord] = datalog.sessionCount();
    }
    else if (!m_eeprom.contains(flashIdWord))
        m_eeprom[flashIdWord] = 0; // 4 MiB
    m_datalog = std::move(datalog);
    m_loggedChunk = chunk;
}

void NodeResponder::failLoggedReads(const std::vector<LoggedReadFailures>& runs)
{
    // The 0 counts how many failures of the run have been given so far; the logged-data command
    // advances it.
    for (const LoggedReadFailures& run : runs)
        m_loggedReadFailures.emplace_back(run, 0);
}

// Returns the rate code the session was opened with, or nothing when the node does not log:
// another collection method, a paged log or a full flash.
std::optional<std::uint8_t> NodeResponder::startLogging(std::uint64_t startNs)
{
    const std::uint16_t method = word(collectionMethodWord);
    if (method != logOnly && method != logAndTransmit)
        return std::nullopt;
    const std::uint16_t rate = word(sampleRateWord);
    // A rate code has one byte, so a larger word such as 0xFFFF falls back to 2 Hz.
    const std::uint8_t rateCode = rate <= 0xFF ? static_cast<std::uint8_t>(rate) : defaultRateCode;
    // A word of 0xFFFF means channel 1 alone here, not all sixteen channels.
    const std::uint16_t channels = word(activeChannelsWord) == 0xFFFF ? 0x0001 : word(activeChannelsWord);
    // A node without a configured log gets an empty one, in the layout of its firmware: 10.31757
    // is paged, 10.31758 uses blocks. Passing m_loggedChunk back keeps the reply size as it was.
    if (!m_datalog)
    {
        const FirmwareVersion& firmware = m_settings.firmware;
        const bool paged = firmware.major < 10 || (firmware.major == 10 && firmware.minor < firstBlockMinor);
        setDatalog(NodeDatalog(NodeDatalogSettings{}, paged, rateCode, channels), m_loggedChunk);
    }
    // The header records each active channel's calibration as the node holds it now: the unit in the low
    // byte of the channel's action word, slope and offset after it.
    std::vector<LoggedCalibration> calibrations;
    // Goes up through the channels and skips inactive ones, because the session header matches
    // calibrations to active channels by position. With channels 1 and 3 active, channel 3's
    // calibration is the second entry.
    for (std::uint16_t channel = 1; channel <= 16; ++channel)
    {
        if ((channels & (1u << (channel - 1))) == 0)
            continue;
        const std::uint16_t action = calibrationWord(channel);
        // The slope lies 2 bytes after the action word, and the offset 4 bytes further, after the
        // slope's float.
        calibrations.push_back({static_cast<std::uint8_t>(word(action) & 0xFF),
                                loadFloat(static_cast<std::uint16_t>(action + 2)),
                                loadFloat(static_cast<std::uint16_t>(action + 6))});
    }
    if (!m_datalog->startSession(startNs, rateCode, channels, calibrations))
        return std::nullopt;
    return rateCode;
}

void NodeResponder::logSweeps(std::uint64_t count)
{
    if (m_datalog)
        m_datalog->logSweeps(count);
}

void NodeResponder::stopLogging()
{
    // Also writes the last, shorter block of sweeps.
    if (m_datalog)
        m_datalog->endSession();
}

// The reply is 0x05, the 264 page bytes and their 16-bit sum, which leaves out the 0x05. The sum
// wraps: a page of 0xFF adds up to 67,320 and is sent as 1,784.
Bytes NodeResponder::datalogPage(std::uint16_t page) const
{
    Bytes out{0x05};
    std::uint16_t sum = 0;
    for (std::uint8_t byte : m_datalog->page(page))
    {
        out.push_back(byte);
        sum = static_cast<std::uint16_t>(sum + byte);
    }
    putU16(out, sum);
    return out;
}

void NodeResponder::addSamplingCommands()
{
    using Frames = std::vector<WirelessFrame>;
    // Wraps a handler so that a payload of any other size gets no reply. The handlers can
    // therefore index the payload up to that size without checking again.
    const auto sized = [](std::size_t size, Command command) -> Command
    {
        return [size, command](const WirelessFrame& frame, TimePoint now)
        { return frame.payload.size() == size ? command(frame, now) : Frames{}; };
    };

    m_commands[syncCommand] = sized(2,
                                    [this](const WirelessFrame& c, TimePoint)
                                    {
                                        m_samplingStarted = true;
                                        return Frames{reply(c, flag0, nodeSuccessType, idAnd(syncCommand, {0}))};
                                    });
    // Starts sampling like the other two start commands, but sends no reply.
    m_commands[legacyNonSyncCommand] = sized(2,
                                             [this](const WirelessFrame&, TimePoint)
                                             {
                                                 m_samplingStarted = true;
                                                 return Frames{};
                                             });
    // The payload is the id and 8 more bytes, which are not looked at. The reply is the id alone,
    // without the zero byte that the synchronised start adds.
    m_commands[nonSyncCommand] = sized(10,
                                       [this](const WirelessFrame& c, TimePoint)
                                       {
                                           m_samplingStarted = true;
                                           return Frames{reply(c, flag0, nodeSuccessType, idAnd(nonSyncCommand))};
                                       });
    m_commands[eraseCommand] = sized(2,
                                     [this](const WirelessFrame& c, TimePoint)
                                     {
                                         // Success is reported even when there is no log to erase.
                                         if (m_datalog)
                                             m_datalog->erase();
                                         return Frames{reply(c, flag0, nodeSuccessType, idAnd(eraseCommand))};
                                     });
    // The message may be up to 50 bytes.
    m_commands[armCommand] = [this](const WirelessFrame& c, TimePoint)
    {
        // 52 is the 2-byte id plus the longest message.
        if (c.payload.size() < 2 || c.payload.size() > 52)
            return Frames{};
        // Answers with the command type, unlike the other replies here, which use the success or
        // error type.
        return Frames{reply(c, flag0, nodeCommandType, idAnd(armCommand, {0}))};
    };
    // Accepted at any size, without a reply or a change of state.
    m_commands[triggerCommand] = [](const WirelessFrame&, TimePoint) { return Frames{}; };

    m_commands[sessionInfoCommand] = sized(2,
                                           [this](const WirelessFrame& c, TimePoint)
                                           {
                                               Bytes payload = idAnd(sessionInfoCommand);
                                               // A paged log is reported like no log at all, with
                                               // zeros for the count, start address and size.
                                               const bool blocks = m_datalog && !m_datalog->paged();
                                               putU16(payload, blocks ? m_datalog->sessionCount() : 0);
                                               putU32(payload, blocks ? m_datalog->startAddress() : 0);
                                               putU32(payload, blocks ? m_datalog->loggedBytes() : 0);
                                               return Frames{reply(c, flag0, nodeSuccessType, payload)};
                                           });
    m_commands[loggedDataCommand] =
        sized(6,
              [this](const WirelessFrame& c, TimePoint)
              {
                  const std::uint32_t address = (static_cast<std::uint32_t>(c.payload[2]) << 24) |
                                                (static_cast<std::uint32_t>(c.payload[3]) << 16) |
                                                (static_cast<std::uint32_t>(c.payload[4]) << 8) | c.payload[5];
                  // The id and address take 6 bytes of each reply, which leaves 249 bytes of data
                  // in the first framing. A larger configured chunk is cut to that.
                  const std::uint32_t fits =
                      c.framing == Framing::first ? firstFramingPayload - 6 : 0xFFFF - 6; // id and address first
                  const std::uint32_t chunk = std::min(m_loggedChunk ? m_loggedChunk : defaultChunk, fits);
                  Bytes payload(c.payload.begin(), c.payload.end());
                  // Failed reads do not count as answered, so a run keeps its place until its
                  // count is used up. With N=2 and after=3, reads 1 to 3 succeed, 4 and 5 fail,
                  // and 6 succeeds. The run is taken by reference so that its failure count is
                  // kept between commands.
                  for (auto& [run, failed] : m_loggedReadFailures)
                      if (m_loggedReadsAnswered >= run.after && failed < run.count)
                      {
                          ++failed;
                          payload.push_back(loggedReadError);
                          return Frames{reply(c, flag0, nodeErrorType, payload)};
                      }
                  ++m_loggedReadsAnswered;
                  // Without a log, with a paged one or past the end of the flash, the reply is
                  // still a success, carrying only the id and address.
                  if (m_datalog)
                  {
                      const Bytes data = m_datalog->read(address, chunk);
                      payload.insert(payload.end(), data.begin(), data.end());
                  }
                  return Frames{reply(c, flag0, nodeSuccessType, payload)};
              });
}

} // namespace devsim
