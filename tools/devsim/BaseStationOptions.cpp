/*
 * Turns the base station's command-line options into a BaseStationOptions and holds the help text
 * that describes them. parseBaseStationOption takes one option at a time, fetches its value
 * through a callback and stores the result in the base, the per-node entries or the list of
 * sampling nodes. Small helpers split the compound values, and parseNodeSettings reads the
 * colon-separated description of a node. Bad text is reported by throwing std::invalid_argument,
 * while an option that is not known here gives false. Since each option is stored as it is read, a
 * later one overrides an earlier one for the same single setting.
 */
#include "tools/devsim/BaseStationOptions.h"
#include "tools/devsim/NodeModels.h"
#include "tools/devsim/NodeReports.h"

#include "tools/devsim/OptionNumber.h"
#include "tools/devsim/SimulatedNode.h"

#include <array>
#include <stdexcept>

namespace devsim
{

namespace
{

// "LOC=VALUE" with an even location.
std::pair<std::uint16_t, unsigned long> locationAndValue(const std::string& text, const std::string& option,
                                                         unsigned long maxValue)
{
    // The first '=' splits the text: 90=15 gives location 90 and value 15.
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos)
        throw std::invalid_argument(option + " takes LOCATION=VALUE, for example 90=15");
    // The cap of 0xFFFE is the highest even location, and it keeps the narrowing cast from losing
    // bits. Odd locations are refused separately, because words start at even addresses.
    const auto location = static_cast<std::uint16_t>(parseOptionNumber(text.substr(0, equals), option, 0xFFFE));
    if (location % 2 != 0)
        throw std::invalid_argument(option + ": EEPROM locations are even: " + text);
    // The caller sets the limit: 0xFFFF where a whole word is stored, 0xFF where the value is an
    // error code.
    return {location, parseOptionNumber(text.substr(equals + 1), option, maxValue)};
}

// "ADDRESS<separator>REST": the address of a node and the rest of the text.
std::pair<std::uint32_t, std::string> nodeAndRest(const std::string& text, char separator, const std::string& option)
{
    // Only the first separator counts, so the rest may hold more of them. 7:1024=1 gives node 7
    // and "1024=1", which locationAndValue can split again, and a file path with a colon in it
    // stays whole.
    const std::size_t at = text.find(separator);
    if (at == std::string::npos)
        throw std::invalid_argument(option + " takes ADDRESS" + separator + "...: " + text);
    return {static_cast<std::uint32_t>(parseOptionNumber(text.substr(0, at), option, 0xFFFFFFFF)), text.substr(at + 1)};
}

// Reads a decimal number that may be negative and must lie in min..max, both included.
long signedNumberOf(const std::string& text, const std::string& option, long min, long max)
{
    std::size_t used = 0;
    long value = 0;
    try
    {
        value = std::stol(text, &used, 10);
    }
    catch (const std::exception&)
    {
        // Text without a number and a number too large for long both end up as zero characters
        // used, so they get the same message as the other bad values below.
        used = 0;
    }
    // stol stops quietly at the first character it cannot use, so the count is compared with the
    // length: -40dB uses 3 of 5 characters and is refused.
    if (used == 0 || used != text.size() || value < min || value > max)
        throw std::invalid_argument("bad value for " + option + ": " + text);
    return value;
}

std::uint32_t modelNumberOf(const std::string& text)
{
    // Names are tried first; a plain number is taken even if no model in the table has it.
    if (const auto number = baseStationModelNumber(text))
        return *number;
    // Only pure decimal digits go to the number parser. Everything else, such as a misspelt name,
    // 0x10 or empty text, falls through to the error that lists the valid names.
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos)
        return static_cast<std::uint32_t>(parseOptionNumber(text, "--model", 99999999));
    std::string names;
    for (const BaseStationModel& model : baseStationModels)
        names += std::string(" ") + model.name;
    throw std::invalid_argument("--model takes a number or one of:" + names);
}

