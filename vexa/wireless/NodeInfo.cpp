/*
 * Both constructors end in one shared Values object, so the getters follow a single path whether a
 * value was known beforehand or must be read from the node.
 */
#include "vexa/wireless/NodeInfo.h"

#include "vexa/core/LazyValue.h"

#include <utility>

namespace vexa
{

struct NodeInfo::Values
{
    explicit Values(Sources sources)
        : firmware(std::move(sources.firmwareVersion)), model(std::move(sources.model)),
          region(std::move(sources.regionCode))
    {
    }

    LazyValue<Version> firmware;
    LazyValue<WirelessModels::NodeModel> model;
    LazyValue<WirelessTypes::RegionCode> region;
};

// Wraps the fixed values in functions that capture copies, so nothing refers to the arguments once
// the constructor returns.
NodeInfo::NodeInfo(const Version& firmware, WirelessModels::NodeModel model, WirelessTypes::RegionCode region)
    : NodeInfo(Sources{[firmware] { return firmware; }, [model] { return model; }, [region] { return region; }})
{
}

NodeInfo::NodeInfo(Sources sources) : m_values(std::make_shared<Values>(std::move(sources))) {}

Version NodeInfo::firmwareVersion() const
{
    return m_values->firmware.get();
}

WirelessModels::NodeModel NodeInfo::model() const
{
    return m_values->model.get();
}

WirelessTypes::RegionCode NodeInfo::regionCode() const
{
    return m_values->region.get();
}

} // namespace vexa
