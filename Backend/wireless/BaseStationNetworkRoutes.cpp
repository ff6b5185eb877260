// The base station's synchronized-sampling network routes: the bandwidth a proposed configuration of its
// nodes would take, and applying the nodes' stored configurations as one network, started or not. Each
// request builds its own network and keeps nothing.
#include "Backend/RequestParams.h"
#include "Backend/Xdr.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/wireless/BaseStation.h"
#include "Backend/wireless/WirelessSensor.h"
#include "vexa/core/ChannelMask.h"
#include "vexa/core/TimeSpan.h"
#include "vexa/wireless/SyncSamplingNetwork.h"
#include "vexa/wireless/WirelessNode.h"
#include "vexa/wireless/WirelessNodeConfig.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Quennix
{

namespace
{

namespace Types = vexa::WirelessTypes;

// Only the low 16 bits of a channel mask name channels.
vexa::ChannelMask channelMaskOf(std::uint32_t bits)
{
    return vexa::ChannelMask(static_cast<std::uint16_t>(bits & 0xFFFF));
}

// What the nodes need to take the applied settings before a start reaches them.
constexpr std::chrono::milliseconds applyPause(100);

// One proposed node configuration of the bandwidth request, read in its order.
vexa::WirelessNodeConfig readNodeConfig(Xdr& in)
{
    vexa::WirelessNodeConfig config;
    config.samplingMode(static_cast<Types::SamplingMode>(in.readUint()));
    config.activeChannels(channelMaskOf(in.readUint()));
    config.sampleRate(static_cast<Types::WirelessSampleRate>(in.readUint()));
    config.numSweeps(in.readUint());
    config.unlimitedDuration(in.readBool());
    config.dataFormat(static_cast<Types::DataFormat>(in.readUint()));
    config.dataCollectionMethod(static_cast<Types::DataCollectionMethod>(in.readUint()));
    config.timeBetweenBursts(vexa::TimeSpan::Seconds(in.readUint()));
    config.dataMode(static_cast<Types::DataMode>(in.readUint()));
    if (in.readBool())
    {
        config.derivedDataRate(static_cast<Types::WirelessSampleRate>(in.readUint()));
        for (std::uint32_t categories = in.readUint(); categories > 0; --categories)
        {
            const auto category = static_cast<Types::DerivedCategory>(in.readUint());
            config.derivedChannelMask(category, channelMaskOf(in.readUint()));
        }
    }
    return config;
}

// The network's settings from the request, each changed only when it differs (a change recomputes it).
void readNetworkSettings(Xdr& in, vexa::SyncSamplingNetwork& network)
{
    const bool lossless = in.readBool();
    if (lossless != network.lossless())
        network.lossless(lossless);
    const std::uint32_t requested = in.readUint();
    requireCommunicationProtocol(requested);
    const auto protocol = static_cast<Types::CommProtocol>(requested);
    if (protocol != network.communicationProtocol())
        network.communicationProtocol(protocol);
}

// The device-library node of the repository's sensor at the address (404-001 when there is none), made
// on this base station when the node has had none yet. A node of another base station stays there: the
// network refuses it.
vexa::WirelessNode nodeOf(std::uint32_t nodeAddress, const vexa::BaseStation& device)
{
    DeviceRepo& repository = DeviceRepo::instance();
    std::lock_guard mapLock(repository.baseStationsLock());
    const std::shared_ptr<WirelessSensor> sensor =
        repository.findWirelessSensor(vexa::WirelessNode::nameFromAddress(nodeAddress));
    if (!sensor->vexaNode())
        sensor->setBaseStation(device);
    return *sensor->vexaNode();
}

// A count of items that each take at least `itemBytes`, checked against what the body still holds, so that
// a body announcing more than it has fails before anything is built or reserved.
std::uint32_t checkedCount(const Xdr& in, std::uint32_t count, std::size_t itemBytes)
{
    if (count > in.size() / itemBytes)
        throw ApiCallHandler::Error_InvalidXdrData();
    return count;
}

} // namespace

void BaseStation::api_networkBandwidth(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    prologue(request, {HttpMethod::Post});
    Xdr in(request);
    const vexa::BaseStation device = connectedDevice();
    vexa::SyncSamplingNetwork network(device);
    readNetworkSettings(in, network);
    // An entry holds at least eleven items.
    const std::uint32_t count = checkedCount(in, in.readUint(), 11 * 4);
    std::vector<std::uint32_t> addresses;
    std::vector<vexa::WirelessNodeConfig> configs;
    addresses.reserve(count);
    configs.reserve(count);
    for (std::uint32_t entry = 0; entry < count; ++entry)
    {
        addresses.push_back(in.readUint());
        configs.push_back(readNodeConfig(in));
    }
    // Adding a node may read it over the air: the body is read whole first.
    in.readEnd();
    for (std::size_t entry = 0; entry < addresses.size(); ++entry)
        network.addNode(nodeOf(addresses[entry], device), configs[entry]);
    reply.writeRaw32(network.percentBandwidth());
    reply.writeBool(network.ok());
    reply.writeUint(static_cast<std::uint32_t>(addresses.size()));
    for (const std::uint32_t nodeAddress : addresses)
    {
        const vexa::SyncNetworkInfo& info = network.getNodeNetworkInfo(nodeAddress);
        reply.writeUint(nodeAddress);
        reply.writeRaw32(info.percentBandwidth());
        reply.writeUint(static_cast<std::uint32_t>(info.status()));
    }
}

void BaseStation::api_networkApply(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    prologue(request, {HttpMethod::Post});
    Xdr in(request);
    const vexa::BaseStation device = connectedDevice();
    vexa::SyncSamplingNetwork network(device);
    readNetworkSettings(in, network);
    // The addresses, then armNodes.
    const std::uint32_t count = checkedCount(in, in.readUint(), 4);
    std::vector<std::uint32_t> addresses;
    addresses.reserve(count);
    for (std::uint32_t entry = 0; entry < count; ++entry)
        addresses.push_back(in.readUint());
    const bool armNodes = in.readBool();
    in.readEnd();
    for (const std::uint32_t nodeAddress : addresses)
        network.addNode(nodeOf(nodeAddress, device));
    network.applyConfiguration();
    std::this_thread::sleep_for(applyPause);
    if (armNodes)
        network.startSampling();
    reply.writeUint(static_cast<std::uint32_t>(addresses.size()));
    for (const std::uint32_t nodeAddress : addresses)
    {
        reply.writeUint(nodeAddress);
        reply.writeBool(network.getNodeNetworkInfo(nodeAddress).startedSampling());
    }
}

} // namespace Quennix
