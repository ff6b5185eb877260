// The firmware upgrade activities of a base station: its own firmware, or a node's through it. Each runs
// the upgrader its device calls for, once, on a worker of its own. The image is checked at POST, so a bad
// one is refused before the device is touched.
#include "Backend/Console.h"
#include "Backend/RequestParams.h"
#include "Backend/StatefulRoute.h"
#include "Backend/Utils.h"
#include "Backend/Xdr.h"
#include "Backend/firmware/BaseStationUpgrader.h"
#include "Backend/firmware/NodeUpgrader.h"
#include "Backend/repository/DeviceRepo.h"
#include "Backend/wireless/BaseStation.h"
#include "Backend/wireless/WirelessSensor.h"
#include "vexa/core/Error.h"
#include "vexa/core/ModelNumbers.h"
#include "vexa/firmware/IntelHex.h"
#include "vexa/wireless/BaseStationEepromHelper.h"
#include "vexa/wireless/BaseStation_Impl.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Quennix
{

namespace
{

using Model = vexa::WirelessModels::BaseModel;

const Model binArmedModels[] = {Model::kivoBase_200_legacy, Model::utz_104, Model::kivoBase_200,
                                Model::kivoBase_200_extAntenna, Model::kivo_2000};

const Model hexModels[] = {Model::kivoBase_101_analog, Model::kivoBase_102_rs232, Model::kivoBase_104_usb,
                           Model::kivoBase_mini};

template <std::size_t N>
bool isOneOf(Model model, const Model (&models)[N])
{
    return std::find(std::begin(models), std::end(models), model) != std::end(models);
}

const char* const notUpgradable = "This BaseStation model cannot be upgraded by Quennix.";

// 400-007 with the checker's text, which the error's own wording ends with a period.
ApiCallHandler::Error_InvalidXdrData badImage(std::string text)
{
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return ApiCallHandler::Error_InvalidXdrData(text);
}

} // namespace

// Owned by its base station, which ends it (interrupt, join) before going; the run holds only what it was
// given.
class BaseStation::StatefulFirmwareUpgrade : public Stateful
{
public:

    StatefulFirmwareUpgrade(Type type, std::unique_ptr<FirmwareUpgrader> upgrader, std::function<void(FirmwareUpgrader&)> run)
        : Stateful(type), upgrader_(std::move(upgrader)), run_(std::move(run))
    {
        std::lock_guard lock(workerMutex_);
        worker_ = boost::thread([this] { work(); });
    }
    ~StatefulFirmwareUpgrade() override { stop(); }

    StatefulStatus status() override { return canceled_.load() ? StatefulStatus::canceled : upgrader_->status(); }
    std::string failureReason() const override { return upgrader_->failureReason(); }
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

    void work()
    {
        setThreadName("Quennix firmware upgrade");
        try
        {
            run_(*upgrader_);
        }
        catch (const boost::thread_interrupted&)
        {
        }
        catch (const std::exception& error)
        {
            consoleError("The firmware upgrade ended: " + std::string(error.what()));
        }
    }

    const std::unique_ptr<FirmwareUpgrader> upgrader_;
    const std::function<void(FirmwareUpgrader&)> run_;
    std::atomic<bool> canceled_{false};
    std::mutex workerMutex_;
    boost::thread worker_;
};

// GET and DELETE of both routes; true when the request was one of them. A failed run's status is followed by
// the reason, when one is known, so that the page can say why.
bool BaseStation::pollOrCancelUpgrade(const StatefulRequest& route, ApiCallHandler::ResponseBody& reply,
                                      const char* cancelError)
{
    switch (route.method())
    {
    case HttpMethod::Get:
        route.poll(reply, StatefulRequest::Percent::reported);
        return true;
    case HttpMethod::Delete:
        route.cancel(reply, StatefulRequest::Percent::reported, StatefulRequest::Clear::whenFinal,
                     [cancelError] { consoleError(cancelError); });
        return true;
    default:
        return false;
    }
}

// A HEX image checked against the layout of the base station's microcontroller; std::invalid_argument with
// the reader's text. An unknown or unreadable code leaves the layout to the run, which fails on it.
void BaseStation::validateHex(const vexa::Bytes& image)
{
    std::optional<std::uint16_t> code;
    try
    {
        code = microcontroller();
        MicrocontrollerLayout::forCode(*code);
    }
    catch (const std::exception&)
    {
        code.reset();
    }
    try
    {
        if (code)
            BaseStationUpgraderHex::validate(image, *code);
        else
            vexa::IntelHex::parse(std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
    }
    catch (const vexa::Error& error)
    {
        throw std::invalid_argument(error.what());
    }
}

void BaseStation::api_baseFirmwareUpgrade(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const StatefulRequest route = activityRequest(request, Stateful::baseFirmwareUpgrade, false,
                                                  {HttpMethod::Get, HttpMethod::Post, HttpMethod::Delete});
    if (pollOrCancelUpgrade(route, reply, "BaseStation firmware upgrade cancel communication error"))
        return;
    Xdr body(request);
    route.requireMayStart();
    vexa::Bytes image = body.readOpaque();
    body.readEnd();

    // Model and microcontroller from the EEPROM cache, else as the base station last named them, so that one
    // left in its bootloader can be upgraded again whatever its cache holds.
    const auto model = static_cast<Model>(this->model());
    std::unique_ptr<BaseStationUpgrader> upgrader;
    try
    {
        if (isOneOf(model, binArmedModels))
        {
            BaseStationUpgraderBinArmed::validate(image);
            upgrader = std::make_unique<BaseStationUpgraderBinArmed>();
        }
        else if (isOneOf(model, hexModels))
        {
            validateHex(image);
            upgrader = std::make_unique<BaseStationUpgraderHex>();
        }
        else
            throw ApiCallHandler::Error_VexaNotSupported(notUpgradable);
    }
    catch (const std::invalid_argument& error)
    {
        throw badImage(error.what());
    }
    route.install(std::make_unique<StatefulFirmwareUpgrade>(
        Stateful::baseFirmwareUpgrade, std::move(upgrader),
        [this, image = std::move(image)](FirmwareUpgrader& upgrader)
        { static_cast<BaseStationUpgrader&>(upgrader).upgrade(*this, image); }));
    writeStatefulStatus(reply, StatefulStatus::initializing, -1.0f);
}

void BaseStation::api_nodeFirmwareUpgrade(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const StatefulRequest route = activityRequest(request, Stateful::nodeFirmwareUpgrade, true,
                                                  {HttpMethod::Get, HttpMethod::Post, HttpMethod::Delete});
    if (pollOrCancelUpgrade(route, reply, "Node firmware upgrade cancel communication error"))
        return;
    Xdr body(request);
    route.requireMayStart();
    const std::uint32_t address = body.readUint();
    vexa::Bytes image = body.readOpaque();
    body.readEnd();
    // No node has an address outside that range: refused like the other bodies that name one.
    requireNodeAddress(address);

    DeviceRepo& repository = DeviceRepo::instance();
    std::shared_ptr<WirelessSensor> sensor;
    {
        std::lock_guard sensors(repository.wirelessSensorsLock());
        sensor = repository.findWirelessSensor(vexa::WirelessNode::nameFromAddress(address));
    }
    // What the node's stored firmware calls for; a device error here is the device's, not the image's.
    const auto upgradeKind = sensor->supportsArmedFirmwareUpgrade();
    std::unique_ptr<NodeUpgrader> upgrader;
    try
    {
        switch (upgradeKind)
        {
        case WirelessSensor::upgradeHexArmed:
            NodeUpgraderHexArmed::validate(image);
            upgrader = std::make_unique<NodeUpgraderHexArmed>();
            break;
        case WirelessSensor::upgradeBinArmed:
            NodeUpgraderBinArmed::validate(image);
            upgrader = std::make_unique<NodeUpgraderBinArmed>();
            break;
        default:
            throw ApiCallHandler::Error_VexaNotSupported("This node's firmware cannot be upgraded by Quennix.");
        }
    }
    catch (const vexa::Error& error)
    {
        throw badImage(error.what());
    }
    catch (const std::invalid_argument& error)
    {
        throw badImage(error.what());
    }
    const vexa::BaseStation device = connectedDevice();
    route.install(std::make_unique<StatefulFirmwareUpgrade>(
        Stateful::nodeFirmwareUpgrade, std::move(upgrader),
        [sensor, device, image = std::move(image)](FirmwareUpgrader& upgrader)
        {
            vexa::BaseStation baseStation = device;
            // A run that succeeds has reset the sensor's stored information itself.
            static_cast<NodeUpgrader&>(upgrader).upgrade(*sensor, baseStation, image);
        }));
    writeStatefulStatus(reply, StatefulStatus::initializing, -1.0f);
}

} // namespace Quennix