std::uint32_t nodeModelNumberOf(const std::string& text)
{
    // Same order as modelNumberOf, but looked up in the table of node models.
    if (const auto number = nodeModelNumber(text))
        return *number;
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos)
        return static_cast<std::uint32_t>(parseOptionNumber(text, "--node-model", 99999999));
    std::string names;
    for (const NodeModel& model : nodeModels)
        names += std::string(" ") + model.name;
    throw std::invalid_argument("--node-model takes a number or one of:" + names);
}

} // namespace

FirmwareVersion parseFirmwareVersion(const std::string& text)
{
    // Collects the pieces between dots, however many there are, and judges their number
    // afterwards: 5.39166.0 becomes 5, 39166 and 0.
    std::vector<unsigned long> parts;
    std::size_t from = 0;
    while (true)
    {
        const std::size_t dot = text.find('.', from);
        // On the last piece dot is npos, so the length is far too large and substr cuts it at the
        // end of the text. The piece is stored before the loop ends, so there is at least one.
        parts.push_back(parseOptionNumber(text.substr(from, dot - from), "--firmware", 0xFFFFFFFF));
        if (dot == std::string::npos)
            break;
        from = dot + 1;
    }
    // The patch may be left out and then counts as 0: 5.39166 equals 5.39166.0.
    if (parts.size() < 2 || parts.size() > 3)
        throw std::invalid_argument("--firmware takes MAJOR.MINOR.PATCH, for example 5.39166.0");
    FirmwareVersion version{static_cast<std::uint32_t>(parts[0]), static_cast<std::uint32_t>(parts[1]),
                            parts.size() == 3 ? static_cast<std::uint32_t>(parts[2]) : 0u};
    // Word 108 holds the major in its high byte; from major 4 on the minor spans the low byte and word 110.
    const unsigned long maxMinor = version.major >= 4 ? 0xFFFFFF : 0xFF;
    // With major 5, minor 39166 (0x98FE) fits the 24 bits. With major 3 the limit is one byte, so
    // 3.300 is refused while 3.255 passes.
    if (version.major > 0xFF || version.minor > maxMinor)
        throw std::invalid_argument("--firmware " + text + " does not fit the firmware words");
    return version;
}

