/*
 * Hands out the compiled form of each route pattern through one shared template, and gives the
 * device library its custom inertial models. No pattern is compiled before its accessor is first
 * called.
 */
#include "Backend/StartupTables.h"

namespace Quennix
{

namespace
{

template <const char* const& Pattern> const std::regex& compiled()
{
    // Each pattern is a template argument of its own, so each gets its own static regex, built
    // once even when threads race for it. A malformed pattern would throw std::regex_error at that
    // first call.
    static const std::regex regex(Pattern);
    return regex;
}

} // namespace

const std::regex& apiPathRegex()
{
    return compiled<apiPathPattern>();
}

const std::regex& devicePathRegex()
{
    return compiled<devicePathPattern>();
}

const std::regex& baseStationPathRegex()
{
    return compiled<baseStationPathPattern>();
}

const std::regex& sensorPathRegex()
{
    return compiled<sensorPathPattern>();
}

const std::regex& channelPathRegex()
{
    return compiled<channelPathPattern>();
}

const std::regex& streamPathRegex()
{
    return compiled<streamPathPattern>();
}

const std::regex& histogramPartitionRegex()
{
    return compiled<histogramPartitionPattern>();
}

const std::regex& matrixPartitionRegex()
{
    return compiled<matrixPartitionPattern>();
}

const std::regex& timeSeriesPartitionRegex()
{
    return compiled<timeSeriesPartitionPattern>();
}

const std::regex& levelPathRegex()
{
    return compiled<levelPathPattern>();
}

const vexa::GyxModel defaultGyxModel = vexa::GyxModel::fromValue(0);

bool installCustomModels()
{
    vexa::GyxModel::installCustomBaseModels(CustomModelBase);
    return true;
}

} // namespace Quennix
