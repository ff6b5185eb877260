/*
 * Turns the command line into one Options record and supplies the help text. parseOptions takes
 * the kind first and loads that kind's defaults, then walks the arguments once, storing each in
 * its field or offering it to the option parsers of other modules. Structured values go through
 * parseStream, parseTone and parseFieldValue, which read their numbers with parseOptionNumber or
 * wholeNumber. Rules that span several options are checked after the walk, so they hold whatever
 * the order of the arguments. Bad input leaves as std::invalid_argument, and the half-filled
 * record is dropped with it.
 */
#include "tools/devsim/Options.h"

#include "tools/devsim/GyxKinds.h"
#include "tools/devsim/InertialModels.h"
#include "tools/devsim/OptionNumber.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

namespace devsim
{

namespace
{

// "0x80:0x04/1+0x05/1": a data class and its fields, each with its decimation.
void parseStream(Options& options, const std::string& text)
{
    // Without a colon, find gives npos and substr(0, npos) is the whole text, so "0x80" alone is a
    // valid value: class 0x80 with no fields. The limit of 0xFF keeps the cast to eight bits from
    // dropping anything.
    const std::size_t colon = text.find(':');
    const auto dataClass = static_cast<std::uint8_t>(parseOptionNumber(text.substr(0, colon), "--stream", 0xFF));
    // parseOptionNumber was given an upper limit only, so the lower half of the byte is refused
    // here: 0x7F fails, 0x80 passes.
    if (dataClass < 0x80)
        throw std::invalid_argument("--stream takes a data class from 0x80");
    // operator[] creates the entry, and an entry with an empty list still counts: it stands for
    // the class's own format. Clearing makes a repeated --stream for the same class replace the
    // earlier fields instead of adding to them; other classes keep theirs.
    auto& fields = options.streams[dataClass];
    fields.clear();
    if (colon == std::string::npos)
        return;
    const std::string list = text.substr(colon + 1);
    // The condition is <=, so that an empty last piece is looked at too: "0x80:" and
    // "0x80:0x04/1+" both end in the missing-slash error. For "0x04/1+0x05/1" the pieces start at
    // 0 and 7, and the next start, 14, is past the length of 13.
    for (std::size_t start = 0; start <= list.size();)
    {
        // find gives npos for the last piece and min turns that into the list's length. Without
        // it, plus + 1 would wrap to 0 and the loop would begin again at the first field.
        const std::size_t plus = std::min(list.find('+', start), list.size());
        const std::string entry = list.substr(start, plus - start);
        const std::size_t slash = entry.find('/');
        if (slash == std::string::npos)
            throw std::invalid_argument("--stream takes fields as FIELD/DECIMATION");
        // Fields keep the order in which they were typed, and a field named twice is stored twice,
        // since the list is a vector. Both limits match the width of the cast that follows them.
        fields.emplace_back(static_cast<std::uint8_t>(parseOptionNumber(entry.substr(0, slash), "--stream", 0xFF)),
                            static_cast<std::uint16_t>(parseOptionNumber(entry.substr(slash + 1), "--stream", 0xFFFF)));
        start = plus + 1;
    }
}

// The whole text as a number, or nothing.
std::optional<double> wholeNumber(const std::string& text)
{
    std::size_t used = 0;
    double value = 0;
    try
    {
        // stod stops quietly at the first character it can't use and reports in used how many it
        // took. "5x" gives 5 with used at 1 of 2 characters, which the length comparison below
        // turns into a refusal.
        value = std::stod(text, &used);
    }
    catch (const std::exception&)
    {
        // Empty text, text that doesn't start with a number and values beyond the range of a
        // double end here, because stod throws for them. The callers then raise an error that
        // names their own option.
        return std::nullopt;
    }
    if (used == 0 || used != text.size())
        return std::nullopt;
    return value;
}

// A frequency in hertz, above 0 and at most 1 MHz.
double parseTone(const std::string& text)
{
    const std::optional<double> hz = wholeNumber(text);
    // The range is a negated "inside" test so that "nan", which stod accepts, is refused too:
    // comparisons with it are false. Written as "<= 0 or > 1e6", the test would let it through.
    if (!hz || !(*hz > 0 && *hz <= 1e6))
        throw std::invalid_argument("--tone takes a frequency in hertz above 0 and at most 1000000");
    return *hz;
}

// "0x8210:0=4": value 0 of field 0x8210 reads 4.
void parseFieldValue(Options& options, const std::string& text)
{
    const std::size_t colon = text.find(':');
    // The search for '=' starts at the colon, so an earlier '=' doesn't count and equals lies
    // behind colon once both are found. That keeps equals - colon - 1 from wrapping. In
    // "0x8210:0=4" colon is 6 and equals is 8, which leaves one character, "0", as the index.
    const std::size_t equals = text.find('=', colon == std::string::npos ? 0 : colon);
    if (colon == std::string::npos || equals == std::string::npos)
        throw std::invalid_argument("--field-value takes FIELD:N=V, for example 0x8210:0=4");
    const auto field = static_cast<std::uint16_t>(parseOptionNumber(text.substr(0, colon), "--field-value", 0xFFFF));
    // Indices run from 0 to 63. An empty one, as in "0x8210:=4", is refused by parseOptionNumber.
    const auto index = static_cast<unsigned>(parseOptionNumber(text.substr(colon + 1, equals - colon - 1),
                                                               "--field-value", 63));
    const std::optional<double> value = wholeNumber(text.substr(equals + 1));
    if (!value)
        throw std::invalid_argument("--field-value takes a number after '='");
    // The same FIELD:N given again overwrites its value; other indices of the field stay as they
    // were.
    options.fieldValues[field][index] = *value;
}

} // namespace

// args begins with the kind, so the caller must leave out the program's name. Where two arguments
// set the same field, the later one wins.
Options parseOptions(const std::vector<std::string>& args)
{
    if (args.empty())
        throw std::invalid_argument("no device kind given");
    Options options;
    options.kind = args[0];
    // The kind's defaults go in before the loop, so that --model-name, --model and --model-number
    // can override them. A kind that findGyxKind doesn't find raises no error here and keeps the
    // defaults written in Options.
    if (const GyxKind* kind = findGyxKind(options.kind))
    {
        options.modelName = kind->modelName;
        // The optional is dereferenced without a test, so the model of each kind must be one that
        // inertialModelNumber knows. Keep the two in step when adding a kind.
        options.modelNumber = *inertialModelNumber(kind->model);
        options.descriptorSets = kind->descriptorSets;
    }
    // Kept apart from Options because its fields can't tell: "--tcp 0" leaves tcpPort at 0 and pty
    // false, just as no link option at all would.
    bool haveLink = false;
    bool serialGiven = false;

    for (std::size_t i = 1; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        // Takes the next argument as the option's value and moves i onto it, so call it once per
        // value and only after the option's name has matched. arg still refers to the option
        // itself, which the error messages rely on. The returned reference points into args and
        // stays valid for the whole parse. Whatever comes next is taken, even text that starts
        // with "--".
        auto value = [&]() -> const std::string&
        {
            if (i + 1 >= args.size())
                throw std::invalid_argument(arg + " needs a value");
            return args[++i];
        };
        // The kind's own options first: some share a name with the inertial ones.
        if (options.kind == "basestation" && parseBaseStationOption(options.baseStation, arg, value))
            continue;
        // Nodes' logged data and the link's behaviours.
        if (options.kind == "basestation" && parseNodeLogOption(options.baseStation.log, arg, value))
            continue;
        // The base station's web-socket faces and link faults.
        if (options.kind == "basestation")
        {
            // Both names share one port field, and the later of them decides whether TLS is used.
            // The certificate and key may follow further on, so their presence is checked after
            // the loop.
            if (arg == "--ws" || arg == "--wss")
            {
                options.webSocketPort = static_cast<std::uint16_t>(parseOptionNumber(value(), arg, 65535));
                options.secureWebSocket = arg == "--wss";
                options.pty = false;
                haveLink = true;
                continue;
            }
            // Only the paths are stored here, and haveLink stays as it is: a certificate doesn't
            // choose a link.
            if (arg == "--tls-cert" || arg == "--tls-key")
            {
                (arg == "--tls-cert" ? options.tlsCertificate : options.tlsKey) = value();
                continue;
            }
            if (arg == "--drop-pings")
            {
                options.baseStation.base.dropPings = static_cast<unsigned>(parseOptionNumber(value(), arg, 1000000));
                continue;
            }
        }
        // --tcp and the --pty options set pty to opposite values, so the last one given decides
        // it. Port 0 is accepted and means any free port.
        if (arg == "--tcp")
        {
            options.tcpPort = static_cast<std::uint16_t>(parseOptionNumber(value(), arg, 65535));
            options.pty = false;
            haveLink = true;
        }
        else if (arg == "--pty")
        {
            options.pty = true;
            haveLink = true;
        }
        else if (arg == "--pty-link")
        {
            // The path implies --pty, which needn't be given as well.
            options.ptyLink = value();
            options.pty = true;
            haveLink = true;
        }
        else if (arg == "--reenumerate")
            options.reenumerateMs = static_cast<unsigned>(parseOptionNumber(value(), arg, 600000, 1));
        else if (arg == "--stop-at-eof")
            options.stopAtEndOfInput = true;
        else if (arg == "--model-name")
            options.modelName = value();
        else if (arg == "--model-number")
            options.modelNumber = value();
        else if (arg == "--model")
        {
            // Only the number changes, not modelName. --model-number writes the same field, so the
            // later of the two holds.
            const std::optional<std::string> number = inertialModelNumber(value());
            if (!number)
                throw std::invalid_argument("--model takes one of: " + inertialModelNames());
            options.modelNumber = *number;
        }
        else if (arg == "--serial")
        {
            // The flag, not the text, records that a serial number was given, so even an empty one
            // is kept and not replaced after the loop.
            options.serialNumber = value();
            serialGiven = true;
        }
        else if (arg == "--lot")
            options.lotNumber = value();
        else if (arg == "--device-options")
            options.deviceOptions = value();
        else if (arg == "--firmware")
            options.firmware = static_cast<std::uint16_t>(parseOptionNumber(value(), arg, 65535));
        else if (arg == "--reply-delay")
            options.replyDelayMs = static_cast<unsigned>(parseOptionNumber(value(), arg, 600000));
        else if (arg == "--silent")
            options.silent = true;
        else if (arg == "--nack" || arg == "--nack-read" || arg == "--nack-write")
        {
            // "0x0101:3" splits at 6 into command 0x0101 and code 3. The option's name picks one
            // of three separate maps, so a command can have one code for reads and another for
            // writes. Within a map, a repeated command takes the last code.
            const std::string& nackArg = value();
            const std::size_t colon = nackArg.find(':');
            if (colon == std::string::npos)
                throw std::invalid_argument(arg + " takes COMMAND:CODE, for example 0x0101:3");
            const auto command = static_cast<std::uint16_t>(parseOptionNumber(nackArg.substr(0, colon), arg, 0xFFFF));
            (arg == "--nack" ? options.nack : arg == "--nack-read" ? options.nackRead : options.nackWrite)[command] =
                static_cast<std::uint8_t>(parseOptionNumber(nackArg.substr(colon + 1), arg, 255));
        }
        else if (arg == "--wrong-echo")
            options.wrongEcho.insert(static_cast<std::uint16_t>(parseOptionNumber(value(), arg, 0xFFFF)));
        else if (arg == "--info-bytes")
            options.infoBytes = parseOptionNumber(value(), arg, 253);
        else if (arg == "--split-writes")
            options.splitSeed = static_cast<unsigned>(parseOptionNumber(value(), arg, 0xFFFFFFFF));
        else if (arg == "--noise")
            options.noise = true;
        else if (arg == "--device-time")
            options.deviceTime = parseOptionNumber(value(), arg, 0xFFFFFFFFFFFFFFFFul);
        else if (arg == "--rtk-status")
            options.rtkStatus = static_cast<std::uint32_t>(parseOptionNumber(value(), arg, 0xFFFFFFFFul));
        else if (arg == "--output-rate")
            options.outputRate = static_cast<std::uint32_t>(parseOptionNumber(value(), arg, 0xFFFF, 1));
        else if (arg == "--without")
        {
            const std::string& list = value();
            // "0x0C0E,0x0C0F" is cut at 6 and then at its length, 13; the next start, 14, ends the
            // loop. As start may equal the length, a trailing comma yields an empty item, which
            // parseOptionNumber refuses. A repeated --without adds to the set.
            for (std::size_t start = 0; start <= list.size();)
            {
                const std::size_t comma = std::min(list.find(',', start), list.size());
                options.without.insert(
                    static_cast<std::uint16_t>(parseOptionNumber(list.substr(start, comma - start), arg, 0xFFFF)));
                start = comma + 1;
            }
        }
        else if (arg == "--base-rate")
        {
            // The class goes up to 0xFF with no lower limit, unlike in --stream. A later rate for
            // the same class replaces the earlier one.
            const std::string& rateArg = value();
            const std::size_t colon = rateArg.find(':');
            if (colon == std::string::npos)
                throw std::invalid_argument("--base-rate takes CLASS:HZ, for example 0x80:100");
            const auto dataClass = static_cast<std::uint8_t>(parseOptionNumber(rateArg.substr(0, colon), arg, 0xFF));
            options.baseRates[dataClass] =
                static_cast<std::uint16_t>(parseOptionNumber(rateArg.substr(colon + 1), arg, 0xFFFF));
        }
        else if (arg == "--gnss-receivers")
            options.gnssReceivers = static_cast<unsigned>(parseOptionNumber(value(), arg, 2));
        else if (arg == "--short-ranges")
            options.shortRanges = static_cast<std::uint8_t>(parseOptionNumber(value(), arg, 0xFF));
        else if (arg == "--gps-flags")
            options.gpsFlags = static_cast<std::uint16_t>(parseOptionNumber(value(), arg, 0xFFFF));
        else if (arg == "--utc-unset")
            options.utcUnset = true;
        else if (arg == "--time-valid")
            options.displacementTimeStatus = static_cast<std::uint8_t>(parseOptionNumber(value(), arg, 1));
        else if (arg == "--comm-mode")
            options.communicationMode = static_cast<std::uint8_t>(parseOptionNumber(value(), arg, 6));
        else if (arg == "--receiver-fault")
            options.receiverFaults = static_cast<std::uint8_t>(parseOptionNumber(value(), arg, 3));
        else if (arg == "--stream")
            parseStream(options, value());
        else if (arg == "--settings-out")
            options.settingsOut = value();
        else if (arg == "--jitter")
            options.jitterMs = static_cast<unsigned>(parseOptionNumber(value(), arg, 60000));
        else if (arg == "--tone")
            options.toneHz = parseTone(value());
        else if (arg == "--field-value")
            parseFieldValue(options, value());
        else if (arg == "--jitter-seed")
            options.jitterSeed = static_cast<unsigned>(parseOptionNumber(value(), arg, 0xFFFFFFFF));
        else if (parseInertialEventOption(options.events, arg, value))
            continue;
        // The bootloader's options before the base station's, which share some of their names.
        else if (parseBootloaderOption(options.bootloader, arg, value))
            continue;
        else if (parseBaseStationOption(options.baseStation, arg, value))
            continue;
        else if (parseRtkModemOption(options.rtkModem, arg, value))
            continue;
        else if (parseProcessorModeOption(options.processors, arg, value))
            continue;
        else if (parseSettingsSurfaceOption(options.surface, arg, value))
            continue;
        else
            throw std::invalid_argument("unknown option " + arg);
    }
    // From here on the arguments are all read, and the checks look at the final state instead of
    // at single options.
    if (!haveLink)
        throw std::invalid_argument("give --tcp PORT or --pty");
    // pty is tested as well as the path, because a --tcp after --pty-link clears pty but leaves
    // ptyLink filled. The delay itself is at least 1, as parsing refuses 0.
    if (options.reenumerateMs && (!options.pty || options.ptyLink.empty()))
        throw std::invalid_argument("--reenumerate needs --pty-link PATH");
    // A --ws after --wss has cleared secureWebSocket by now, and then no certificate is asked for.
    if (options.secureWebSocket && (options.tlsCertificate.empty() || options.tlsKey.empty()))
        throw std::invalid_argument("--wss needs --tls-cert FILE and --tls-key FILE");
    // This has to wait for the end of the loop: the serial number derives from the model number,
    // which --model or --model-number may have changed at any point.
    if (!serialGiven)
        options.serialNumber = simulatedSerial(options.modelNumber, options.kind);
    return options;
}

std::string usage()
{
    // The text is written by hand and nothing ties it to parseOptions, so a new option needs its
    // line here too. Options parsed by other modules are described by those modules' own usage
    // functions, joined in below. The adjacent literals merge into one before the first +, which
    // therefore needs a std::string on its right.
    return "usage: quennix-devsim KIND (--tcp PORT | --pty) [options]\n"
           "  KIND: inertial, rtk, displacement, basestation, cloud (its options below)\n"
           "  --tcp PORT            listen on 127.0.0.1:PORT (0: any free port)\n"
           "  --pty                 serve a pseudo-terminal; once a command (0x0109 port 1, 0x0C40) changed its\n"
           "                        port's rate, 250 ms after the acknowledgement, the device reads only bytes\n"
           "                        the client sends at that rate\n"
           "  --pty-link PATH       the same, reached through the symbolic link PATH (its address)\n"
           "  --reenumerate MS      with --pty-link: at each restart of the device the link goes at once and\n"
           "                        names a new terminal MS later (inertial kinds)\n"
           "  The first line written to standard output is the port or the terminal's path.\n"
           "  The simulator runs until SIGTERM or SIGINT.\n"
           "  --stop-at-eof         end also when standard input closes (for test harnesses)\n"
           "inertial options (also of rtk and displacement: an RTK correction device of model_opx_rtk that\n"
           "  speaks sets 0x01 and 0x0F, a displacement sensor of node_digitalDemod that speaks 0x01, 0x11, 0x90):\n"
           "  --model-name TEXT --model-number TEXT --serial TEXT --lot TEXT --device-options TEXT\n"
           "  --model NAME          report the model number of a model of the table (default of inertial:\n"
           "                        model_opx_kt5_25)\n"
           "  The serial number is BBBB.00001 (the model's base number; BBBB-00001 of a displacement sensor)\n"
           "  unless --serial gives one.\n"
           "  --firmware N          firmware number (1105 reads as 1.1.5)\n"
           "  --reply-delay MS      answer commands after MS milliseconds\n"
           "  --silent              never answer\n"
           "  --nack CMD:CODE       answer command CMD (e.g. 0x0101) with error code CODE\n"
           "  --nack-read CMD:CODE  the same for reads of CMD only (function selector 2): its settings still take\n"
           "  --nack-write CMD:CODE the same for new settings of CMD only (function selector 1): it still reads\n"
           "  --wrong-echo CMD      acknowledge CMD as if it were another command\n"
           "  --info-bytes N        send N bytes of device information instead of 82\n"
           "  --split-writes SEED   split every write at random byte boundaries\n"
           "  --noise               stray bytes, bad checksums and truncated packets between packets\n"
           "  --device-time NS      start the device clock at NS nanoseconds since 1970 (UTC)\n"
           "  --rtk-status WORD     the RTK status word (0x0F01)\n"
           "  --output-rate HZ      the displacement output rate (0x1102), 1 to 65535, that the displacement set\n"
           "                        0x90 streams at (default 100)\n"
           "  --without CMD,...     neither list nor answer these commands (e.g. 0x0C0E,0x0C0F: an older model)\n"
           "  --base-rate CLASS:HZ  report this base rate for a data class (streaming keeps its own)\n"
           "  --gnss-receivers N    report N GNSS receivers (0-2, default 2)\n"
           "  --short-ranges TYPE   answer the sensor ranges of TYPE with one range fewer than the count\n"
           "  --gps-flags N         valid flags of the streamed GPS time fields (default: all valid)\n"
           "  --utc-unset           stream UTC time fields of zeros, as a receiver without time does\n"
           "  --time-valid 0|1      the status of the displacement time field 0x9004 (default 1)\n"
           "  --stream CLASS[:FIELD/DECIMATION+...]\n"
           "                        stream the data class from power-on, with these fields (repeatable)\n"
           "  --settings-out FILE   on SIGUSR1 and at exit write every setting the device keeps to FILE: a\n"
           "                        line per command id and instance (\"-\" for none) with the stored bytes, in\n"
           "                        hex, sorted; serial ports are addressed by type x 16 + number\n"
           "  --jitter MS           send each data packet up to MS milliseconds late, in order\n"
           "  --jitter-seed N       seed of the jitter\n"
           "  --tone HZ             float and double values of streamed fields become sines of HZ hertz\n"
           "  --field-value FIELD:N=V  value N of data field FIELD, counted in the field's layout, reads V in\n"
           "                        every streamed and polled packet (repeatable; 0x8210:0=4 filter state 4)\n"
           "  --comm-mode N         start in communication mode N (0-6); in the GNSS direct modes 5 and 6\n"
           "                        the device answers its system commands (set 0x7F) only\n"
           "  --receiver-fault MASK the continuous built-in test (0x0108) reports receiver 1 (1), 2 (2) or\n"
           "                        both (3) faulty\n"
           "  Data classes 0x80, 0x81, 0x82, 0x90, 0x91-0x95 and 0xA0 stream while 0x0C11 switches them on,\n"
           "  with the fields of their message format (0x0C0F, or 0x0C08-0x0C0A for 0x80-0x82) and the\n"
           "  device clock in their time fields.\n" +
           inertialEventUsage() + bootloaderUsage() + settingsSurfaceUsage() + rtkModemUsage() + processorModeUsage() +
           baseStationUsage() + nodeLogUsage() +
           "basestation link options:\n"
           "  --ws PORT             listen for a web-socket client on 127.0.0.1:PORT (0: any free port), any\n"
           "                        target; bytes travel in binary messages; a new client replaces the old\n"
           "  --wss PORT            the same over TLS, with --tls-cert FILE and --tls-key FILE (PEM)\n"
           "  --drop-pings N        leave the first N pings of the base station after each client connects\n"
           "                        unanswered\n";
}

} // namespace devsim