// Returns true once the option is stored and false if its name is unknown here. value() is called
// only inside a matching branch and at most once, so an unknown option, or --legacy-only, which
// takes no value, does not fetch one. Keep it so when adding a branch: a second call could fetch
// something else.
bool parseBaseStationOption(BaseStationOptions& options, const std::string& option,
                            const std::function<const std::string&()>& value)
{
    if (option == "--node")
        options.nodes.push_back(parseNodeSettings(value()));
    else if (option == "--frequency")
        options.base.frequency = static_cast<std::uint8_t>(parseOptionNumber(value(), option, 26, 11));
    else if (option == "--framing")
    {
        // Each choice replaces the whole list, so a second --framing does not add to the first.
        // The third framing is not offered here; a node asks for it with framing=3 in --node.
        const std::string& which = value();
        if (which == "1")
            options.dataFramings = {Framing::first};
        else if (which == "2")
            options.dataFramings = {Framing::second};
        else if (which == "mixed")
            options.dataFramings = {Framing::first, Framing::second};
        else
            throw std::invalid_argument("--framing takes 1, 2 or mixed");
    }
    else if (option == "--firmware")
        options.base.firmware = parseFirmwareVersion(value());
    else if (option == "--model")
        options.base.model = modelNumberOf(value());
    else if (option == "--eeprom")
    {
        // Each location has one entry, so repeating the option for the same location keeps the
        // last word.
        const auto [location, word] = locationAndValue(value(), option, 0xFFFF);
        options.base.eeprom[location] = static_cast<std::uint16_t>(word);
    }
    else if (option == "--eeprom-error")
    {
        const auto [location, code] = locationAndValue(value(), option, 0xFF);
        options.base.eepromErrors[location] = static_cast<std::uint8_t>(code);
    }
    else if (option == "--eeprom-write-error")
    {
        // Kept in a table apart from the one for --eeprom-error, so that a location can refuse
        // writes and still be read.
        const auto [location, code] = locationAndValue(value(), option, 0xFF);
        options.base.writeErrors[location] = static_cast<std::uint8_t>(code);
    }
    else if (option == "--legacy-only")
        options.base.legacyOnly = true;
    else if (option == "--restart-ms")
        options.base.restartMs = static_cast<unsigned>(parseOptionNumber(value(), option, 600000));
    else if (option == "--log")
        options.base.logPath = value();
    else if (option == "--arm-refusals")
        options.base.armRefusals = static_cast<unsigned>(parseOptionNumber(value(), option, 1000000));
    else if (option == "--power-cut-after")
        options.base.powerCutAfter = static_cast<unsigned>(parseOptionNumber(value(), option, 1000000, 1));
    else if (option == "--image-out")
        options.base.imageOut = value();
    else if (option == "--boot-refusals")
        options.base.bootRefusals = static_cast<unsigned>(parseOptionNumber(value(), option, 1000000));
    else if (option == "--stall")
    {
        // 0xB2B3:4000 is split at the colon into the command id and 4000 ms; the id must fit 16
        // bits and the time may be up to ten minutes. There is one stall setting, so a second
        // --stall replaces the first.
        const std::string text = value();
        const std::size_t colon = text.find(':');
        if (colon == std::string::npos)
            throw std::invalid_argument("--stall takes ID:MS, for example 0xB2B3:4000");
        options.base.stall = {static_cast<std::uint16_t>(parseOptionNumber(text.substr(0, colon), option, 0xFFFF)),
                              static_cast<unsigned>(parseOptionNumber(text.substr(colon + 1), option, 600000))};
    }
    else if (option == "--node-firmware")
    {
        // The --node-... options for one address gather in the same nodeEeproms entry, in any
        // order. They do not add the node to options.nodes; only --node does that.
        const auto [node, version] = nodeAndRest(value(), '=', option);
        options.nodeEeproms[node].firmware = parseFirmwareVersion(version);
    }
    else if (option == "--node-page-damage")
    {
        // The page is parsed as a number up to 0xFFFF, as it is kept in 16 bits.
        const auto [node, page] = nodeAndRest(value(), ':', option);
        options.nodeEeproms[node].damagedPage = static_cast<std::uint16_t>(parseOptionNumber(page, option, 0xFFFF));
    }
    else if (option == "--node-image-out")
    {
        const auto [node, path] = nodeAndRest(value(), ':', option);
        options.nodeEeproms[node].imageOut = path;
    }
    else if (option == "--node-power-cut")
    {
        // The count has a lower bound of 1, because the cut comes after a page write and there is
        // no write number 0.
        const auto [node, count] = nodeAndRest(value(), ':', option);
        options.nodeEeproms[node].powerCutAfter = static_cast<unsigned>(parseOptionNumber(count, option, 1000000, 1));
    }
    else if (option == "--node-eeprom")
    {
        // Two splits: 7:1024=1 first gives node 7 and "1024=1", then location 1024 and word 1. The
        // location must be even here too.
        const auto [node, rest] = nodeAndRest(value(), ':', option);
        const auto [location, word] = locationAndValue(rest, option, 0xFFFF);
        options.nodeEeproms[node].eeprom[location] = static_cast<std::uint16_t>(word);
    }
    else if (option == "--node-model")
    {
        // The separator is '=' because a single value follows the address; the forms with ':' are
        // followed by a location, page, command, count or path.
        const auto [node, name] = nodeAndRest(value(), '=', option);
        options.nodeEeproms[node].model = nodeModelNumberOf(name);
    }
    else if (option == "--node-protocol")
    {
        const auto [node, protocol] = nodeAndRest(value(), '=', option);
        // The protocol is stored as the node's EEPROM word 1024, the same entry that --node-eeprom
        // ADDR:1024=WORD sets, so the later of the two options decides the word. The flag below
        // stays set either way.
        options.nodeEeproms[node].eeprom[1024] = static_cast<std::uint16_t>(parseOptionNumber(protocol, option, 1));
        options.nodeEeproms[node].oneProtocol = true;
    }
    else if (option == "--node-refuse")
    {
        // Refusals add up: repeating the option with another command keeps the earlier ones.
        const auto [node, command] = nodeAndRest(value(), ':', option);
        options.nodeEeproms[node].refusedCommands.insert(
            static_cast<std::uint16_t>(parseOptionNumber(command, option, 0xFFFF)));
    }
    else if (option == "--node-cal-flag")
    {
        // The three flag options that follow differ only in the field they fill; each flag is one
        // byte, hence the limit of 0xFF.
        const auto [node, flag] = nodeAndRest(value(), '=', option);
        options.nodeEeproms[node].autoCalFlag = static_cast<std::uint8_t>(parseOptionNumber(flag, option, 0xFF));
    }
    else if (option == "--node-cal-error")
    {
        const auto [node, flag] = nodeAndRest(value(), '=', option);
        options.nodeEeproms[node].calErrorFlag = static_cast<std::uint8_t>(parseOptionNumber(flag, option, 0xFF));
    }
    else if (option == "--node-balance-error")
    {
        const auto [node, flag] = nodeAndRest(value(), '=', option);
        options.nodeEeproms[node].balanceErrorFlag = static_cast<std::uint8_t>(parseOptionNumber(flag, option, 0xFF));
    }
    else if (option == "--node-eeprom-error")
    {
        // The same double split as --node-eeprom, but the value is an error code and must fit one
        // byte.
        const auto [node, rest] = nodeAndRest(value(), ':', option);
        const auto [location, code] = locationAndValue(rest, option, 0xFF);
        options.nodeEeproms[node].eepromErrors[location] = static_cast<std::uint8_t>(code);
    }
    else if (option == "--rssi")
    {
        const std::string& text = value();
        const std::size_t comma = text.find(',');
        if (comma == std::string::npos)
            throw std::invalid_argument("--rssi takes NODE,BASE in dBm, for example -40,-50");
        // In the second framing a signal strength travels as one byte holding dBm + 205, so
        // -205..50 is exactly what fits: -205 becomes 0, -40 becomes 165 and 50 becomes 255.
        options.base.nodeRssi = static_cast<std::int16_t>(signedNumberOf(text.substr(0, comma), option, -205, 50));
        options.base.rssi = static_cast<std::int16_t>(signedNumberOf(text.substr(comma + 1), option, -205, 50));
    }
    else if (option == "--base-received")
    {
        const std::string& text = value();
        const std::size_t comma = text.find(',');
        // Without a comma the substr covers the whole text, so a single number works as well.
        options.base.baseReceivedMs = static_cast<unsigned>(parseOptionNumber(text.substr(0, comma), option, 3600000));
        // The answer time is limited by the announced time, which must therefore be stored first:
        // 500,200 is accepted and 500,600 is refused. Without a comma baseAnswerMs is left as it
        // was.
        if (comma != std::string::npos)
            options.base.baseAnswerMs =
                static_cast<unsigned>(parseOptionNumber(text.substr(comma + 1), option, *options.base.baseReceivedMs));
    }
    else if (option == "--batch-words")
        options.base.batchWords = static_cast<std::uint16_t>(parseOptionNumber(value(), option, 1000));
    else if (option == "--data-seconds")
        options.dataSeconds = static_cast<unsigned>(parseOptionNumber(value(), option, 86400));
    else
        return false;
    // Reached by each branch that stored something; bad values have left by exception before this.
    return true;
}

