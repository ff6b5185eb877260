// The device probe: identifies the inertial-protocol device behind a node's connection, moving devices
// with several communication modes into the one in which they can be identified.
//
// Steps of one probe (at most three attempts):
//   attempt --bootloader answers--> bootloader --> classify
//   attempt --silent bootloader--> application --> classify
//   classify --accepted--> found;  classify --not yet--> mode step --> found | next attempt | not found
//   not found --device in GNSS direct mode--> back to standard communications, one new probe
#include "Backend/repository/DeviceProbe.h"

#include "Backend/Console.h"
#include "Backend/StartupTables.h"
#include "Backend/Utils.h"
#include "Backend/repository/DeviceRepo.h"
#include "vexa/core/Error.h"
#include "vexa/core/ScopeGuard.h"
#include "vexa/firmware/InertialBootloader.h"
#include "vexa/firmware/ReceiverRecovery.h"
#include "vexa/inertial/GyxNode.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <map>
#include <memory>

namespace Quennix
{

namespace
{

using vexa::GyxModel;
namespace Models = vexa::GyxModels;

constexpr int noMode = -1;
constexpr int standardMode = 1;
constexpr int otherMode = 0;
constexpr int gnssDirectModes[] = {5, 6};
constexpr int attemptLimit = 3;
constexpr std::uint32_t bootloaderInfoTimeoutMs = 50;
// How often the bootloader is asked again after a mode switch.
constexpr int bootloaderReReads = 2;
// Added to the node's reply time-out around the mode step, and around each mode write.
constexpr std::uint64_t modeStepExtraMs = 300;
constexpr std::uint64_t modeWriteExtraMs = 1000;
// A device leaving GNSS direct mode needs this long before it answers again.
const boost::posix_time::seconds directModeExitWait(5);

bool isKnown(const GyxModel& model)
{
    return !model.matches(defaultGyxModel);
}

// The custom build that stands for its base model so plainly that it is accepted without a mode step.
std::uint32_t highestCustomModelValue()
{
    return CustomModelBase.empty() ? 0 : CustomModelBase.rbegin()->first;
}

class Probe
{
public:
    Probe(vexa::GyxNode& node, bool quick, bool mayLeaveDirectMode)
        : node_(node), quick_(quick), mayLeaveDirectMode_(mayLeaveDirectMode)
    {
    }

    DeviceProbeResult run()
    {
        Step step = Step::attempt;
        while (step != Step::done)
        {
            switch (step)
            {
            case Step::attempt:
                step = attempt();
                break;
            case Step::bootloader:
                step = inBootloader();
                break;
            case Step::application:
                step = inApplication();
                break;
            case Step::classify:
                step = classify();
                break;
            case Step::modeStep:
                step = modeStep();
                break;
            case Step::found:
                step = found();
                break;
            case Step::notFound:
                step = notFound();
                break;
            case Step::result:
            case Step::done:
                break;
            }
            if (step == Step::result)
            {
                finish();
                step = Step::done;
            }
        }
        return result_;
    }

private:
    enum class Step
    {
        attempt,
        bootloader,
        application,
        classify,
        modeStep,
        found,
        notFound,
        result,
        done,
    };

    // A mode keeps the first result recorded under it.
    void record(const DeviceProbeResult& result) { records_.emplace(mode_, result); }

    Step attempt()
    {
        if (result_.found)
            return Step::found;
        if (attempts_ == attemptLimit)
            return Step::notFound;
        ++attempts_;
        boost::this_thread::interruption_point();

        bootloader_ = InertialBootloader::create(node_, defaultGyxModel);
        result_.inBootloader = false;
        info_ = bootloader_->getBootloaderInfo(false, bootloaderInfoTimeoutMs);
        // After a mode switch the device may need a moment before its bootloader answers.
        if (firstMode_ != noMode)
            for (int i = 0; i < bootloaderReReads && !info_.valid; ++i)
                info_ = bootloader_->getBootloaderInfo(true, bootloaderInfoTimeoutMs);
        // A bootloader that answers is what the device runs; it is not asked to enter itself again.
        result_.inBootloader = info_.valid;
        return result_.inBootloader ? Step::bootloader : Step::application;
    }

    Step inBootloader()
    {
        if (quick_)
        {
            result_.found = true;
            return Step::found;
        }
        if (records_.count(otherMode) != 0)
        {
            result_.found = isKnown(result_.model) && !result_.deviceName.empty();
            record(DeviceProbeResult(true));
            return result_.found ? Step::found : Step::notFound;
        }
        if (info_.deviceInfoSupported)
        {
            try
            {
                const BootloaderDeviceInfo identity = bootloader_->getDeviceInfo();
                result_.model = GyxModel(identity.modelNumber);
                result_.deviceName = vexa::GyxNode::buildDeviceName(identity.serialNumber);
            }
            catch (...)
            {
                result_.model = defaultGyxModel;
                result_.deviceName.clear();
            }
        }
        return Step::classify;
    }

