// The base station's firmware upgrade activity: the upgrader the model calls for, run once on a worker
// of its own. The image is checked at POST, so a bad one is refused before the device is touched.
#include "Backend/Console.h"
#include "Backend/StatefulRoute.h"
#include "Backend/Utils.h"
#include "Backend/Xdr.h"
#include "Backend/firmware/BaseStationUpgrader.h"
#include "Backend/wireless/BaseStation.h"
#include "vexa/core/Error.h"
#include "vexa/core/ModelNumbers.h"
#include "vexa/wireless/BaseStationEepromHelper.h"
#include "vexa/wireless/BaseStation_Impl.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace Quennix
{

namespace
{

using Model = vexa::WirelessModels::BaseModel;

const Model binArmedModels[] = {Model::kivoBase_200_legacy, Model::utz_104, Model::kivoBase_200,
                                Model::kivoBase_200_extAntenna, Model::kivo_2000};

const char* const notUpgradable = "This BaseStation model cannot be upgraded by Quennix.";

// 400-007 with the checker's text, which the error's own wording ends with a period.
ApiCallHandler::Error_InvalidXdrData badImage(std::string text)
{
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return ApiCallHandler::Error_InvalidXdrData(text);
}

} // namespace

// Keeps a reference to its base station, which owns it and ends it (interrupt, join) before going.
class BaseStation::StatefulBaseFirmwareUpgrade : public Stateful
{
public:
    StatefulBaseFirmwareUpgrade(BaseStation& baseStation, std::unique_ptr<BaseStationUpgrader> upgrader,
                                vexa::Bytes image)
        : Stateful(baseFirmwareUpgrade), baseStation_(baseStation), upgrader_(std::move(upgrader)),
          image_(std::move(image))
    {
        std::lock_guard lock(workerMutex_);
        worker_ = boost::thread([this] { run(); });
    }
    ~StatefulBaseFirmwareUpgrade() override { stop(); }

    StatefulStatus status() override
    {
        return canceled_.load() ? StatefulStatus::canceled : upgrader_->status();
    }
    float percentComplete() override { return upgrader_->progress(); }
    void cancel() override
    {
        stop();
        // A run that ended before the cancel keeps its outcome.
        if (!isFinal(upgrader_->status()))
            canceled_ = true;
    }

private:
    void stop()
    {
        std::lock_guard lock(workerMutex_);
        if (!worker_.joinable())
            return;
        worker_.interrupt();
        worker_.join();
    }

    void run()
    {
        setThreadName("Quennix base firmware upgrade");
        try
        {
            upgrader_->upgrade(baseStation_, image_);
        }
        catch (const boost::thread_interrupted&)
        {
        }
        catch (const std::exception& error)
        {
            consoleError("The base station's firmware upgrade ended: " + std::string(error.what()));
        }
    }

    BaseStation& baseStation_;
    const std::unique_ptr<BaseStationUpgrader> upgrader_;
    const vexa::Bytes image_;
    std::atomic<bool> canceled_{false};
    std::mutex workerMutex_;
    boost::thread worker_;
};

void BaseStation::api_baseFirmwareUpgrade(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const StatefulRequest route = activityRequest(request, Stateful::baseFirmwareUpgrade, false,
                                                  {HttpMethod::Get, HttpMethod::Post, HttpMethod::Delete});
    switch (route.method())
    {
    case HttpMethod::Get:
        route.poll(reply, StatefulRequest::Percent::reported);
        return;
    case HttpMethod::Delete:
        route.cancel(reply, StatefulRequest::Percent::reported, StatefulRequest::Clear::whenFinal,
                     [] { consoleError("BaseStation firmware upgrade cancel communication error"); });
        return;
    default:
        break;
    }
    Xdr body(request);
    route.requireMayStart();
    vexa::Bytes image = body.readOpaque();
    body.readEnd();

    // From the EEPROM cache when it holds the model.
    const Model model = connectedDevice().impl().eepromHelper().readModel();
    if (std::find(std::begin(binArmedModels), std::end(binArmedModels), model) == std::end(binArmedModels))
        throw ApiCallHandler::Error_VexaNotSupported(notUpgradable);
    try
    {
        BaseStationUpgraderBinArmed::validate(image);
    }
    catch (const std::invalid_argument& error)
    {
        throw badImage(error.what());
    }
    route.install(std::make_unique<StatefulBaseFirmwareUpgrade>(
        *this, std::make_unique<BaseStationUpgraderBinArmed>(), std::move(image)));
    writeStatefulStatus(reply, StatefulStatus::initializing, -1.0f);
}

} // namespace Quennix
