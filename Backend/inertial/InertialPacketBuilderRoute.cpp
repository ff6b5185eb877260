// "packetBuilder": one hand-built GYX command sent as it is, without the check that the device lists it,
// answered with the acknowledgement, the failure text and the data bytes of the reply.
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

// The value truncated toward zero; NaN and values beyond 64 bits give 0, as no device value is meant.
std::int64_t truncated(float value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18f)
        return 0;
    return static_cast<std::int64_t>(value);
}

void appendValue(vexa::ByteStream& payload, const std::string& type, Xdr& in)
{
    if (type == "bool" || type == "uint8")
        payload.append_uint8(static_cast<std::uint8_t>(truncated(in.readFloat())));
    else if (type == "uint16")
        payload.append_uint16(static_cast<std::uint16_t>(truncated(in.readFloat())));
    else if (type == "uint32")
        payload.append_uint32(static_cast<std::uint32_t>(truncated(in.readFloat())));
    else if (type == "uint64")
        payload.append_uint64(static_cast<std::uint64_t>(truncated(in.readFloat())));
    else if (type == "double")
        payload.append_double(static_cast<double>(in.readFloat()));
    else if (type == "float")
        payload.append_float(in.readFloat());
    else
    {
        // Hexadecimal entries: a count of values, each giving its low byte.
        const std::uint32_t count = in.readUint();
        if (count > in.size() / 4)
            throw ApiCallHandler::Error_InvalidXdrData("hex value count " + std::to_string(count) +
                                                       " needs more than the bytes left");
        for (std::uint32_t n = 0; n < count; ++n)
            payload.append_uint8(static_cast<std::uint8_t>(in.readUint() & 0xFF));
    }
    if (payload.size() > maxPayloadBytes)
        throw ApiCallHandler::Error_InvalidXdrData("the payload exceeds " + std::to_string(maxPayloadBytes) +
                                                   " bytes, more than one field holds");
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
    const auto descriptorSet = static_cast<std::uint8_t>(in.readUint() & 0xFF);
    // The page may send a whole command id as the field descriptor.
    const auto fieldDescriptor = static_cast<std::uint8_t>(in.readUint() & 0xFF);
    const auto selector = static_cast<std::uint8_t>(in.readUint() & 0xFF);
    const auto responseDescriptor = static_cast<std::uint8_t>(in.readUint() & 0xFF);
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