// The help is plain text that nothing ties to the parser. An option, limit, mode name or default
// that changes elsewhere has to be changed here by hand as well.
std::string baseStationUsage()
{
    return "basestation options:\n"
           "  --node ADDR[:MODE][:rate=CODE][:mask=BITS][:type=CODE][:rssi=DBM]\n"
           "                        a node (repeatable) that answers node commands; with a MODE, rate, mask or\n"
           "                        type it also samples from the start; MODE: ldc (default), ldc2, sync, sync2,\n"
           "                        buffered, buffered2, math, syncmath, diagnostic, beaconecho, anglestrain,\n"
           "                        anglestrain2, roller, digital, digitalanalog, shm, shm2, bearing, bearingraw;\n"
           "                        rate: the one-byte rate code (110 = 8 Hz; sync 108 = 32 Hz); mask: channels\n"
           "                        (0x0003); type: data type (3 words, 2 floats)\n"
           "        [:framing=3][:bins=N][:bad=N][:conflict]\n"
           "                        framing=3: the node's data in the third framing (ldc2, sync2, math,\n"
           "                        syncmath, shm2 with bins=N bins, diagnostic, beaconecho, anglestrain,\n"
           "                        anglestrain2); bad=N: every Nth data frame one byte short, one byte long or\n"
           "                        with a wrong checksum in turn (logged); conflict: beacon echoes say conflict\n"
           "  --framing 1|2|mixed   framing of data frames (replies use the framing of the command)\n"
           "  --frequency N         radio channel 11..26 (15), EEPROM word 90\n"
           "  --firmware M.m.p      firmware version in words 108 and 110 (5.39166.0)\n"
           "  --model NAME|N        model in words 46 and 48, by name or number (kivoBase_200)\n"
           "  --eeprom LOC=WORD     an EEPROM word (repeatable), 0xFFFF included; over the factory image:\n"
           "                        serial number 1 (words 20 and 22 hold 0 and 1), 5 dBm (94; 0x640B\n"
           "                        below firmware 4), region USA (280 = 0), the first radio protocol\n"
           "                        (1024 = 0), buttons disabled and analog pairing off (224, 226, 228,\n"
           "                        230, 356 = 0) where the model has them; other words read 0xFFFF\n"
           "  --eeprom-error LOC=CODE  refuse framed access to LOC with CODE (legacy forms: 0x21)\n"
           "  --eeprom-write-error LOC=CODE  read LOC but refuse writes to it with CODE\n"
           "  --legacy-only         answer the raw legacy commands only\n"
           "  --restart-ms MS       silence after a power cycle or a restart through word 250 (300); a\n"
           "                        radio reset is silent for 50 ms or this, whichever is shorter\n"
           "  --log FILE            one line per received command, its bytes in hex\n"
           "  --arm-refusals N      refuse this many upgrade arms (0x32) before taking one\n"
           "  --power-cut-after N   once, power lost right after the N-th upgrade page or bootloader row\n"
           "  --image-out FILE      write a taken firmware image (a HEX model: its flash) there\n"
           "  --boot-refusals N     the bootloader answers \"N\" to this many good frames first\n"
           "                        (HEX models, word 120 = 32, 33 or 34: a 0xC1 at 115200 baud within\n"
           "                        1 s of a restart enters the bootloader; --log lists its frames)\n"
           "  --stall ID:MS         once, hold the answers to framed commands of this id (0xB2B3: arm, 0xB2B4:\n"
           "                        finalize, 0xB2B2: page; the base station's or a node's) for MS from the first\n"
           "  --node-firmware ADDR=M.m.p  a node's firmware, words 108 and 110 (10.33392.0); from\n"
           "                        12.44849.0 on also protocol version 1.9 in word 124\n"
           "  --node-eeprom ADDR:LOC=WORD  a node's EEPROM word (repeatable); unset words read 0xFFFF\n"
           "  --node-page-damage ADDR:PAGE  keep that upgrade page with one byte changed\n"
           "  --node-image-out ADDR:FILE  write the node's taken firmware image there\n"
           "  --node-power-cut ADDR:N  once, restart the node into its bootloader after its N-th page write\n"
           "  --node-model ADDR=NAME  a node of that model (words 46, 48) with a default EEPROM image\n"
           "  --node-protocol ADDR=N  the node speaks radio protocol N (0 or 1, its word 1024) only: it hears\n"
           "                        the base station only while the base station's word 1024 names the same;\n"
           "                        below node firmware 11.0.0 (base station 5.0.0) the word names no\n"
           "                        protocol and the first is spoken\n"
           "  --node-refuse ADDR:0xCMD  the node refuses that long-running command (status 1)\n"
           "  --node-cal-flag ADDR=N  completion flag of the node's auto-calibration results (0: success)\n"
           "  --node-cal-error ADDR=N error flag of each channel in those results and of a shunt calibration\n"
           "  --node-balance-error ADDR=N  error flag of the node's framed auto-balance replies (0: success)\n"
           "  --node-eeprom-error ADDR:LOC=CODE  the node refuses framed access to LOC with CODE;\n"
           "                        words from 1024 are refused (code 1) below node firmware 10.0.0\n"
           "  --rssi NODE,BASE      signal strengths in dBm of node replies and data (-40,-55)\n"
           "  --base-received MS    announce each node command (0x34, MS ms to go), answer MS ms later\n"
           "                        (or ANSWER ms later: --base-received MS,ANSWER)\n"
           "  --batch-words N       pairs in a batch EEPROM reply (32)\n"
           "  --data-seconds S      sampling nodes stop after S s; then \"sent ADDR SWEEPS\" per node: the sweeps\n"
           "                        written to the connection\n"
           "  --reply-delay, --silent, --split-writes, --noise as for the other kinds\n";
}

