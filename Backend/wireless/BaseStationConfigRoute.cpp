#include "Backend/wireless/BaseStation.h"

#include "Backend/FloatFields.h"
#include "vexa/wireless/BaseStationConfig.h"
#include "vexa/wireless/BaseStationEepromHelper.h"
#include "vexa/wireless/BaseStationFeatures.h"
#include "vexa/wireless/BaseStation_Impl.h"
#include "vexa/wireless/NoValueFloat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace Quennix
{

namespace
{

// The setting of a configuration key is its high 16 bits; the low 16 bits number a button or a port.
enum ConfigSetting : std::uint32_t
{
    transmitPowerSetting = 0x10000,
    analogPairingEnableSetting = 0x20000,
    analogTimeoutTimeSetting = 0x30000,
    analogTimeoutVoltageSetting = 0x40000,
    analogExceedanceEnableSetting = 0x50000,
    buttonLongPressSetting = 0x60000,
    buttonShortPressSetting = 0x70000,
    analogPairingSetting = 0x80000,
    regionCodeSetting = 0x90000,
    commProtocolSetting = 0xA0000,
};

constexpr std::uint32_t settingOf(std::uint32_t key)
{
    return key & 0xFFFF0000u;
}

// A key of the query, or an item of a body, that names something the base station cannot hold.
using QueryRefusal = ApiCallHandler::Error_MissingInputParameter;
using BodyRefusal = ApiCallHandler::Error_InvalidXdrData;

// The button or port number of a key. The base station numbers them in 8 bits: a wider number is refused
// rather than cut to another button's or port's.
template <typename Refusal> std::uint8_t indexOf(std::uint32_t key)
{
    if ((key & 0xFFFFu) > 0xFFu)
        throw Refusal("<config key> " + std::to_string(key) + " out of range");
    return static_cast<std::uint8_t>(key & 0xFFu);
}

constexpr std::uint8_t longPress = 1;
constexpr std::uint8_t shortPress = 0;

// What an analog output port can put out.
constexpr FieldRange analogOutputVolts{0.0, 3.0};

// The smallest item of a body: a key and one value.
constexpr std::size_t smallestItemBytes = 8;

// What GET answers for a stored transmit power word that names no power (never written, or a value of no
// power): a number that no power is, in the one uint the page reads there.
constexpr std::uint32_t unreadablePower = 0xFFFFFFFF;

constexpr std::array knownPowers{
    vexa::WirelessTypes::power_dBm0,  vexa::WirelessTypes::power_dBm1,  vexa::WirelessTypes::power_dBm5,
    vexa::WirelessTypes::power_dBm10, vexa::WirelessTypes::power_dBm11, vexa::WirelessTypes::power_dBm12,
    vexa::WirelessTypes::power_dBm15, vexa::WirelessTypes::power_dBm16, vexa::WirelessTypes::power_dBm20,
};

void writeTransmitPower(Xdr& reply, vexa::WirelessTypes::TransmitPower power)
{
    const bool known = std::find(knownPowers.begin(), knownPowers.end(), power) != knownPowers.end();
    reply.writeUint(known ? static_cast<std::uint32_t>(power) : unreadablePower);
}

void writeButton(Xdr& reply, const vexa::BaseStationButton& button)
{
    reply.writeUint(static_cast<std::uint32_t>(button.command()));
    reply.writeUint(std::uint32_t{button.nodeAddress()});
}

// A uint of the body that must fit the narrower word the base station stores it in.
template <typename Word> Word readWord(Xdr& body, const char* name)
{
    const std::uint32_t value = body.readUint();
    if (value > std::numeric_limits<Word>::max())
        throw ApiCallHandler::Error_InvalidXdrData(std::string(name) + " " + std::to_string(value) +
                                                   " out of range 0.." +
                                                   std::to_string(std::numeric_limits<Word>::max()));
    return static_cast<Word>(value);
}

vexa::BaseStationButton readButton(Xdr& body)
{
    const auto command = readWord<std::uint16_t>(body, "button command");
    const auto nodeAddress = readWord<std::uint16_t>(body, "button node address");
    return vexa::BaseStationButton(static_cast<vexa::WirelessTypes::BaseStationButtonCmd>(command), nodeAddress);
}

void writeConfigValue(Xdr& reply, vexa::BaseStation& device, std::uint32_t key)
{
    vexa::BaseStationEepromHelper& eeprom = device.impl().eepromHelper();
    switch (settingOf(key))
    {
    case transmitPowerSetting:
        writeTransmitPower(reply, eeprom.readTransmitPower());
        break;
    case analogPairingEnableSetting:
        reply.writeBool(device.getAnalogPairingEnabled());
        break;
    case analogTimeoutTimeSetting:
        reply.writeUint(std::uint32_t{device.getAnalogTimeoutTime()});
        break;
    case analogTimeoutVoltageSetting:
        reply.writeRaw32(device.getAnalogTimeoutVoltage());
        break;
    case analogExceedanceEnableSetting:
        reply.writeBool(device.getAnalogExceedanceEnabled());
        break;
    case buttonLongPressSetting:
        writeButton(reply, eeprom.readButtonConfig(indexOf<QueryRefusal>(key), longPress));
        break;
    case buttonShortPressSetting:
        writeButton(reply, eeprom.readButtonConfig(indexOf<QueryRefusal>(key), shortPress));
        break;
    case analogPairingSetting:
    {
        const vexa::BaseStationAnalogPair pair = eeprom.readAnalogPortConfig(indexOf<QueryRefusal>(key));
        reply.writeUint(std::uint32_t{pair.nodeAddress()});
        reply.writeUint(std::uint32_t{pair.nodeChannel()});
        // A raw pairing keeps no outputs; one stored output makes it a calibrated one.
        if (std::isnan(pair.output0v()) && std::isnan(pair.output3v()))
        {
            reply.writeUint(static_cast<std::uint32_t>(vexa::WirelessTypes::dataFormat_raw_uint16));
            break;
        }
        reply.writeUint(static_cast<std::uint32_t>(vexa::WirelessTypes::dataFormat_cal_float));
        reply.writeRaw32(pair.output0v());
        reply.writeRaw32(pair.output3v());
        break;
    }
    case regionCodeSetting:
        reply.writeUint(static_cast<std::uint32_t>(eeprom.readRegionCode()));
        break;
    case commProtocolSetting:
        reply.writeUint(static_cast<std::uint32_t>(device.communicationProtocol()));
        break;
    default:
        // The key alone: the page learns that the setting is not one of these.
        break;
    }
}

} // namespace

vexa::BaseStationConfig BaseStation::readConfigItems(Xdr& body)
{
    vexa::BaseStationConfig config;
    const std::uint32_t count = body.readUint();
    if (count > body.size() / smallestItemBytes)
        throw ApiCallHandler::Error_InvalidXdrData("the body holds fewer than " + std::to_string(count) + " items");
    for (std::uint32_t item = 0; item < count; ++item)
    {
        const std::uint32_t key = body.readUint();
        switch (settingOf(key))
        {
        case transmitPowerSetting:
            config.transmitPower(static_cast<vexa::WirelessTypes::TransmitPower>(body.readUint()));
            break;
        case analogPairingEnableSetting:
            config.analogPairingEnable(body.readBool());
            break;
        case analogTimeoutTimeSetting:
            config.analogTimeoutTime(readWord<std::uint16_t>(body, "analogTimeoutTime"));
            break;
        case analogTimeoutVoltageSetting:
            config.analogTimeoutVoltage(readFloatField<BodyRefusal>(body, "analogTimeoutVoltage", analogOutputVolts));
            break;
        case analogExceedanceEnableSetting:
            config.analogExceedanceEnable(body.readBool());
            break;
        case buttonLongPressSetting:
            config.buttonLongPress(indexOf<BodyRefusal>(key), readButton(body));
            break;
        case buttonShortPressSetting:
            config.buttonShortPress(indexOf<BodyRefusal>(key), readButton(body));
            break;
        case analogPairingSetting:
        {
            const auto nodeAddress = readWord<std::uint16_t>(body, "analog pairing node address");
            const auto channel = readWord<std::uint8_t>(body, "analog pairing channel");
            const std::uint32_t format = body.readUint();
            // A raw pairing keeps no outputs (the no-value float, which the device library writes only where
            // the port holds a number); a calibrated one must send two numbers.
            float output0v = vexa::noValueFloat;
            float output3v = output0v;
            if (format == vexa::WirelessTypes::dataFormat_cal_float)
            {
                output0v = readFloatField<BodyRefusal>(body, "analog pairing 0 V output");
                output3v = readFloatField<BodyRefusal>(body, "analog pairing 3 V output");
            }
            else if (format != vexa::WirelessTypes::dataFormat_raw_uint16)
                throw std::runtime_error("invalid data format");
            config.analogPairing(indexOf<BodyRefusal>(key),
                                 vexa::BaseStationAnalogPair(nodeAddress, channel, output0v, output3v));
            break;
        }
        case regionCodeSetting:
            body.readUint();
            break;
        case commProtocolSetting:
            config.commProtocol(static_cast<vexa::WirelessTypes::CommProtocol>(body.readUint()));
            break;
        default:
            // Its value has no known size: what follows could not be read as items.
            throw ApiCallHandler::Error_MissingInputParameter("unknown: key=" + std::to_string(key));
        }
    }
    body.readEnd();
    return config;
}

void BaseStation::api_config(const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    const HttpMethod method = prologue(request, {HttpMethod::Get, HttpMethod::Put, HttpMethod::Post});
    vexa::BaseStation device = connectedDevice();
    if (method == HttpMethod::Get)
    {
        requireNoBody(request);
        const QueryParams params = parseQueryParams(request);
        const int count = requireQueryParam(params, "key", "<config key>", 1);
        reply.writeUint(static_cast<std::uint32_t>(count));
        const auto [first, last] = params.equal_range("key");
        for (auto value = first; value != last; ++value)
        {
            const auto key =
                static_cast<std::uint32_t>(getQueryParam<unsigned long>(QueryParams{*value}, "key", "<config key>"));
            reply.writeUint(key);
            writeConfigValue(reply, device, key);
        }
        return;
    }
    Xdr body(request);
    const vexa::BaseStationConfig config = readConfigItems(body);
    if (method == HttpMethod::Post)
    {
        device.applyConfig(config);
        return;
    }
    vexa::ConfigIssues issues;
    const bool valid = config.verify(*device.features(), device.impl().eepromHelper(), issues);
    reply.writeBool(valid);
    if (valid)
        return;
    reply.writeUint(static_cast<std::uint32_t>(issues.size()));
    for (const vexa::ConfigIssue& issue : issues)
    {
        reply.writeUint(static_cast<std::uint32_t>(issue.id()));
        reply.writeUint(std::uint32_t{issue.channelMask().toMask()});
        reply.writeString(issue.description());
    }
}

} // namespace Quennix
