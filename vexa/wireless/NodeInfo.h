// What a wireless node's features are decided from: its firmware version, model and radio region. Made
// from fixed values, or from three functions that read them from the node. Each value is read once, on
// first use, under its own lock, so threads asking together see one read; a read that fails is not
// kept and the next question tries again. Copies share the values, so a copy keeps what was read.
#pragma once

#include "vexa/core/ModelNumbers.h"
#include "vexa/core/Version.h"
#include "vexa/wireless/WirelessTypes.h"

#include <functional>
#include <memory>

namespace vexa
{

class NodeInfo
{
public:
    struct Sources
    {
        std::function<Version()> firmwareVersion;
        std::function<WirelessModels::NodeModel()> model;
        std::function<WirelessTypes::RegionCode()> regionCode;
    };

    NodeInfo(const Version& firmware, WirelessModels::NodeModel model, WirelessTypes::RegionCode region);
    explicit NodeInfo(Sources sources);

    Version firmwareVersion() const;
    WirelessModels::NodeModel model() const;
    WirelessTypes::RegionCode regionCode() const;

private:
    struct Values;

    std::shared_ptr<Values> m_values;
};

} // namespace vexa
