// "packetBuilder": one hand-built GYX command sent as it is, without the check that the device lists it,
// answered with the acknowledgement, the failure text and the data bytes of the reply.
#include "Backend/FloatFields.h"
#include "Backend/inertial/GyxDeviceRoutes.h"
#include "Backend/inertial/InertialRoutes.h"
#include "Backend/inertial/InertialSensor.h"
#include "vexa/core/Error.h"
#include "vexa/core/GenericGyxCommand.h"
#include "vexa/inertial/GyxPacketBuilder.h"

#include <cmath>
#include <limits>

namespace Quennix
{

namespace inertialroutes
{

namespace
{

// One field holds the descriptor and the length byte besides the payload, all counted in one byte.
constexpr std::size_t maxPayloadBytes = 255 - 2;

[[noreturn]] void refuse(const std::string& detail)
{
    throw ApiCallHandler::Error_InvalidXdrData(detail);
}

// A number that names one byte of the packet: a larger one is refused, never cut to its low byte.
std::uint8_t byteOf(std::uint32_t value, const char* what)
{
    if (value > 0xFF)
        refuse(std::string(what) + " " + std::to_string(value) + " does not fit in one byte");
    return static_cast<std::uint8_t>(value);
}

// A typed number as the device field takes it: a whole number within the type's range, else refused.
template <typename T> T wholeValue(float value, const std::string& type)
{
    const double number = value;
    const double limit = std::ldexp(1.0, static_cast<int>(8 * sizeof(T)));
    if (!std::isfinite(number) || number != std::trunc(number) || number < 0.0 || number >= limit)
        refuse("the " + type + " value " + std::to_string(number) + " is not a whole number from 0 to " +
               std::to_string(std::numeric_limits<T>::max()));
    return static_cast<T>(number);
}

void appendValue(vexa::ByteStream& payload, const std::string& type, Xdr& in)
{
    if (type == "bool")
    {
        const float value = in.readFloat();
        if (value != 0.0f && value != 1.0f)
            refuse("the bool value " + std::to_string(value) + " is neither 0 nor 1");
        payload.append_uint8(static_cast<std::uint8_t>(value));
    }
    else if (type == "uint8")
        payload.append_uint8(wholeValue<std::uint8_t>(in.readFloat(), type));
    else if (type == "uint16")
        payload.append_uint16(wholeValue<std::uint16_t>(in.readFloat(), type));
    else if (type == "uint32")
        payload.append_uint32(wholeValue<std::uint32_t>(in.readFloat(), type));
    else if (type == "uint64")
        payload.append_uint64(wholeValue<std::uint64_t>(in.readFloat(), type));
    else if (type == "double")
        payload.append_double(readFloatField(in, "the double value"));
    else if (type == "float")
        payload.append_float(readFloatField(in, "the float value"));
    else if (type == "hex")
    {
        // Hexadecimal entries: a count of byte values.
        const std::uint32_t count = in.readUint();
        if (count > in.size() / 4)
            refuse("hex value count " + std::to_string(count) + " needs more than the bytes left");
        for (std::uint32_t n = 0; n < count; ++n)
            payload.append_uint8(byteOf(in.readUint(), "the hex value"));
    }
    else
        refuse("the value type \"" + type + "\" is unknown");
    if (payload.size() > maxPayloadBytes)
        refuse("the payload exceeds " + std::to_string(maxPayloadBytes) + " bytes, more than one field holds");
}

} // namespace

void packetBuilder(InertialSensor& device, const client::Request& request, ApiCallHandler::ResponseBody& reply)
{
    gyxroutes::requireUsable(device);
    if (gyxroutes::methodOf(request) != HttpMethod::Post)
        gyxroutes::refuseMethod(request);
    const std::shared_ptr<vexa::InertialNode> node = device.node();
    if (!node)
        throw ApiCallHandler::Error_NotConnected(device.name());

    Xdr in(request);
    const std::uint32_t rowId = in.readUint();
    const std::uint8_t descriptorSet = byteOf(in.readUint(), "the descriptor set");
    // The page may send a whole command id of this set as the field descriptor.
    const std::uint32_t field = in.readUint();
    if (field > 0xFF && (field > 0xFFFF || (field >> 8) != descriptorSet))
        refuse("the field descriptor " + std::to_string(field) + " is neither one byte nor a command of the set");
    const auto fieldDescriptor = static_cast<std::uint8_t>(field & 0xFF);
    const std::uint8_t selector = byteOf(in.readUint(), "the function selector");
    const std::uint8_t responseDescriptor = byteOf(in.readUint(), "the response descriptor");
    const auto commandId = static_cast<std::uint16_t>((descriptorSet << 8) | fieldDescriptor);
    vexa::ByteStream payload;
    if (selector != 0)
        payload.append_uint8(selector);
    const std::uint32_t fieldCount = in.readUint();
    // Each value takes a type text and at least one item.
    if (fieldCount > in.size() / 8)
        throw ApiCallHandler::Error_InvalidXdrData("field count " + std::to_string(fieldCount) +
                                                   " needs more than the bytes left");
    for (std::uint32_t n = 0; n < fieldCount; ++n)
    {
        const std::string type = in.readString();
        appendValue(payload, type, in);
    }
    in.readEnd();

    const vexa::ByteStream packet = vexa::GyxPacketBuilder::buildCommand(commandId, payload);
    vexa::GenericGyxCommand::Response response(commandId, responseDescriptor != 0, "GYX", responseDescriptor);
    reply.writeUint(rowId);
    try
    {
        node->doCommand(response, packet, false);
        reply.writeUint(std::uint32_t{1});
    }
    catch (const vexa::Error_GyxCmdFailed& failure)
    {
        reply.writeUint(std::uint32_t{0});
        reply.writeString(failure.what());
    }
    catch (const vexa::Error_Communication& failure)
    {
        reply.writeUint(std::uint32_t{0});
        reply.writeString(failure.what());
    }
    const vexa::ByteStream data = response.result().data();
    reply.writeOpaque(Xdr::Bytes(data.data().begin(), data.data().end()));
}

} // namespace inertialroutes

} // namespace Quennix
