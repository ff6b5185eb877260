// "importExportConfig": a device's whole configuration as ready-made command packets. POST writes them to a
// JSON document at a path the save dialog returned; PUT replays the packets the page took from such a
// document, after checking every one of them, so that a bad document sends nothing.
#include "Backend/FileDialogs.h"
#include "Backend/FileWrite.h"
#include "Backend/inertial/GyxDeviceRoutes.h"
#include "Backend/inertial/GyxLookupTables.h"
#include "Backend/inertial/InertialRoutes.h"
#include "Backend/inertial/InertialSensor.h"
#include "vexa/core/Error.h"
#include "vexa/inertial/GyxNodeFeatures.h"
#include "vexa/inertial/GyxTypes.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>

#include <cstdio>
#include <ctime>
#include <set>

namespace Quennix
{

namespace inertialroutes
{

namespace
{

// The device library's version as the document records it.
constexpr std::uint32_t vexaVersion[3] = {1, 0, 0};
// Written to the document on export. PUT receives only ids and packets, so this number is not
// checked there.
constexpr int documentVersion = 1;
// More packets than any export holds.
constexpr std::size_t maxImportPackets = 255;
// The port whose rate is read back after an import and saved with the connection.
constexpr std::uint8_t devicePort = 1;

// Same order of checks as for the feature routes, but lets through POST and PUT.
// importExportConfig relies on this when it treats everything that is not POST as an import.
std::shared_ptr<vexa::InertialNode> configNode(InertialSensor& device, const client::Request& request)
{
    gyxroutes::requireUsable(device);
    const HttpMethod method = gyxroutes::methodOf(request);
    if (method != HttpMethod::Post && method != HttpMethod::Put)
        gyxroutes::refuseMethod(request);
    std::shared_ptr<vexa::InertialNode> node = device.node();
    if (!node)
        throw ApiCallHandler::Error_NotConnected(device.name());
    return node;
}

// Upper case and padded to four digits, so 0x0C07 becomes "0C07". The result is the key of a
// setting in the document and its name when no other is known.
std::string hex4(std::uint16_t id)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", id);
    return text;
}

// Two digits per byte, high half first, so 0x0F becomes "0F". packetBytes reads this form back.
std::string hexOf(const vexa::Bytes& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t byte : bytes)
    {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

// Accepts both letter cases although hexOf writes upper case only. Anything else gives -1, which
// callers must test before using the value.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

boost::json::object versionOf(std::uint32_t major, std::uint32_t minor, std::uint32_t patch)
{
    boost::json::object version;
    version["major"] = major;
    version["minor"] = minor;
    version["patch"] = patch;
    return version;
}

// Starts a new line and indents it, for example by 8 blanks at depth 2.
void indent(std::string& out, int depth)
{
    out += '\n';
    out.append(static_cast<std::size_t>(depth) * 4, ' ');
}

// The document indented by four blanks per level, members in their order.
void writeIndented(std::string& out, const boost::json::value& value, int depth)
{
    // Only filled containers are spread over lines. Empty ones fall through to the last line of
    // the function and come out as {} or [].
    if (const boost::json::object* object = value.if_object(); object && !object->empty())
    {
        out += '{';
        bool first = true;
        for (const auto& member : *object)
        {
            out += first ? "" : ",";
            first = false;
            indent(out, depth + 1);
            // Turning the key into a JSON string first makes serialize add the quotes and escape
            // what needs escaping.
            out += boost::json::serialize(boost::json::string(member.key()));
            out += ": ";
            writeIndented(out, member.value(), depth + 1);
        }
        indent(out, depth);
        out += '}';
        return;
    }
    if (const boost::json::array* array = value.if_array(); array && !array->empty())
    {
        out += '[';
        for (std::size_t at = 0; at < array->size(); ++at)
        {
            out += at ? "," : "";
            indent(out, depth + 1);
            writeIndented(out, (*array)[at], depth + 1);
        }
        indent(out, depth);
        out += ']';
        return;
    }
    out += boost::json::serialize(value);
}

// Uses gmtime_r with a local buffer, so concurrent requests do not share the static one of gmtime.
// The text carries no time zone mark.
std::string utcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

// Reads the request, checks the path, reads the device, then writes the file. The reply lists each
// setting's id and whether it could be read, while the packets themselves go only into the file.
void exportConfig(InertialSensor& device, vexa::InertialNode& node, const client::Request& request,
                  ApiCallHandler::ResponseBody& reply)
{
    Xdr in(request);
    const std::string path = in.readString();
    const std::uint32_t major = in.readUint();
    const std::uint32_t minor = in.readUint();
    const std::uint32_t patch = in.readUint();
    in.readEnd();
    // Built once and thrown from every failing exit below, so a refused path and a failed write
    // give the same message.
    const ApiCallHandler::Error_Unknown writeFailure("Failed to write file: " + path);
    // Only where the user chose to save, under the name as typed, or beside a recording the user chose as its
    // settings document: nothing of the device is read otherwise.
    if (!isChosenSavePath(path) && !path.ends_with(".json"))
        throw writeFailure;
    try
    {
        // A chosen path gets here with any ending, other paths only when they end in .json. This
        // call then decides whether such a path is a permitted companion.
        requireChosenSavePathOrCompanion(path);
    }
    catch (const InvalidSavePath&)
    {
        throw writeFailure;
    }

    boost::json::object document;
    document["version"] = documentVersion;
    document["dateCreated"] = utcNow();
    document["quennixVersion"] = versionOf(major, minor, patch);
    document["vexaVersion"] = versionOf(vexaVersion[0], vexaVersion[1], vexaVersion[2]);

    const vexa::GyxDeviceInfo info = device.readDeviceInfo();
    const std::vector<vexa::SettingCommandBytes> settings = node.getConfigCommandBytes();
    boost::json::object deviceMember;
    deviceMember["name"] = info.modelName;
    deviceMember["modelNumber"] = info.modelNumber;
    deviceMember["serialNumber"] = info.serialNumber;
    deviceMember["firmwareVersion"] = std::to_string(info.fwVersion.majorPart()) + "." +
                                      std::to_string(info.fwVersion.minorPart()) + "." +
                                      std::to_string(info.fwVersion.patchPart());
    deviceMember["deviceOptions"] = info.deviceOptions;

    boost::json::object state;
    reply.writeUint(static_cast<std::uint32_t>(settings.size()));
    for (const vexa::SettingCommandBytes& setting : settings)
    {
        reply.writeUint(std::uint32_t{setting.commandId});
        // A setting that could not be read does not stop the export. It is flagged here and still
        // gets its entry in the document.
        reply.writeBool(!setting.readFailed);
        const std::string key = hex4(setting.commandId);
        boost::json::array packets;
        for (const vexa::ByteStream& packet : setting.commands)
            packets.emplace_back(hexOf(packet.data()));
        const std::string name = gyxCommandName(setting.commandId);
        boost::json::object member;
        // Without a known name the hexadecimal id stands in, so the member is never empty.
        member["name"] = name.empty() ? key : name;
        member["commands"] = std::move(packets);
        // The id is the key, so a second setting with the same id would replace the first.
        state[key] = std::move(member);
    }

    boost::json::object whole;
    whole["document"] = std::move(document);
    whole["device"] = std::move(deviceMember);
    whole["state"] = std::move(state);
    std::string text;
    writeIndented(text, whole, 0);
    text += '\n';
    try
    {
        // Comes last, so a failure while reading the device leaves the file at the path untouched.
        replaceFile(path, text);
    }
    catch (const std::runtime_error&)
    {
        throw writeFailure;
    }
}

// A packet text as bytes; empty with `reason` set when it is not whole hexadecimal pairs.
vexa::Bytes packetBytes(const std::string& text, std::string& reason)
{
    // An empty text passes this test and yields no bytes and no reason. Callers therefore have to
    // look at the reason, not at the result, to detect a refusal.
    if (text.size() % 2 != 0)
    {
        reason = "a packet of odd length";
        return {};
    }
    vexa::Bytes bytes;
    for (std::size_t at = 0; at < text.size(); at += 2)
    {
        const int high = hexDigit(text[at]);
        const int low = hexDigit(text[at + 1]);
        if (high < 0 || low < 0)
        {
            reason = "a packet with the non-hexadecimal pair \"" + text.substr(at, 2) + "\"";
            return {};
        }
        // For "1F" high is 1 and low is 15, giving 1 * 16 + 15 = 31.
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

// The message promises that nothing was sent, so this may only be called before sendCommandBytes.
// The id is taken at 32 bits so that one above 0xFFFF is shown in full; %04X sets a minimum width,
// not a maximum.
[[noreturn]] void refuseEntry(std::uint32_t id, const std::string& reason)
{
    char command[16];
    std::snprintf(command, sizeof command, "0x%04X", id);
    throw ApiCallHandler::Error_InvalidXdrData(std::string("command ") + command + ": " + reason +
                                               "; nothing was sent");
}

// Works in two phases: the first loop parses and checks the entire request, and only then does
// anything go to the device. New checks belong in the first phase.
void importConfig(InertialSensor& device, vexa::InertialNode& node, const client::Request& request,
                  ApiCallHandler::ResponseBody& reply)
{
    Xdr in(request);
    // An entry is at least its id and its packet count.
    const std::uint32_t count = in.readUint();
    // Id and packet count take four bytes each, so with a size of 80 a count of 11 is refused at
    // once, before the loop starts.
    if (count > in.size() / 8)
        throw ApiCallHandler::Error_InvalidXdrData("command count " + std::to_string(count) +
                                                   " needs more than the bytes left");
    std::vector<vexa::SettingCommandBytes> settings;
    std::set<std::uint32_t> ids;
    std::size_t packets = 0;
    vexa::GyxNodeFeatures& features = node.features();
    for (std::uint32_t n = 0; n < count; ++n)
    {
        const std::uint32_t id = in.readUint();
        const std::uint32_t packetCount = in.readUint();
        // Must come before the casts to 16 bits below, which would turn 0x10C01 into the different
        // command 0x0C01.
        if (id > 0xFFFF)
            refuseEntry(id, "not a command id");
        if (!ids.insert(id).second)
            refuseEntry(id, "listed twice");
        // A running total over all entries, tested before the packets of this entry are read: 200
        // in one entry and 56 in the next make 256 and are refused.
        packets += packetCount;
        if (packets > maxImportPackets)
            refuseEntry(id, "more than " + std::to_string(maxImportPackets) + " packets in all");
        if (!features.supportsCommand(static_cast<std::uint16_t>(id)))
            refuseEntry(id, "a command the device does not list");
        vexa::SettingCommandBytes setting;
        setting.commandId = static_cast<std::uint16_t>(id);
        for (std::uint32_t p = 0; p < packetCount; ++p)
        {
            std::string reason;
            const vexa::Bytes bytes = packetBytes(in.readString(), reason);
            if (!reason.empty())
                refuseEntry(id, reason);
            vexa::ByteStream packet;
            packet.appendBytes(bytes);
            // An empty text means the packet may be replayed under this command id; otherwise the
            // text is the reason passed on to the user.
            if (const std::string refusal = vexa::GyxNode_Impl::replayRefusal(setting.commandId, packet);
                !refusal.empty())
                refuseEntry(id, refusal);
            setting.commands.push_back(std::move(packet));
        }
        settings.push_back(std::move(setting));
    }
    // Done before sending, so that a request failing here has changed nothing on the device.
    in.readEnd();

    // The outcome is read afterwards from sendFailed in each entry, which is why the list is not
    // const.
    node.impl()->sendCommandBytes(settings);

    // The connection record follows the device's new port-1 rate, read back once.
    bool baudStored = false;
    for (vexa::SettingCommandBytes& setting : settings)
    {
        const bool baud =
            setting.commandId == vexa::GyxTypes::COMM_PORT_SPEED || setting.commandId == vexa::GyxTypes::UART_BAUD_RATE;
        // A command that failed to send is passed over, so a later one that succeeded can still
        // trigger the read. All packets are out by now, so one read covers both kinds.
        if (!baud || setting.sendFailed || baudStored)
            continue;
        // Set before the attempt, so a failed read is not repeated for the other command.
        baudStored = true;
        try
        {
            device.saveBaudRate(node.getUartBaudRate(devicePort));
        }
        catch (const vexa::Error&)
        {
            // The command itself was sent, but the stored rate could not be brought in line with
            // it, so the page is told that it failed.
            setting.sendFailed = true;
        }
    }
    reply.writeUint(static_cast<std::uint32_t>(settings.size()));
    for (const vexa::SettingCommandBytes& setting : settings)
    {
        reply.writeUint(std::uint32_t{setting.commandId});
        reply.writeBool(!setting.sendFailed);
    }
    // The settings took; what the caches fail to read again is read on the next refresh.
    try
    {
        // The reply is already complete, so an exception here is swallowed and does not turn a
        // finished import into an error. If the first call throws, the second is skipped.
        device.liveData().refreshActiveChannels();
        device.liveData().loadEventConfig();
    }
    catch (const std::exception&)
    {
    }
}

} // namespace

// Holds the shared pointer for the whole request, since both branches work on a plain reference to
// the node.
void importExportConfig(InertialSensor& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const std::shared_ptr<vexa::InertialNode> node = configNode(device, request);
    if (gyxroutes::methodOf(request) == HttpMethod::Post)
        exportConfig(device, *node, request, reply);
    else
        importConfig(device, *node, request, reply);
}

} // namespace inertialroutes

} // namespace Quennix
