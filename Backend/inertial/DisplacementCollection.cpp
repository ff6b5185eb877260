// The displacement sensor's data path: its sample rates, and each batch of data packets into the points
// of its channels (channel, time-series stream and unit made on first sight).
#include "Backend/inertial/DisplacementSensor.h"

#include "Backend/repository/Channel.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/storage/StorageFaults.h"
#include "Backend/storage/TimeseriesStream.h"
#include "Backend/storage/ValidatedDataPoint.h"
#include "vexa/core/Value.h"

#include <map>
#include <utility>

namespace Quennix
{

namespace
{

// Matches the high byte of the channel fields in the unit table below, such as 0x9001.
constexpr std::uint8_t displacementClass = 0x90;
constexpr std::uint16_t timeSeriesStream = 0;
// Value types above this are no numbers or bools: they get no channel.
constexpr std::int32_t lastNumericValueType = 7;

// The partition value format of a point.
std::uint16_t formatOf(vexa::ValueType type, bool hasValidFlag)
{
    switch (type)
    {
    case vexa::valueType_double:
        return hasValidFlag ? 4 : 2;
    case vexa::valueType_uint32:
        return hasValidFlag ? 6 : 5;
    default:
        return hasValidFlag ? 3 : 1;
    }
}

} // namespace

// Looks up field and qualifier together, since both known fields share the qualifier 0x44 and only
// the field tells their units apart. An unlisted pair gives 0.
std::uint32_t DisplacementSensor::channelUnit(std::uint32_t channelField, std::uint32_t qualifier)
{
    static const std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> units{
        {{0x9001, 0x44}, 37}, // counts
        {{0x9002, 0x44}, 13}, // millimetres
    };
    const auto found = units.find({channelField, qualifier});
    return found == units.end() ? 0 : found->second;
}

void DisplacementSensor::loadSampleRates()
{
    // Cleared before the node is checked, so a failed load leaves no old rates behind. Until a
    // later load succeeds, onDataPackets drops the points it finds no rate for.
    sampleRates_.clear();
    const std::shared_ptr<vexa::DisplacementNode> node = this->node();
    if (!node)
        throw ApiCallHandler::Error_NotConnected(name());
    const std::vector<std::uint32_t> fields = node->features().supportedChannelFields(displacementClass);
    // The node has one output rate, and every displacement field gets it.
    const SampleRate rate(node->getDisplacementOutputDataRate(), SampleRate::standard);
    for (const std::uint32_t field : fields)
        sampleRates_.insert_or_assign(field, rate);
}

// Takes each point through the same steps: find or create its channel, find its sample rate, then
// hand it to the channel. A point that cannot go on is skipped alone, and the rest of the batch
// continues.
void DisplacementSensor::onDataPackets(const std::vector<vexa::GyxDataPacket>& packets)
{
    if (packets.empty())
        return;
    DeviceRepo& repository = DeviceRepo::instance();
    repository.activityStore().addActiveSensorEvent("displacement", name(), 0, parentDeviceId());
    for (const vexa::GyxDataPacket& packet : packets)
    {
        // The packet's UTC time counts only when it is both present and marked valid. Otherwise
        // the time of collection stands in.
        const vexa::Timestamp time =
            packet.hasUtcTime() && packet.utcTimeValid() ? packet.utcTime() : packet.collectedTime();
        for (const vexa::GyxDataPointRef point : packet.points())
        {
            const std::string& channelName = point.channelName(false);
            std::shared_ptr<Channel> channel = findChannel(channelName);
            if (!channel)
            {
                // Tested only while the channel does not exist yet, so that a non-numeric type
                // never creates one here.
                if (static_cast<std::int32_t>(point.storedAs()) > lastNumericValueType)
                    continue;
                try
                {
                    channel = ensureChannel(channelName);
                    std::shared_ptr<Stream> stream = channel->findStream(timeSeriesStream);
                    if (!stream)
                    {
                        channel->addStream(repository.newStream(timeSeriesStream, channel));
                        stream = channel->findStream(timeSeriesStream);
                    }
                    // Reached only when the channel was not found, so later points leave the unit
                    // alone. A stream of another kind gets no unit.
                    if (auto* series = dynamic_cast<TimeseriesStream*>(stream.get()))
                    {
                        const auto unit = static_cast<std::int32_t>(channelUnit(point.field(), point.qualifier()));
                        TimeseriesStream::updatePendingUnit(*series, unit, unit, 1.0f, 0.0f);
                    }
                }
                catch (const StorageFaults::StoringStopped&)
                {
                    // The disk is full: the page has been told, and the point is dropped.
                    continue;
                }
            }
            // Looked up after the channel step, so a field without a rate can still get its
            // channel while its points are dropped.
            const auto rate = sampleRates_.find(point.field());
            if (rate == sampleRates_.end())
                continue;
            try
            {
                const vexa::GyxDataPoint full = point.point();
                channel->processDataPoint(
                    time, rate->second,
                    ValidatedDataPoint(full, full.hasValidFlag() ? std::optional<bool>(full.valid()) : std::nullopt),
                    formatOf(point.storedAs(), point.hasValidFlag()), true);
            }
            catch (const std::out_of_range&)
            {
                // A value the stream cannot take is dropped.
            }
        }
    }
}

} // namespace Quennix
