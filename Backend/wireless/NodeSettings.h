// The settings of a node's configuration route, each described once: its name (the page's key list), what
// one value is in a request body and in a reply, the values the node can store, the word that holds it, and
// how it enters a configuration and is read from the node. Its id is its place in the table, from 1.
#pragma once

#include "Backend/ApiCallHandler.h"
#include "Backend/Xdr.h"

#include <cstdint>
#include <limits>
#include <span>
#include <string>

namespace vexa
{
class ChannelMask;
class EepromLocation;
class WirelessNode;
class WirelessNodeConfig;
} // namespace vexa

namespace Quennix
{

struct NodeConfigLimits;

// What one value of a setting is in a body and in a reply.
enum class SettingItem
{
    unsigned32,
    signed32,
    boolean,
    float32,
    // Several items, read and written by the setting's own functions.
    record,
};

struct NodeSetting
{
    // A plain value as its 32 bits: a number, a float's bits, 0 or 1.
    using Set = void (*)(vexa::WirelessNodeConfig& config, const vexa::ChannelMask& mask, std::uint32_t value);
    using Get = std::uint32_t (*)(vexa::WirelessNode& node, const vexa::ChannelMask& mask);
    using ReadRecord = void (*)(Xdr& body, const vexa::ChannelMask& mask, vexa::WirelessNodeConfig& config,
                                const NodeConfigLimits& limits);
    using WriteRecord = void (*)(vexa::WirelessNode& node, const vexa::ChannelMask& mask, Xdr& reply);

    const char* name;
    SettingItem item;
    // The numbers the node can store; a body's number outside is refused, never cut.
    std::int64_t low;
    std::int64_t high;
    // The one word that holds the setting, storing value / scale; null where the word depends on the channel,
    // the sampling mode or an encoding of its own.
    const vexa::EepromLocation* word;
    std::uint32_t scale;
    // Null for a setting the route only reads.
    Set set;
    Get get;
    ReadRecord readRecord;
    WriteRecord writeRecord;

    bool writable() const { return set != nullptr || readRecord != nullptr; }
};

// Every setting, in the order of its id.
std::span<const NodeSetting> nodeSettings();
// The setting of an id; null for an id outside the table.
const NodeSetting* nodeSetting(std::uint16_t id);

// Reads one entry's value of a writable setting into the configuration; a number that does not fit is
// refused with 400-001.
void readSettingValue(const NodeSetting& setting, Xdr& body, const vexa::ChannelMask& mask,
                      vexa::WirelessNodeConfig& config, const NodeConfigLimits& limits);
// Writes the setting's reply items as read from the node.
void writeSettingValue(const NodeSetting& setting, vexa::WirelessNode& node, const vexa::ChannelMask& mask,
                       Xdr& reply);

// An item read from a body into a narrower field: refused when it does not fit, never cut.
template <typename Narrow> Narrow fitting(std::uint64_t value, const char* what)
{
    if (value > std::numeric_limits<Narrow>::max())
        throw ApiCallHandler::Error_MissingInputParameter(std::string(what) + " " + std::to_string(value) +
                                                          " out of range");
    return static_cast<Narrow>(value);
}

} // namespace Quennix
