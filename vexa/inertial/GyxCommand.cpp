#include "vexa/inertial/GyxCommand.h"

#include "vexa/core/Error.h"
#include "vexa/inertial/GyxPacketBuilder.h"

#include <algorithm>

namespace vexa
{

namespace
{

const std::map<uint16_t, std::string>& commandNames()
{
    static const std::map<uint16_t, std::string> names = {
        {0x0109, "CommPortSpeed"},
        {0x0C0C, "NmeaMessageFormat"},
        {0x0C0D, "PollData"},
        {0x0C0E, "GetDataBaseRate"},
        {0x0C0F, "MessageFormat"},
        {0x0C10, "FactoryStreaming"},
        {0x0C11, "ContinuousDataStream"},
        {0x0C28, "PpsSource"},
        {0x0C2A, "EventSupport"},
        {0x0C2B, "EventControl"},
        {0x0C2C, "EventTriggerStatus"},
        {0x0C2D, "EventActionStatus"},
        {0x0C2E, "EventTriggerConfiguration"},
        {0x0C2F, "EventActionConfiguration"},
        {0x0C31, "SensorToVehicleFrameTransformationEulerAngles"},
        {0x0C32, "SensorToVehicleFrameTransformationQuaternion"},
        {0x0C33, "SensorToVehicleFrameTransformationDCM"},
        {0x0C41, "GpioConfiguration"},
        {0x0C42, "GpioState"},
        {0x0C43, "OdometerSettings"},
        {0x0C52, "SensorRange"},
        {0x0C53, "SupportedSensorRanges"},
        {0x0C54, "LowPassAntiAliasingFilter"},
        {0x0D05, "RunEstimationFilter"},
        {0x0D4E, "SensorToVehicleFrameRotationDCM"},
        {0x0D4F, "SensorToVehicleFrameRotationQuaternion"},
        {0x0D50, "AidingMeasurementEnable"},
        {0x0D53, "AdaptiveFilterOptions"},
        {0x0D54, "MultiAntennaOffset"},
        {0x0D55, "RelativePositionReference"},
        {0x0D56, "LeverArmOffsetReference"},
        {0x0D60, "ExternalSpeedMeasurementUpdate"},
        {0x0D61, "SpeedMeasurementLeverArmOffset"},
        {0x0D62, "VerticalGyroConstraint"},
        {0x0D63, "WheeledVehicleConstraint"},
        {0x0D64, "GnssAntennaLeverArmCalibration"},
        {0x0E01, "GnssReceiverInfo"},
        {0x0E02, "GnssSignalConfiguration"},
        {0x0E10, "GnssRtkConfiguration"},
        {0x0E20, "GnssSpartnConfiguration"},
        {0x1301, "AidingMeasurementReferenceFrameConfig"},
        {0x131F, "AidingMeasurementEchoControl"},
        {0x1321, "AidingMeasurementEcefPosition"},
        {0x1322, "AidingMeasurementLlhPosition"},
        {0x1323, "AidingMeasurementHeightAboveEllipsoid"},
        {0x1328, "AidingMeasurementEcefVelocity"},
        {0x1329, "AidingMeasurementNedVelocity"},
        {0x132A, "AidingMeasurementVehicelFrameVelocity"},
        {0x1331, "AidingMeasurementTrueHeading"},
        {0x1332, "AidingMeasurementMagneticField"},
        {0x1333, "AidingMeasurementPressure"},
    };
    return names;
}

const std::set<uint8_t> allSettingsSelectors{1, 2, 3, 4, 5};
const std::set<uint8_t> readWriteSelectors{1, 2};
const std::set<uint8_t> noSelectors{};

const std::set<uint16_t>& settingsCommands()
{
    static const std::set<uint16_t> ids{0x0109, 0x0C0C, 0x0C0F, 0x0C11, 0x0C28, 0x0C2B, 0x0C2E, 0x0C2F,
                                        0x0C31, 0x0C32, 0x0C33, 0x0C41, 0x0C43, 0x0C52, 0x0C54, 0x0D4E,
                                        0x0D4F, 0x0D50, 0x0D53, 0x0D54, 0x0D55, 0x0D56, 0x0D61, 0x0D62,
                                        0x0D63, 0x0D64, 0x0E02, 0x0E10, 0x0E20, 0x1301, 0x131F};
    return ids;
}

const std::map<uint16_t, uint8_t>& replyDescriptors()
{
    static const std::map<uint16_t, uint8_t> descriptors{{0x0C11, 0x85}, {0x0C2A, 0xB4}, {0x0C2B, 0xB5},
                                                         {0x0C2C, 0xB6}, {0x0C2D, 0xB7}, {0x0C2E, 0xB8},
                                                         {0x0C2F, 0xB9}, {0x0D4E, 0xBE}, {0x0D4F, 0xBF}};
    return descriptors;
}

struct ReplyLayout
{
    GyxCommand::Layout values;
    GyxCommand::Layout block;
};

const std::map<uint16_t, ReplyLayout>& replyLayouts()
{
    const GyxCommand::Layout nineFloats(9, valueType_float);
    const ReplyLayout offset{{2, 0, 0, 0}, {}};
    const ReplyLayout position{{2, 2, 17, 2, 1, 1, 1, 0, 0, 0, 3}, {}};
    const ReplyLayout scalar{{2, 2, 17, 2, 0, 0, 3}, {}};
    const ReplyLayout vector{{2, 2, 17, 2, 0, 0, 0, 0, 0, 0, 3}, {}};
    static const std::map<uint16_t, ReplyLayout> layouts{
        {0x0109, {{2, 4}, {}}},
        {0x0C0C, {{2, 8}, {2, 2, 2, 3}}},
        {0x0C0E, {{2, 3}, {}}},
        {0x0C0F, {{2, 2, 8}, {2, 3}}},
        {0x0C11, {{2, 7}, {}}},
        {0x0C28, {{2}, {}}},
        {0x0C2A, {{2, 2, 2, 8}, {2, 2}}},
        {0x0C2B, {{2, 2}, {}}},
        {0x0C2C, {{2, 8}, {2, 2}}},
        {0x0C2D, {{2, 8}, {2, 2}}},
        {0x0C31, {{0, 0, 0}, {}}},
        {0x0C32, {{0, 0, 0, 0}, {}}},
        {0x0C33, {nineFloats, {}}},
        {0x0C41, {{2, 16, 16, 16}, {}}},
        {0x0C42, {{2, 7}, {}}},
        {0x0C43, {{2, 0, 0}, {}}},
        {0x0C52, {{2, 2}, {}}},
        {0x0C53, {{2, 2, 8}, {2, 0}}},
        {0x0C54, {{3, 7, 7, 0}, {}}},
        {0x0D4E, {nineFloats, {}}},
        {0x0D4F, {{0, 0, 0, 0}, {}}},
        {0x0D50, {{3, 7}, {}}},
        {0x0D53, {{2, 3}, {}}},
        {0x0D54, offset},
        {0x0D56, offset},
        {0x0D61, offset},
        {0x0D55, {{2, 2, 1, 1, 1}, {}}},
        {0x0D62, {{7}, {}}},
        {0x0D63, {{7}, {}}},
        {0x0E10, {{7}, {}}},
        {0x0D64, {{7, 0}, {}}},
        {0x0E01, {{2, 8}, {2, 2, 11}}},
        {0x0E02, {{2, 2, 2, 2}, {}}},
        {0x0E20, {{2, 2, 4, 3, 11, 4, 3, 11}, {}}},
        {0x1301, {{2, 2, 7, 0, 0, 0, 8}, {0}}},
        {0x131F, {{2}, {}}},
        {0x1321, position},
        {0x1322, position},
        {0x1323, scalar},
        {0x1331, scalar},
        {0x1333, scalar},
        {0x1328, vector},
        {0x1329, vector},
        {0x132A, vector},
        {0x1332, vector},
    };
    return layouts;
}

const ReplyLayout& genericLayout()
{
    static const ReplyLayout layout{{GyxCommand::repeatedBlock}, {valueType_uint8}};
    return layout;
}

const ReplyLayout& layoutOf(uint16_t commandId)
{
    const auto& layouts = replyLayouts();
    const auto found = layouts.find(commandId);
    return found == layouts.end() ? genericLayout() : found->second;
}

bool echoesFirstParameter(uint16_t commandId)
{
    static const std::set<uint16_t> ids{0x0C0E, 0x0C0F, 0x0C11, 0x0C2B, 0x0C2E, 0x0C2F,
                                        0x0C52, 0x0C53, 0x0C54, 0x0D56, 0x1301};
    return ids.count(commandId) > 0;
}

bool echoesFourthParameter(uint16_t commandId)
{
    return commandId == 0x1321 || commandId == 0x1322 || commandId == 0x1323 || commandId == 0x1328 ||
           commandId == 0x1329 || commandId == 0x132A || commandId == 0x1331 || commandId == 0x1332 ||
           commandId == 0x1333;
}

void writeValue(ByteStream& out, const Value& value)
{
    switch (value.storedAs())
    {
    case valueType_float:
        out.append_float(value.as_float());
        return;
    case valueType_double:
        out.append_double(value.as_double());
        return;
    case valueType_uint8:
        out.append_uint8(value.as_uint8());
        return;
    case valueType_uint16:
        out.append_uint16(value.as_uint16());
        return;
    case valueType_uint32:
        out.append_uint32(value.as_uint32());
        return;
    case valueType_bool:
        out.append_uint8(value.as_bool() ? 1 : 0);
        return;
    case valueType_string:
        for (char c : value.as_string())
            out.append_uint8(static_cast<uint8_t>(c));
        return;
    case valueType_int8:
        out.append_uint8(static_cast<uint8_t>(value.as_int8()));
        return;
    case valueType_uint64:
        out.append_uint64(value.as_uint64());
        return;
    default:
        // Leaving the value out would shift every later byte of the command.
        throw Error_BadDataType();
    }
}

uint32_t byteSize(int32_t code, uint16_t commandId)
{
    switch (code)
    {
    case valueType_float:
    case valueType_uint32:
        return 4;
    case valueType_double:
    case valueType_uint64:
        return 8;
    case valueType_uint8:
    case valueType_bool:
    case valueType_int8:
        return 1;
    case valueType_uint16:
        return 2;
    case valueType_string:
        return GyxCommand::textFieldLength(commandId);
    default:
        return 0;
    }
}

} // namespace

GyxCommand::GyxCommand(uint16_t commandId, uint8_t selector, Values parameters, bool responseExpected)
    : m_commandId(commandId), m_selector(selector), m_parameters(std::move(parameters)),
      m_responseExpected(responseExpected)
{
}

std::shared_ptr<GenericGyxCommand::Response>
GyxCommand::createResponse(const std::shared_ptr<ResponseCollector>& collector) const
{
    return std::make_shared<GenericGyxCommand::Response>(m_commandId, true, responseExpected(), commandName(),
                                                         fieldDataByte(),
                                                         responseMatchValues(m_commandId, m_parameters), collector);
}

void GyxCommand::serialize(ByteStream& out) const
{
    ByteStream data;
    if (acceptsSelector(m_commandId, m_selector) || (!hasCommandName(m_commandId) && m_selector != 0))
        data.append_uint8(m_selector);
    for (const Value& parameter : m_parameters)
        writeValue(data, parameter);
    GyxPacketBuilder::buildCommand(out, m_commandId, data);
}

uint8_t GyxCommand::fieldDataByte() const
{
    return fieldDataByteOf(m_commandId);
}

GyxCommand::Values GyxCommand::getResponseResult(const GenericGyxCmdResponse& response) const
{
    DataBuffer buffer(response.data());
    Values result;
    parseResponseValues(m_commandId, responseLayout(m_commandId), buffer, result);
    return result;
}

std::string GyxCommand::commandNameOf(uint16_t commandId)
{
    const auto found = commandNames().find(commandId);
    return found == commandNames().end() ? std::string() : found->second;
}

bool GyxCommand::hasCommandName(uint16_t commandId)
{
    return commandNames().count(commandId) > 0;
}

const std::set<uint8_t>& GyxCommand::allowedSelectors(uint16_t commandId)
{
    if (settingsCommands().count(commandId))
        return allSettingsSelectors;
    if (commandId == 0x0C42)
        return readWriteSelectors;
    return noSelectors;
}

bool GyxCommand::acceptsSelector(uint16_t commandId, uint8_t selector)
{
    return allowedSelectors(commandId).count(selector) > 0;
}

uint8_t GyxCommand::fieldDataByteOf(uint16_t commandId)
{
    const auto found = replyDescriptors().find(commandId);
    if (found != replyDescriptors().end())
        return found->second;
    const auto descriptor = static_cast<uint8_t>(commandId & 0xFF);
    return descriptor < 0x70 ? static_cast<uint8_t>(descriptor | 0x80) : 0;
}

GyxCommand::MatchValues GyxCommand::responseMatchValues(uint16_t commandId, const Values& parameters)
{
    MatchValues checks;
    if (parameters.empty())
        return checks;
    if (echoesFirstParameter(commandId))
        checks.emplace(0, parameters[0]);
    else if (echoesFourthParameter(commandId) && parameters.size() >= 4)
        checks.emplace(10, parameters[3]);
    return checks;
}

const GyxCommand::Layout& GyxCommand::responseLayout(uint16_t commandId)
{
    return layoutOf(commandId).values;
}

const GyxCommand::Layout& GyxCommand::repeatedBlockLayout(uint16_t commandId)
{
    return layoutOf(commandId).block;
}

uint32_t GyxCommand::textFieldLength(uint16_t commandId)
{
    return commandId == 0x0E01 || commandId == 0x0E20 ? 32 : 0;
}

void GyxCommand::parseResponseValues(uint16_t commandId, const Layout& layout, DataBuffer& buffer, Values& result)
{
    for (int32_t code : layout)
    {
        switch (code)
        {
        case valueType_float:
            result.emplace_back(buffer.read_float());
            break;
        case valueType_double:
            result.emplace_back(buffer.read_double());
            break;
        case valueType_uint8:
            result.emplace_back(buffer.read_uint8());
            break;
        case valueType_uint16:
            result.emplace_back(buffer.read_uint16());
            break;
        case valueType_uint32:
            result.emplace_back(buffer.read_uint32());
            break;
        case valueType_int8:
            result.emplace_back(buffer.read_int8());
            break;
        case valueType_uint64:
            result.emplace_back(buffer.read_uint64());
            break;
        case valueType_bool:
            result.emplace_back(buffer.read_uint8() != 0);
            break;
        case valueType_string:
        {
            std::string text;
            for (uint32_t i = 0; i < 32; ++i)
                text += static_cast<char>(buffer.read_uint8());
            result.emplace_back(text);
            break;
        }
        case repeatedBlock:
        {
            const Layout& block = repeatedBlockLayout(commandId);
            uint32_t count = 0;
            if (!result.empty() && result.back().storedAs() == valueType_uint8)
                count = result.back().as_uint8();
            else
            {
                uint32_t blockSize = 0;
                for (int32_t blockCode : block)
                    blockSize += byteSize(blockCode, commandId);
                count = blockSize == 0 ? 0 : buffer.bytesRemaining() / blockSize;
            }
            for (uint32_t i = 0; i < count; ++i)
                parseResponseValues(commandId, block, buffer, result);
            break;
        }
        default:
            break;
        }
    }
}

} // namespace vexa
