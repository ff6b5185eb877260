/*
 * Plans which radio slots of each second the nodes of a synchronized network send in, writes that
 * plan to the nodes and starts them. Adding or removing a node, or changing the lossless or
 * protocol option, ends in refresh(), which works out each node's demand, places the nodes in a
 * table of 1024 slots and sets the network's status. The slot table and its free count are shared
 * working state that assignTdmaAddresses() rebuilds from empty. A new plan clears the applied
 * flag, so applyConfiguration() has to succeed again before startSampling() will run.
 */
#include "vexa/wireless/SyncSamplingNetwork.h"

#include "vexa/core/Error.h"
#include "vexa/core/Utils.h"
#include "vexa/core/Value.h"
#include "vexa/wireless/BaseStation_Impl.h"
#include "vexa/wireless/NodeCommTimes.h"
#include "vexa/wireless/NodeEepromMap.h"
#include "vexa/wireless/NodeFeatures.h"
#include "vexa/wireless/NodeModelGroups.h"
#include "vexa/wireless/SyncSlotMath.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

namespace vexa
{

namespace
{

using namespace WirelessTypes;
using Map = NodeEepromMap;

// Being a power of two, it divides evenly by a power-of-two number of transmissions, which gives a
// whole number of slots between them.
constexpr uint16_t slotsPerSecond = 1024;
// Slots a legacy node's beacon keeps at the end of the second.
constexpr uint16_t legacyReservedSlot = 1016;
constexpr int startPasses = 4;

bool isSyncMode(SamplingMode mode)
{
    return mode == samplingMode_sync || mode == samplingMode_syncBurst || mode == samplingMode_syncEvent;
}

uint16_t slotSizeOf(CommProtocol protocol)
{
    return protocol == commProtocol_zyntPlus ? 4 : 8;
}

// The highest address, counted from 1, at which a node's first slot may start, since later starts
// only repeat the pattern. One group with 4 transmissions gives 1024 / 4 = 256, or 248 with a
// legacy node and 8-slot transmissions. No transmissions, or a result below 1, gives 1.
uint32_t maxTdmaAddressFor(uint32_t groupSize, uint32_t transmissions, bool legacy, uint16_t slotSize)
{
    if (transmissions == 0)
        return 1;
    const double address =
        std::floor(static_cast<double>(groupSize * slotsPerSecond) / transmissions - (legacy ? slotSize : 0) + 0.5);
    return address < 1.0 ? 1 : static_cast<uint32_t>(address);
}

// The share of a second's slots in percent: 4 transmissions of 8 slots take 32 of 1024, which is
// 3.125. With a legacy node in the network the divisor is 1023.
float percentFor(uint16_t slotSize, uint32_t transmissions, bool legacy)
{
    return static_cast<float>(slotSize) * static_cast<float>(transmissions) /
           static_cast<float>(slotsPerSecond - (legacy ? 1 : 0)) * 100.0f;
}

} // namespace

SyncSamplingNetwork::SyncSamplingNetwork(const BaseStation& master)
    : m_master(master), m_commProtocol(m_master.communicationProtocol())
{
}

NodeSamplingSettings SyncSamplingNetwork::settingsOf(SyncNetworkInfo& info)
{
    return NodeSamplingSettings(info);
}

SyncNetworkInfo& SyncSamplingNetwork::getNodeNetworkInfo(uint32_t nodeAddress)
{
    const auto found = m_nodes.find(nodeAddress);
    if (found == m_nodes.end())
        throw Error("Node " + std::to_string(nodeAddress) + " was not found in the network.");
    return *found->second;
}

void SyncSamplingNetwork::addNode(const WirelessNode& node, const std::optional<WirelessNodeConfig>& pendingConfig)
{
    WirelessNode handle = node;
    if (!(handle.impl().baseStation() == m_master))
        throw Error("The Node's parent BaseStation is different than the network's master BaseStation.");
    const uint32_t address = handle.nodeAddress();
    bool inserted = false;
    try
    {
        // The record stays local until all checks have passed, so a refusal leaves the network as
        // it was.
        auto info = std::make_unique<SyncNetworkInfo>(handle);
        if (pendingConfig)
        {
            // A pending configuration that names another mode is refused here. One that names no
            // mode throws Error_NoData, which is no refusal: the check further down then uses the
            // mode held by the node.
            try
            {
                if (!isSyncMode(pendingConfig->samplingMode()))
                    throw Error_InvalidNodeConfig(
                        {ConfigIssue(ConfigIssue::SAMPLING_MODE,
                                     "Pending configuration is not set for Synchronized Sampling mode.")},
                        address);
            }
            catch (const Error_NoData&)
            {
            }
            info->m_pendingConfig = *pendingConfig;
            info->m_hasPendingConfig = true;
        }
        const SamplingMode mode = settingsOf(*info).samplingMode();
        if (!isSyncMode(mode))
            throw Error_InvalidNodeConfig(
                {ConfigIssue(ConfigIssue::SAMPLING_MODE, "Configuration is not set for Synchronized Sampling mode.")},
                address);
        // A node already in the network keeps its record.
        if (m_nodes.count(address) != 0)
            return;
        m_nodes.emplace(address, std::move(info));
        inserted = true;
        // Event nodes are listed apart because they share whatever the periodic and burst nodes
        // leave free.
        m_allNodes.push_back(address);
        (mode == samplingMode_syncEvent ? m_eventNodes : m_syncNodes).push_back(address);
        refresh();
    }
    catch (...)
    {
        // Reached with the flag set when refresh() failed with the new node in place. Taking the
        // node out again also replans the remaining ones. If that fails too, its error is
        // swallowed, and the throw at the end still passes on the first one.
        if (inserted)
        {
            try
            {
                removeNode(address);
            }
            catch (const Error&)
            {
                // The first failure is the one to report.
            }
        }
        throw;
    }
}

// An unknown address removes nothing, yet the network is still replanned and has to be applied
// again.
void SyncSamplingNetwork::removeNode(uint32_t nodeAddress)
{
    m_nodes.erase(nodeAddress);
    for (Addresses* list : {&m_allNodes, &m_eventNodes, &m_syncNodes})
        list->erase(std::remove(list->begin(), list->end(), nodeAddress), list->end());
    refresh();
}

void SyncSamplingNetwork::lossless(bool enable)
{
    // An unchanged value returns early so that an applied configuration stays applied. A real
    // change alters packet sizes and slot demand, which calls for a new plan.
    if (enable == m_lossless)
        return;
    m_lossless = enable;
    refresh();
}

void SyncSamplingNetwork::communicationProtocol(CommProtocol protocol)
{
    if (protocol == m_commProtocol)
        return;
    m_commProtocol = protocol;
    refresh();
}

// One legacy node affects the whole network: it reserves slots at the end of the second, lowers
// the address limits and shifts the addresses written to newer nodes.
bool SyncSamplingNetwork::hasLegacyNode() const
{
    return std::any_of(m_nodes.begin(), m_nodes.end(),
                       [](const auto& entry) { return entry.second->syncSamplingVersion() == 1; });
}

// Turns a node's settings into a number of transmissions per second and the bandwidth they take.
// Results are gathered in locals and stored together at the end, so a failed read keeps the
// previous figures and changes only the status and the applied flag.
void SyncSamplingNetwork::updateNodeNetworkInfo(uint32_t nodeAddress, bool optimized)
{
    SyncNetworkInfo& info = *m_nodes.at(nodeAddress);
    try
    {
        NodeSamplingSettings settings = settingsOf(info);
        const CommProtocol protocol = m_commProtocol;
        const SampleRate rate = settings.sampleRate();
        const double sps = rate.samplesPerSecond();

        const uint32_t channels = settings.activeChannelCount();
        const uint32_t sampleBytes = bytesPerSample(settings.dataFormat());
        uint32_t bytesPerSweep = channels * sampleBytes;
        const DataModeFlags dataMode = settings.dataMode();
        const bool diagnostics = settings.diagnosticInfoInterval() != 0;
        const bool burst = settings.samplingMode() == samplingMode_syncBurst;

        const uint32_t packetInt = protocol == commProtocol_zyntPlus ? 207 : 96;
        // A derived packet's payload is 94 bytes, not 96.
        const float packetFloat = protocol == commProtocol_zyntPlus ? 207.0f : 94.0f;

        uint32_t bytesPerBurst = 0;
        double burstSeconds = 0.0;
        double bytesPerSecond = 0.0;
        uint32_t maxBytesPerPacket = 0;
        float rawPackets = 0.0f;
        float derivedPackets = 0.0f;
        if (burst)
        {
            // Three channels of 2 bytes over 1000 sweeps make 6000 bytes per burst, which last
            // 1000 / sps seconds.
            bytesPerBurst = bytesPerSweep * settings.numSweeps();
            burstSeconds = settings.numSweeps() / sps;
            if (protocol == commProtocol_zyntPlus)
                maxBytesPerPacket = 207;
            else
            {
                // A zynt burst packet carries whole sweeps only.
                const float most = m_lossless ? 80.0f : 96.0f;
                // A 14-byte sweep in lossless mode fits 80 / 14 = 5 times, so the packet carries
                // 70 bytes. The lower bound of 1 avoids dividing by zero when no channel is
                // active.
                const float sweep = static_cast<float>(std::max<uint32_t>(bytesPerSweep, 1));
                maxBytesPerPacket = static_cast<uint32_t>(std::floor(most / sweep) * sweep);
            }
        }
        else
        {
            // Uses the sweep's true size, before the rounding below. shareEventSlots() later
            // weighs the event nodes against each other by this figure; for burst nodes it stays
            // 0.
            bytesPerSecond = channels * sps * sampleBytes;
            maxBytesPerPacket =
                SyncSlotMath::maxBytesPerPacket(rate, m_lossless, optimized, info.syncSamplingVersion(), protocol);
            if (dataMode.raw)
            {
                // A sweep larger than half a packet takes whole packets.
                if (bytesPerSweep > packetInt / 2)
                    bytesPerSweep = (bytesPerSweep + packetInt - 1) / packetInt * packetInt;
                // Packets per second: a 12-byte sweep at 256 Hz on zynt needs 12 * 256 / 96 = 32.
                // A 50-byte sweep is over half of 96, so it was raised to 96 and needs one packet
                // per sweep.
                rawPackets =
                    static_cast<float>(bytesPerSweep) * static_cast<float>(sps) / static_cast<float>(packetInt);
            }
        }

        if (dataMode.derived)
        {
            const auto features = info.node().features();
            uint32_t derivedChannels = 0;
            float overhead = 0.0f;
            for (DerivedCategory category : {derivedCategory_rms, derivedCategory_peakToPeak, derivedCategory_velocity,
                                             derivedCategory_crestFactor, derivedCategory_mean})
            {
                // The mask of an unsupported category is never asked for. A supported one with at
                // least one channel costs 3 bytes of packet overhead.
                if (!features->supportsDerivedCategory(category))
                    continue;
                const uint32_t count = settings.derivedChannelMask(category).count();
                derivedChannels += count;
                if (count > 0)
                    overhead += 3.0f;
            }
            // On zynt, two categories leave 94 - 6 = 88 bytes. Twelve derived channels take 48
            // bytes, which is over half of 88, so they are raised to one whole packet of 88. At
            // one derived sample per second this gives 1 + 1 = 2 packets.
            const float available = packetFloat - overhead;
            uint16_t derivedBytes = static_cast<uint16_t>(4 * derivedChannels);
            if (derivedBytes > available * 0.5f)
                derivedBytes = static_cast<uint16_t>(std::ceil(derivedBytes / available) * available);
            const float derivedRate = static_cast<float>(settings.derivedDataRate().samplesPerSecond());
            derivedPackets = derivedRate * derivedBytes / available + 1.0f;
        }

        uint32_t transmissions = 0;
        uint32_t packetsPerBurst = 0;
        if (burst)
        {
            if (dataMode.derived)
                packetsPerBurst += static_cast<uint32_t>(std::ceil(derivedPackets));
            // Division rounding up, as a partly filled packet still has to be sent: 6000 bytes at
            // 96 per packet make 63. The lower bound of 1 guards against a packet size of zero.
            if (dataMode.raw)
                packetsPerBurst += (bytesPerBurst + std::max<uint32_t>(maxBytesPerPacket, 1) - 1) /
                                   std::max<uint32_t>(maxBytesPerPacket, 1);
            // A burst with nothing to send keeps 0 transmissions, and findTdmaAddress() then gives
            // the node no slot.
            if (bytesPerBurst != 0 || dataMode.derived)
                transmissions = SyncSlotMath::burstTransmissionsPerGroup(
                    packetsPerBurst, static_cast<uint32_t>(settings.timeBetweenBursts().seconds()), burstSeconds,
                    m_lossless);
        }
        else
        {
            const float factor =
                SyncSlotMath::slotDemandFactor(m_lossless, optimized, diagnostics, rate, info.syncSamplingVersion());
            const float demand = std::ceil((derivedPackets + rawPackets) * factor);
            // A power of two spaces the transmissions evenly: a demand of 5 becomes 8, one every
            // 128 slots.
            transmissions = Utils::roundUpToPowerOfTwo(demand);
        }

        const uint16_t slotSize = slotSizeOf(protocol);
        // Depends on the other nodes in the network, which is why refresh() recalculates all of
        // them when one joins or leaves.
        const bool legacy = hasLegacyNode();
        // A node that only logs takes no radio time, so it adds nothing to the total.
        const float percent = settings.dataCollectionMethod() == collectionMethod_logOnly
                                  ? 0.0f
                                  : percentFor(slotSize, transmissions, legacy);

        // The figures may differ from what the node holds, so applyConfiguration() must write them
        // again.
        info.m_configApplied = false;
        info.m_slotSize = slotSize;
        info.m_maxTdmaAddress = maxTdmaAddressFor(1, transmissions, legacy, slotSize);
        info.m_transmissionsPerGroup = transmissions;
        info.m_groupSize = 1;
        info.m_bytesPerSweep = bytesPerSweep;
        info.m_bytesPerBurst = bytesPerBurst;
        info.m_maxBytesPerPacket = maxBytesPerPacket;
        info.m_bytesPerSecond = bytesPerSecond;
        info.m_maxRetransmissionsPerBurst = packetsPerBurst;
        if (!optimized)
            info.m_percentBandwidth = percent;
        info.m_currentPercentBandwidth = percent;
    }
    catch (const Error&)
    {
        // This status keeps the node out of the bandwidth total and makes the network not OK. The
        // rethrow ends the planning run.
        info.m_status = SyncNetworkInfo::status_PoorCommunication;
        info.m_configApplied = false;
        throw;
    }
}

// The time after a sample during which a legacy node should not be given its slot.
// findTdmaAddress() compares the result with slot positions; settling times come in milliseconds,
// and a slot of 1/1024 second is close to one.
uint32_t SyncSamplingNetwork::sampleDelay(uint32_t nodeAddress)
{
    using namespace WirelessModels;
    SyncNetworkInfo& info = *m_nodes.at(nodeAddress);
    NodeSamplingSettings settings = settingsOf(info);
    const NodeModel model = info.model();
    const ChannelMask channels = settings.activeChannels();
    const auto settle = [&](uint8_t channel)
    { return static_cast<uint32_t>(settlingTimeMilliseconds(settings.filterSettlingTime(channel))); };

    switch (model)
    {
    case ostrel:
    case ostrel_3Y208:
    case ostrel_3D240:
    case ostrel_3Y400:
    case ostrel_3D400:
    case ostrel_3Y480:
    case ostrel_3D480:
    case ostrel_3Y600:
        return 75;
    case hulvar_pro:
    case hulvar_mini:
    {
        // Channel delays add up, while the constants for the low and mid ranges are added once
        // each. On a hulvar_pro with channels 1 and 3 on, both settling in 10, the result is 13 +
        // 18 + 14 + 5 = 50.
        uint32_t delay = 0;
        bool low = false;
        bool mid = false;
        for (uint8_t channel = 1; channel <= channels.lastChEnabled(); ++channel)
        {
            if (!channels.enabled(channel))
                continue;
            // On a hulvar_mini, channels 1 and 2 fall through to the next branch and are treated
            // like 3 to 6.
            if (channel <= 2 && model == hulvar_pro)
            {
                delay += settle(channel) + 3;
                low = true;
            }
            else if (channel <= 6)
            {
                delay += settle(channel) + 8;
                mid = true;
            }
            else if (channel == 7)
                delay += 225;
            else if (channel == 8)
                delay += 80;
        }
        if (model == hulvar_pro)
            return delay + (low ? 14 : 0) + (mid ? 5 : 0);
        return delay + (mid ? 5 : 0);
    }
    case ombrix_1ch:
    case ombrix_3ch:
    case ombrix_6ch:
    case ombrix_6ch_ip67:
    case fennow:
    {
        const double sps = settings.sampleRate().samplesPerSecond();
        const bool fastSingle = (model == ombrix_1ch || model == fennow) && sps >= 32.0;
        uint32_t delay = 0;
        bool any = false;
        for (uint8_t channel = 1; channel <= channels.lastChEnabled(); ++channel)
        {
            if (!channels.enabled(channel))
                continue;
            // Channel 8 adds a fixed delay and is then skipped by the next test, since no settling
            // time is read above channel 6. Channel 7 adds nothing.
            if (channel == 8)
                delay += 80;
            if (channel > 6)
                continue;
            any = true;
            if (fastSingle)
            {
                const int64_t term = 2 * static_cast<int64_t>(settle(channel)) - std::llround(sps * 1000.0);
                delay += static_cast<uint32_t>(std::max<int64_t>(0, term));
            }
            else
                delay += settle(channel) + (model == ombrix_6ch || model == ombrix_6ch_ip67 ? 6 : 3);
        }
        return delay + (any && !fastSingle ? 14 : 0);
    }
    default:
        break;
    }
    // Dividing last keeps the fractions until the end: 4 channels with a sensor delay of 495 give
    // 4 * 500 / 1000 = 2, where dividing first would give 0.
    if (model == kestro_rgd || model == kestro_herm || model == kestro_herm_2600 || model == kestro_herm_2700 ||
        model == kestro_herm_2800 || model == kestro_herm_2900 || inNimboFamily(model))
        return channels.count() * (static_cast<uint16_t>(settings.sensorDelay()) + 5) / 1000;
    const uint32_t sensorDelay = settings.sensorDelay();
    // The all-ones value is taken as no delay. Otherwise 20000 gives 20, and a quotient above 1000
    // is replaced by 5.
    if (sensorDelay == 0xFFFFFFFF)
        return 0;
    const uint32_t delay = sensorDelay / 1000;
    return delay > 1000 ? 5 : delay;
}

// The heaviest nodes come first because their closely repeated slots are hardest to find once the
// table fills up. Equal nodes are ordered by address, so the plan does not depend on the order in
// which they were added.
void SyncSamplingNetwork::sortByBandwidth(Addresses& nodes)
{
    std::stable_sort(nodes.begin(), nodes.end(),
                     [this](uint32_t a, uint32_t b)
                     {
                         const float first = m_nodes.at(a)->currentPercentBandwidth();
                         const float second = m_nodes.at(b)->currentPercentBandwidth();
                         if (first != second)
                             return first > second;
                         return a < b;
                     });
}

// Starts from an empty table, so earlier placements are void and the order of the list decides who
// chooses first. A node that finds no place does not stop the loop: the others still get their
// slot and status, and the result is false.
bool SyncSamplingNetwork::assignTdmaAddresses(const Addresses& nodes)
{
    m_slots.fill(false);
    m_freeSlots = slotsPerSecond;
    bool placed = true;
    for (uint32_t address : nodes)
    {
        SyncNetworkInfo& info = *m_nodes.at(address);
        if (settingsOf(info).dataCollectionMethod() == collectionMethod_logOnly)
        {
            // A logging node needs no slot. Zero transmissions and groups are also what
            // applyConfiguration() writes to it.
            info.m_tdmaAddress = 0;
            info.m_transmissionsPerGroup = 0;
            info.m_groupSize = 0;
            info.m_status = SyncNetworkInfo::status_OK;
            continue;
        }
        if (!findTdmaAddress(address))
            placed = false;
    }
    return placed;
}

bool SyncSamplingNetwork::findTdmaAddress(uint32_t nodeAddress)
{
    SyncNetworkInfo& info = *m_nodes.at(nodeAddress);
    NodeSamplingSettings settings = settingsOf(info);
    const SampleRate rate = settings.sampleRate();

    // A node with nothing to send counts as placed. The group size is tested first to keep the
    // division from dividing by zero.
    if (info.m_groupSize == 0 || info.m_transmissionsPerGroup / info.m_groupSize == 0)
    {
        info.m_tdmaAddress = 0;
        info.m_status = SyncNetworkInfo::status_OK;
        return true;
    }
    const uint16_t slotSize = info.m_slotSize;
    // Slots from one transmission to the next: one group with 4 transmissions gives 256. With 256
    // transmissions the period is 4, too short for an 8-slot transmission, so the node cannot fit.
    const auto period = static_cast<uint16_t>((info.m_groupSize * slotsPerSecond) / info.m_transmissionsPerGroup);
    if (period < slotSize)
    {
        info.m_status = SyncNetworkInfo::status_DoesNotFit;
        return false;
    }
    const uint32_t repeats = slotsPerSecond / period;
    const auto samplePeriodSlots = static_cast<uint32_t>(1024.0 / rate.samplesPerSecond());
    // Above 1024 Hz a sample is shorter than a slot: no slot can fall on it.
    const bool delayCheck = info.syncSamplingVersion() == 1 && samplePeriodSlots != 0 &&
                            SyncSlotMath::needsSampleDelayCheck(settings.samplingMode(), rate, info.model());
    // The delay is worked out only when the check applies, which spares the reads of the node's
    // settings it needs.
    const uint32_t delay = delayCheck ? sampleDelay(nodeAddress) : 0;
    const bool firstOk = info.syncSamplingVersion() >= 2 || SyncSlotMath::firstSlotAllowed(info.model());

    // With 8-slot transmissions this blocks slots 1016 to 1023. It is repeated for each node
    // placed, and marking a slot twice changes nothing.
    if (hasLegacyNode())
        for (uint32_t slot = legacyReservedSlot;
             slot < uint32_t{legacyReservedSlot} + slotSize && slot < slotsPerSecond; ++slot)
            m_slots[slot] = true;

    // Stepping by the slot size keeps transmissions aligned and leaves no unusable gaps. The
    // candidate counts from 0 and the address from 1, hence the + 1 in the limit.
    for (uint32_t candidate = 0; candidate < slotsPerSecond && candidate + 1 <= info.m_maxTdmaAddress;
         candidate += slotSize)
    {
        // The last test keeps the slot clear of the sample delay. At 8 Hz a sample spans 128
        // slots; with a delay of 75, candidate 72 is refused as 73 <= 75, and 80 passes as 81 >
        // 75.
        if (m_slots[candidate] || (candidate == 0 && !firstOk) ||
            (delayCheck && ((candidate + 1) % samplePeriodSlots) <= delay))
            continue;
        bool fits = true;
        // All repeats are tested before any slot is marked, so a refused candidate leaves the
        // table untouched. Candidate 8 with a period of 256 tests the starts 8, 264, 520 and 776.
        for (uint32_t k = 0; k < repeats && fits; ++k)
        {
            const uint32_t start = candidate + k * period;
            if (start + slotSize > slotsPerSecond)
                fits = false;
            for (uint32_t slot = start; fits && slot < start + slotSize; ++slot)
                fits = !m_slots[slot];
        }
        if (!fits)
            continue;
        for (uint32_t start = candidate; start + slotSize <= slotsPerSecond; start += period)
            for (uint32_t slot = start; slot < start + slotSize; ++slot)
            {
                m_slots[slot] = true;
                --m_freeSlots;
            }
        // Addresses count from 1, which leaves 0 to mean that the node has no slot.
        info.m_tdmaAddress = candidate + 1;
        info.m_status = SyncNetworkInfo::status_OK;
        return true;
    }
    info.m_status = SyncNetworkInfo::status_DoesNotFit;
    return false;
}

// Divides the slots left by the other nodes among the event nodes by their data rate. It relies on
// m_freeSlots from a placement of the other nodes alone, so refresh() must run that placement just
// before.
void SyncSamplingNetwork::shareEventSlots()
{
    if (m_eventNodes.empty())
        return;
    const uint16_t slotSize = slotSizeOf(m_commProtocol);
    const uint32_t freeGroups = m_freeSlots / slotSize;
    // With fewer free places than event nodes, not every node could get one. The demands then stay
    // as calculated, and the final placement shows which nodes fail.
    if (m_eventNodes.size() > freeGroups)
        return;

    double total = 0.0;
    for (uint32_t address : m_eventNodes)
        total += m_nodes.at(address)->bytesPerSecond();
    for (uint32_t address : m_eventNodes)
    {
        SyncNetworkInfo& info = *m_nodes.at(address);
        const double perSecond = info.bytesPerSecond();
        double t = 1.0;
        if (total > 0.0 && perSecond > 0.0)
        {
            // The node's share is rounded down to a power of two: 30 percent of 64 places is 19.2,
            // which gives 16. If that carries more than the node produces, its need rounded up is
            // used instead: 500 bytes per second at 96 per packet is 5.2, which gives 8.
            t = std::exp2(std::floor(std::log2(perSecond / total * freeGroups)));
            if (t * info.maxBytesPerPacket() / perSecond > 1.0)
                t = std::exp2(std::ceil(std::log2(perSecond / std::max<uint32_t>(info.maxBytesPerPacket(), 1))));
        }
        info.m_transmissionsPerGroup = static_cast<uint32_t>(std::max(1.0, t));
    }

    const auto sum = [this]
    {
        uint32_t transmissions = 0;
        for (uint32_t address : m_eventNodes)
            transmissions += m_nodes.at(address)->transmissionsPerGroup();
        return transmissions;
    };
    // Raising tiny shares to 1 can push the sum past the free places. The node with the most
    // capacity for its data rate is then halved until the sum fits. Nodes at 1 are left alone, so
    // none loses its last transmission.
    while (sum() > freeGroups)
    {
        SyncNetworkInfo* widest = nullptr;
        double widestShare = -1.0;
        for (uint32_t address : m_eventNodes)
        {
            SyncNetworkInfo& info = *m_nodes.at(address);
            if (info.transmissionsPerGroup() <= 1)
                continue;
            const double share = info.bytesPerSecond() > 0.0 ? static_cast<double>(info.transmissionsPerGroup()) *
                                                                   info.maxBytesPerPacket() / info.bytesPerSecond()
                                                             : INFINITY;
            if (share > widestShare)
            {
                widest = &info;
                widestShare = share;
            }
        }
        if (!widest)
            break;
        widest->m_transmissionsPerGroup /= 2;
    }

    const bool legacy = hasLegacyNode();
    for (uint32_t address : m_eventNodes)
    {
        SyncNetworkInfo& info = *m_nodes.at(address);
        // Logging nodes have zero bandwidth and keep it.
        if (info.percentBandwidth() == 0.0f)
            continue;
        // The address limit and both percentages follow from the transmissions, so they are
        // recalculated here. Otherwise the final sort and the slot search would use the old
        // demand.
        info.m_maxTdmaAddress = maxTdmaAddressFor(info.groupSize(), info.transmissionsPerGroup(), legacy, slotSize);
        const uint32_t perGroup = info.groupSize() == 0 ? 0 : info.transmissionsPerGroup() / info.groupSize();
        info.m_percentBandwidth = info.m_currentPercentBandwidth = percentFor(slotSize, perGroup, legacy);
    }
}

// Two passes are needed because the sum of the placed nodes must be complete before an unplaced
// one is judged. A node needing 25 percent beside 50 placed would fit by bandwidth, so only the
// slot pattern stands in its way and it becomes Contention. Beside 80 it stays DoesNotFit.
void SyncSamplingNetwork::updateNetworkStatus()
{
    float total = 0.0f;
    float okSum = 0.0f;
    for (const auto& [address, info] : m_nodes)
    {
        if (info->status() != SyncNetworkInfo::status_PoorCommunication)
            total += info->percentBandwidth();
        if (info->status() == SyncNetworkInfo::status_OK)
            okSum += info->percentBandwidth();
    }
    m_percentBandwidth = total;
    m_ok = true;
    for (auto& [address, info] : m_nodes)
    {
        if (info->status() == SyncNetworkInfo::status_DoesNotFit && info->percentBandwidth() + okSum < 99.0f)
            info->m_status = SyncNetworkInfo::status_Contention;
        if (info->status() != SyncNetworkInfo::status_OK)
            m_ok = false;
    }
}

// Tightens nodes one at a time, smallest bandwidth first, for as long as all nodes still find a
// slot. It starts only from a plan that already fits.
void SyncSamplingNetwork::optimizeLossless()
{
    if (!m_ok)
        return;
    for (auto& [address, info] : m_nodes)
        info->m_optimized = false;

    bool walk = true;
    while (walk)
    {
        walk = false;
        // The list is sorted by falling bandwidth, so walking backwards begins with the smallest.
        // Each success sorts the list again, which moves nodes under the iterator, so the walk
        // restarts. It ends because every restart has one more node marked.
        for (auto it = m_allNodes.rbegin(); it != m_allNodes.rend(); ++it)
        {
            const uint32_t address = *it;
            SyncNetworkInfo& info = *m_nodes.at(address);
            if (info.optimized())
                continue;
            NodeSamplingSettings settings = settingsOf(info);
            const SamplingMode mode = settings.samplingMode();
            // These nodes are marked done without a change. Leaving out event nodes also preserves
            // the shares set by shareEventSlots(), which a recalculation would overwrite.
            if (mode == samplingMode_syncBurst || mode == samplingMode_syncEvent ||
                settings.sampleRate().samplesPerSecond() >= 512.0 ||
                (info.groupSize() != 0 && info.transmissionsPerGroup() / info.groupSize() >= 64))
            {
                info.m_optimized = true;
                continue;
            }
            updateNodeNetworkInfo(address, true);
            sortByBandwidth(m_allNodes);
            if (assignTdmaAddresses(m_allNodes))
            {
                info.m_optimized = true;
                walk = true;
                break;
            }
            // The trial rewrote the slots of all nodes, so undoing it takes the normal settings, a
            // new sort and a new placement. Nodes tightened earlier keep their settings, and the
            // first failure ends the pass.
            updateNodeNetworkInfo(address, false);
            sortByBandwidth(m_allNodes);
            assignTdmaAddresses(m_allNodes);
            return;
        }
    }
}

// The steps build on each other: demands first, then a trial placement without event nodes to find
// the free slots, then the event shares, and last the placement of all nodes that counts.
void SyncSamplingNetwork::refresh()
{
    // Cleared before anything can fail, so a half-finished plan cannot be started.
    m_configApplied = false;
    try
    {
        for (uint32_t address : m_allNodes)
            updateNodeNetworkInfo(address, false);
        sortByBandwidth(m_syncNodes);
        assignTdmaAddresses(m_syncNodes);
        shareEventSlots();
        sortByBandwidth(m_allNodes);
        assignTdmaAddresses(m_allNodes);
        updateNetworkStatus();
        if (m_lossless)
        {
            // Needs the status just calculated to decide whether to run. The status is then
            // refreshed, as placements may have changed.
            optimizeLossless();
            updateNetworkStatus();
        }
    }
    catch (const Error&)
    {
        // Brings the network status in line with the node that failed before the error goes to the
        // caller.
        updateNetworkStatus();
        throw;
    }
}

void SyncSamplingNetwork::applyConfiguration()
{
    // All checks come before the first write, so a refused call leaves the nodes as they were.
    if (m_master.communicationProtocol() != m_commProtocol)
        throw Error("The BaseStation is configured for a different Communication Protocol than the network is set to.");
    for (auto& [address, info] : m_nodes)
        if (settingsOf(*info).commProtocol() != m_commProtocol)
            throw Error("A Node is configured for a different Communication Protocol than the network is set to.");
    // Such a plan rests on settings that the node itself does not hold yet.
    for (const auto& [address, info] : m_nodes)
        if (info->hasPendingConfig())
            throw Error("Cannot apply network settings with a pending config.");
    if (!m_ok)
        throw Error("Network status is not OK. Configuration cannot be applied.");

    const bool legacy = hasLegacyNode();
    for (uint32_t address : m_allNodes)
    {
        SyncNetworkInfo& info = *m_nodes.at(address);
        // If an earlier call failed midway, this one carries on with the nodes not yet written.
        if (info.configApplied())
            continue;
        WirelessNode_Impl& node = info.node().impl();
        const auto write = [&node](const EepromLocation& location, uint32_t value)
        { node.writeEeprom(location, Value(static_cast<uint16_t>(value))); };
        write(Map::TRANSMISSIONS_PER_GROUP, info.transmissionsPerGroup());
        write(Map::GROUP_SIZE, info.groupSize());
        // A legacy node's beacon numbers slots 4 further on.
        write(Map::TDMA_ADDRESS, info.tdmaAddress() + (legacy && info.syncSamplingVersion() == 2 ? 4 : 0));
        write(Map::NODE_RETRANSMISSION, m_lossless ? 1 : 0);
        if (m_lossless && settingsOf(info).samplingMode() == samplingMode_syncBurst)
            write(Map::MAX_RETRANSMISSIONS_PER_BURST, info.maxRetransmissionsPerBurst());
        info.node().eepromHelper().applyEepromChanges();
        // Set after the last write for the node, so an exception before this point makes the next
        // call write the whole node again.
        info.m_configApplied = true;
    }
    m_configApplied = true;
}

void SyncSamplingNetwork::startSampling()
{
    if (!m_configApplied)
        throw Error("Network configuration has not been applied. Cannot start sampling.");

    const CommProtocol protocol = m_master.communicationProtocol();
    // Each pass tries only the nodes that have not started. A failure does not hold up the others,
    // and a node gets up to four attempts before the call gives up.
    for (int pass = 0; pass < startPasses; ++pass)
    {
        bool failed = false;
        for (uint32_t address : m_allNodes)
        {
            SyncNetworkInfo& info = *m_nodes.at(address);
            if (info.startedSampling())
                continue;
            bool started = false;
            try
            {
                // The command table comes from the node but is chosen by the base station's
                // current protocol.
                const WirelessProtocol table = info.node().impl().protocol(protocol);
                started = m_master.impl().startNodeSyncSampling(table, address);
            }
            catch (const Error&)
            {
                started = false;
            }
            info.m_startedSampling = started;
            if (!started)
            {
                failed = true;
                continue;
            }
            NodeCommTimes::updateDeviceState(address, DeviceState::sampling);
            // Nodes need a moment between two starts.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!failed)
            return;
    }

    // Lists all nodes that did not start, such as "101, 105", while the error itself carries the
    // first address. Nodes that did start are left running, and a new call skips them.
    std::string names;
    uint32_t first = 0;
    for (uint32_t address : m_allNodes)
        if (!m_nodes.at(address)->startedSampling())
        {
            if (names.empty())
                first = address;
            names += (names.empty() ? "" : ", ") + std::to_string(address);
        }
    throw Error_NodeCommunication(first, "Failed to start Synchronized Sampling on Node(s) " + names + ".");
}

} // namespace vexa
