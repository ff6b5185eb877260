// The base station's armed firmware upgrade commands.
#include "Backend/wireless/BaseStation.h"

#include "vexa/core/Error.h"
#include "vexa/wireless/commands/BaseStation_Upgrade.h"

namespace Quennix
{

namespace
{

// Beyond the command time-out: the base station may be writing its flash.
constexpr std::uint64_t upgradeReplyMarginMs = 1000;

template <class Response, class... Args>
void runUpgradeCommand(std::optional<vexa::BaseStation> device, const vexa::ByteStream& command, Args... args)
{
    if (!device)
        throw vexa::Error_Communication();
    Response response(std::weak_ptr<vexa::ResponseCollector>{}, args...);
    if (!device->doCommand(response, command, device->baseCommandsTimeout() + upgradeReplyMarginMs))
        throw vexa::Error_Communication();
}

} // namespace

void BaseStation::armUpgrade()
{
    runUpgradeCommand<vexa::BaseStation_ArmUpgrade::Response>(vexaBaseStation(),
                                                              vexa::BaseStation_ArmUpgrade::buildCommand());
}

void BaseStation::writePage(std::uint16_t pageIndex, const vexa::Bytes& bytes)
{
    runUpgradeCommand<vexa::BaseStation_WritePage::Response>(
        vexaBaseStation(), vexa::BaseStation_WritePage::buildCommand(pageIndex, bytes), pageIndex,
        vexa::BaseStation_WritePage::paddedLength(bytes.size()));
}

void BaseStation::finalizeUpgrade()
{
    runUpgradeCommand<vexa::BaseStation_FinalizeUpgrade::Response>(vexaBaseStation(),
                                                                   vexa::BaseStation_FinalizeUpgrade::buildCommand());
}

} // namespace Quennix