    Step inApplication()
    {
        node_.impl()->connection().rawByteMode(false);
        try
        {
            result_.model = node_.model();
            result_.deviceName = removeNonPrintable(node_.deviceName());
        }
        catch (const vexa::Error&)
        {
            result_.model = defaultGyxModel;
            result_.deviceName.clear();
            record(DeviceProbeResult(false));
            return Step::notFound;
        }
        return Step::classify;
    }

    Step classify()
    {
        node_.impl()->connection().rawByteMode(false);
        const std::int32_t base = result_.model.baseModel().baseNumber();
        if (base == 0)
            return Step::modeStep;
        if (base == Models::node_opx_kt5_10 || base == Models::node_opx_pw5_10 || base == Models::node_opx_bz5_10)
        {
            const bool accepted =
                (result_.inBootloader && info_.navigationCore) || result_.model.value() == highestCustomModelValue();
            if (!accepted)
                return Step::modeStep;
        }
        else if (base == Models::node_opx_ey7 && !result_.inBootloader)
        {
            return Step::modeStep;
        }
        result_.found = true;
        record(result_);
        return Step::found;
    }

    Step modeStep()
    {
        const std::uint64_t entryTimeout = node_.timeout();
        node_.setTimeout(entryTimeout + modeStepExtraMs);
        const vexa::ScopeGuard restore([&] { node_.setTimeout(entryTimeout); });
        try
        {
            if (mode_ == noMode)
                mode_ = node_.getCommunicationMode();
            if (firstMode_ == noMode)
                firstMode_ = mode_;
            savedMode_ = firstMode_;
            record(result_);

            int target = noMode;
            if (mode_ == standardMode)
            {
                if (isKnown(result_.model) && !result_.deviceName.empty())
                    result_.found = true;
                else if (result_.inBootloader && info_.imuCore)
                    target = otherMode;
                else
                    return Step::notFound;
            }
            else
            {
                target = standardMode;
            }
            if (target != noMode)
            {
                node_.setTimeout(entryTimeout + modeWriteExtraMs);
                node_.setCommunicationMode(static_cast<std::uint8_t>(target));
                mode_ = target;
                node_.setTimeout(entryTimeout + modeStepExtraMs);
            }
            return result_.found ? Step::found : Step::attempt;
        }
        catch (const vexa::Error&)
        {
            // An RTK device refuses every mode write.
            return Step::notFound;
        }
    }

    Step found()
    {
        if (mode_ != noMode && firstMode_ != noMode && mode_ != firstMode_)
        {
            const auto current = records_.find(mode_);
            const auto saved = records_.find(savedMode_);
            // A quick probe that stopped in the bootloader recorded nothing under the current mode.
            if (current != records_.end() && saved != records_.end() && !current->second.inBootloader &&
                saved->second.inBootloader)
            {
                const std::uint64_t entryTimeout = node_.timeout();
                const vexa::ScopeGuard restore([&] { node_.setTimeout(entryTimeout); });
                try
                {
                    node_.setTimeout(entryTimeout + modeWriteExtraMs);
                    node_.setCommunicationMode(static_cast<std::uint8_t>(firstMode_));
                    result_.inBootloader = true;
                }
                catch (const vexa::Error&)
                {
                    result_.inBootloader = false;
                }
            }
        }
        return Step::result;
    }

    Step notFound()
    {
        if (result_.inBootloader)
            return Step::result;
        try
        {
            const int mode = node_.getCommunicationMode();
            const bool direct =
                std::find(std::begin(gnssDirectModes), std::end(gnssDirectModes), mode) != std::end(gnssDirectModes);
            // One escape per probe: a device that falls back into direct mode is not chased for ever.
            if (direct && mayLeaveDirectMode_)
            {
                logIfDeveloperMode(
                    "Device is in GNSS receiver direct mode. Switching back standard comms and retrying.");
                node_.setCommunicationMode(standardMode);
                boost::this_thread::sleep(directModeExitWait);
                result_ = Probe(node_, quick_, false).run();
                escaped_ = true;
            }
        }
        catch (const vexa::Error&)
        {
            // The result stands as it is.
        }
        return Step::result;
    }

    void finish()
    {
        if (escaped_)
            return; // the new probe finished its own result
        if (result_.found && !result_.inBootloader && result_.model.baseNumber() == Models::node_opx_ey7)
            result_.gnssReceiversNeedRecovery = vexa::receiversNeedRecovery(node_) != 0;
    }

    vexa::GyxNode& node_;
    const bool quick_;
    const bool mayLeaveDirectMode_;

    DeviceProbeResult result_;
    std::map<int, DeviceProbeResult> records_;
    int mode_ = noMode;
    int firstMode_ = noMode;
    int savedMode_ = noMode;
    int attempts_ = 0;
    bool escaped_ = false;
    std::unique_ptr<InertialBootloader> bootloader_;
    BootloaderInfo info_;
};

} // namespace

DeviceProbeResult::DeviceProbeResult() : model(defaultGyxModel) {}

DeviceProbeResult::DeviceProbeResult(bool inBootloader) : inBootloader(inBootloader), model(defaultGyxModel) {}

DeviceProbeResult DeviceRepo::probeDevice(vexa::GyxNode& node, bool quick)
{
    return Probe(node, quick, true).run();
}

} // namespace Quennix
