/*
 * Serves commands whose values are plain lists of integers, floats, vectors or matrices, plus the
 * adaptive measurement settings. For a set command payload() flattens the typed data into single
 * values and payloadShape() gives their layout; the two have to agree on types and order. Replies
 * are decoded by a shape into the same kind of flat list and then regrouped. Where the reply
 * depends on the command, the shape comes from the family row, with a fixed default when there is
 * no row.
 */
#include "vexa/inertial/ValueCommands.h"

namespace vexa
{

namespace
{

// Every element of a list: the block repeated.
GyxShape listOf(GyxLayout element)
{
    return GyxShape{{GyxCode::block}, element};
}

GyxValues readReply(const GyxShape& shape, const GenericGyxCmdResponse& response)
{
    DataBuffer data(response.data());
    GyxValues values;
    GyxWire::read(data, shape, values);
    return values;
}

template <typename T> GyxValues valuesOf(const std::vector<T>& list)
{
    GyxValues values;
    for (const T& value : list)
        values.emplace_back(value);
    return values;
}

const GyxShape oneVector{GyxLayout::repeat(GyxCode::f32, 3), {}};
const GyxShape adaptiveDefault{GyxLayout{GyxCode::u8} + GyxLayout::repeat(GyxCode::f32, 6), {}};

} // namespace

// The command is built from its id alone and keeps the parameters apart from m_values; payload()
// sends them while isSet() is false.
Uint8Command Uint8Command::readWith(uint16_t commandId, std::vector<uint8_t> parameters)
{
    Uint8Command command(commandId);
    command.m_readParameters = std::move(parameters);
    return command;
}

GyxValues Uint8Command::payload() const
{
    return valuesOf(isSet() ? m_values : m_readParameters);
}

GyxShape Uint8Command::payloadShape() const
{
    return listOf({GyxCode::u8});
}

std::vector<uint8_t> Uint8Command::getResponseResult(const GenericGyxCmdResponse& response)
{
    // The shape holds a single byte, so the returned list has one element.
    return {readReply({{GyxCode::u8}, {}}, response)[0].as_uint8()};
}

GyxValues Uint16Command::payload() const
{
    return valuesOf(isSet() ? m_values : m_readParameters);
}

GyxShape Uint16Command::payloadShape() const
{
    return listOf({GyxCode::u16});
}

std::vector<uint16_t> Uint16Command::getResponseResult(const GenericGyxCmdResponse& response)
{
    return {readReply({{GyxCode::u16}, {}}, response)[0].as_uint16()};
}

GyxValues FloatCommand::payload() const
{
    return isSet() ? valuesOf(m_values) : GyxValues{};
}

GyxShape FloatCommand::payloadShape() const
{
    return listOf({GyxCode::f32});
}

std::vector<float> FloatCommand::getResponseResult(const GenericGyxCmdResponse& response)
{
    return {readReply({{GyxCode::f32}, {}}, response)[0].as_float()};
}

GyxValues GeometricVectorCommand::payload() const
{
    GyxValues values;
    // Two vectors become six floats in a row, matching the group of three that payloadShape()
    // repeats.
    if (isSet())
        for (const GeometricVector& vector : m_values)
            for (const Value& value : vectorValues(vector))
                values.push_back(value);
    return values;
}

GyxShape GeometricVectorCommand::payloadShape() const
{
    return listOf(GyxLayout::repeat(GyxCode::f32, 3));
}

std::vector<GeometricVector> GeometricVectorCommand::getResponseResult(const GenericGyxCmdResponse& response) const
{
    const GyxValues values = readReply(familyRow() != nullptr ? familyRow()->replyShape() : oneVector, response);
    std::vector<GeometricVector> vectors;
    // Only whole groups of three become vectors: seven values would give two, and an empty list
    // gives none.
    for (std::size_t first = 0; first + 3 <= values.size(); first += 3)
        vectors.push_back(vectorFrom(values, first, GeometricVector::ECEF));
    return vectors;
}

GyxValues Matrix3x3Command::payload() const
{
    GyxValues values;
    if (isSet())
        for (const Matrix3x3& matrix : m_values)
            for (float element : matrix.elements())
                values.emplace_back(element);
    return values;
}

GyxShape Matrix3x3Command::payloadShape() const
{
    return listOf(GyxLayout::repeat(GyxCode::f32, 9));
}

std::vector<Matrix3x3> Matrix3x3Command::getResponseResult(const GenericGyxCmdResponse& response)
{
    const GyxValues values = readReply({GyxLayout::repeat(GyxCode::f32, 9), {}}, response);
    std::array<float, 9> elements{};
    for (std::size_t i = 0; i < elements.size(); ++i)
        elements[i] = values[i].as_float();
    return {Matrix3x3(elements)};
}

AdaptiveMeasurement::AdaptiveMeasurement(uint16_t commandId, const AdaptiveMeasurementData& data)
    : GyxSettingsCommand(commandId, GyxTypes::USE_NEW_SETTINGS, GyxFamily::adaptiveMeasurement), m_data(data)
{
}

AdaptiveMeasurement::AdaptiveMeasurement(uint16_t commandId)
    : GyxSettingsCommand(commandId, GyxTypes::READ_BACK_CURRENT_SETTINGS, GyxFamily::adaptiveMeasurement)
{
}

GyxShape AdaptiveMeasurement::payloadShape() const
{
    return familyRow() != nullptr ? familyRow()->requestShape() : adaptiveDefault;
}

// With the default shape of one byte and six floats, 7 - 1 is 6 and all six members are returned;
// a row with five request values selects the four-float list.
std::vector<float AdaptiveMeasurementData::*> AdaptiveMeasurement::floatMembers() const
{
    using D = AdaptiveMeasurementData;
    // The mode byte, then the floats: four of them leave out the two lows.
    if (payloadShape().values.size() - 1 == 4)
        return {&D::lowPassFilterCutoff, &D::highLimit, &D::highUncertainty, &D::minUncertainty};
    // This is the wire order for both payload() and getResponseResult(), so rearranging it changes
    // both directions.
    return {&D::lowPassFilterCutoff, &D::lowLimit,        &D::highLimit,
            &D::lowUncertainty,      &D::highUncertainty, &D::minUncertainty};
}

GyxValues AdaptiveMeasurement::payload() const
{
    if (!isSet())
        return {};
    GyxValues values{Value(static_cast<uint8_t>(m_data.mode & 0xFF))};
    // Only the fixed mode sends limits and uncertainties; for other modes the mode byte is the
    // whole payload.
    if (m_data.mode == AdaptiveMeasurementData::ENABLE_FIXED)
        for (float AdaptiveMeasurementData::*member : floatMembers())
            values.emplace_back(m_data.*member);
    return values;
}

AdaptiveMeasurementData AdaptiveMeasurement::getResponseResult(const GenericGyxCmdResponse& response) const
{
    const GyxValues values = readReply(familyRow() != nullptr ? familyRow()->replyShape() : adaptiveDefault, response);
    AdaptiveMeasurementData data;
    data.mode = values[0].as_uint8();
    const auto members = floatMembers();
    // values[0] is the mode, so member i is at i + 1. In the four-float form the two lows stay as
    // AdaptiveMeasurementData initialises them. The member count comes from the request shape but
    // the values from the reply shape, so a row's reply must carry at least as many floats as its
    // request.
    for (std::size_t i = 0; i < members.size(); ++i)
        data.*members[i] = values[i + 1].as_float();
    return data;
}

} // namespace vexa