// Reads ADDR followed by modes and key=value settings in any order. The loop only collects them;
// the defaults and checks that depend on several settings come after it, when mode, rate, framing
// and mask are all final.
NodeSettings parseNodeSettings(const std::string& text)
{
    using Mode = NodeSettings::Mode;
    // The size is written out, so it must grow with the list. Too many entries do not compile, but
    // a size larger than the list would leave null names, which the comparison with the text below
    // must not meet.
    static const std::array<std::pair<const char*, Mode>, 19> modes{{
        {"ldc", Mode::ldc},
        {"ldc2", Mode::ldc2},
        {"sync", Mode::sync},
        {"sync2", Mode::sync2},
        {"buffered", Mode::buffered},
        {"buffered2", Mode::buffered2},
        {"math", Mode::math},
        {"syncmath", Mode::syncmath},
        {"diagnostic", Mode::diagnostic},
        {"beaconecho", Mode::beaconecho},
        {"anglestrain", Mode::anglestrain},
        {"anglestrain2", Mode::anglestrain2},
        {"roller", Mode::roller},
        {"digital", Mode::digital},
        {"digitalanalog", Mode::digitalanalog},
        {"shm", Mode::shm},
        {"shm2", Mode::shm2},
        {"bearing", Mode::bearing},
        {"bearingraw", Mode::bearingraw},
    }};
    // 5:sync:rate=110 becomes "5", "sync" and "rate=110". A piece is stored before the end is
    // tested, so parts[0] exists even for empty text.
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (true)
    {
        const std::size_t colon = text.find(':', from);
        parts.push_back(text.substr(from, colon - from));
        if (colon == std::string::npos)
            break;
        from = colon + 1;
    }

    NodeSettings settings;
    settings.address = static_cast<std::uint32_t>(parseOptionNumber(parts[0], "address", 0xFFFFFFFF));
    // Remembers that a rate was given, in whatever mode, so that the synchronised default below
    // does not replace it.
    bool syncRate = false;
    for (std::size_t i = 1; i < parts.size(); ++i)
    {
        const std::string& part = parts[i];
        const std::size_t equals = part.find('=');
        // Tested before the mode names, since it has no '=' either and would otherwise be refused
        // as an unknown mode. It does not make the node sample.
        if (part == "conflict")
        {
            settings.conflict = true;
            continue;
        }
        if (equals == std::string::npos)
        {
            // Looks the name up among the modes. If several modes are given, the last one stays.
            bool known = false;
            for (const auto& [name, mode] : modes)
                if (part == name)
                {
                    settings.mode = mode;
                    known = true;
                }
            if (!known)
                throw std::invalid_argument("unknown node mode in --node: " + part);
            settings.samples = true;
            continue;
        }
        // The value is kept as text because each key has its own range. For rssi the text gives
        // the size without the sign: rssi=60 is stored as -60.
        const std::string key = part.substr(0, equals);
        const std::string value = part.substr(equals + 1);
        // These four keys describe the link or the form of the frames and do not start sampling:
        // 5:rssi=60 only answers commands, while 5:rate=110 also samples in the default mode. An
        // unknown key sets the flag too, but then throws below.
        if (key != "rssi" && key != "framing" && key != "bins" && key != "bad")
            settings.samples = true;
        if (key == "rate")
        {
            // A rate code is one byte, so 255 is the limit here; whether the code is a known one
            // is checked after the loop.
            settings.sampleRate = static_cast<std::uint8_t>(parseOptionNumber(value, "rate", 255));
            syncRate = true;
        }
        else if (key == "mask")
            settings.channels = static_cast<std::uint16_t>(parseOptionNumber(value, "mask", 0xFFFF));
        else if (key == "type")
            settings.dataType = static_cast<std::uint8_t>(parseOptionNumber(value, "data type", 15));
        else if (key == "rssi")
            settings.rssi = static_cast<std::int16_t>(-static_cast<long>(parseOptionNumber(value, "rssi", 120)));
        else if (key == "framing")
        {
            // The upper limit is left to the number parser and 0 is caught by hand. The cast then
            // relies on the Framing values being numbered 1 to 3 like the option.
            const auto framing = parseOptionNumber(value, "framing", 3);
            if (framing < 1)
                throw std::invalid_argument("framing in --node is 1, 2 or 3");
            settings.framing = static_cast<Framing>(framing);
        }
        else if (key == "bins")
            settings.bins = static_cast<std::uint32_t>(parseOptionNumber(value, "bins", 16000));
        else if (key == "bad")
            settings.bad = static_cast<std::uint32_t>(parseOptionNumber(value, "bad", 1000000));
        else
            throw std::invalid_argument("unknown node setting in --node: " + key);
    }
    // Done after the loop because the rate may come before the mode: 5:rate=112:sync keeps 112,
    // while 5:sync gets 108.
    if (!syncRate && (settings.mode == NodeSettings::Mode::sync || settings.mode == NodeSettings::Mode::sync2))
        settings.sampleRate = 108; // 32 Hz
    // This replaces even a rate that was given, unlike the default above.
    if (settings.mode == Mode::beaconecho)
        settings.sampleRate = 113; // one echo a second, whatever the rate
    // Mode and framing can come in either order, so the pair can be judged only now. The at(1)
    // finds an entry when framing=3 was in the text, since that part follows the address.
    if (settings.framing == Framing::third && !hasThirdFramingForm(settings.mode))
        throw std::invalid_argument("node " + std::to_string(settings.address) + ": mode " + parts.at(1) +
                                    " has no third-framing form");
    // Only 1 is refused: 0 passes, and from 2 on there are undamaged frames between the damaged
    // ones.
    if (settings.bad == 1)
        throw std::invalid_argument("bad=N takes N of 2 or more (every Nth frame damaged)");
    // A result of 0 marks a code that is not known. The check follows the defaults, so it sees the
    // rate that will really be used.
    if (samplesPerSecondOfCode(settings.sampleRate) == 0)
        throw std::invalid_argument("unknown sample-rate code in --node: " + std::to_string(settings.sampleRate));
    // mask=0 parses as a number but would leave the node without a channel to sample.
    if (settings.channels == 0)
        throw std::invalid_argument("a node needs at least one channel (mask)");
    // These three modes are limited to the low eight mask bits: mask=0x1FF is refused for sync but
    // accepted for sync2.
    if (settings.mode == NodeSettings::Mode::ldc || settings.mode == NodeSettings::Mode::sync ||
        settings.mode == NodeSettings::Mode::buffered)
        if (settings.channels > 0xFF)
            throw std::invalid_argument("the first packet forms carry channels 1-8 only (mask up to 0xFF)");
    return settings;
}

} // namespace devsim
