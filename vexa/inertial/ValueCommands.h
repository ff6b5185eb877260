// Settings commands whose command id is chosen when the object is built: one class per value shape (a
// list of bytes, of 16-bit words, of floats, of vectors, of 3x3 matrices, or an adaptive-measurement
// record). Each knows the ids of its own family in the command table (name, reply descriptor, reply
// layout); any other id has the empty name and reply descriptor 0 and is sent all the same.
//
//   GeometricVectorCommand 0x0D1C set, beta (1, 2, 3) and noise (4, 5, 6): 01 and six floats.
#pragma once

#include "vexa/inertial/GyxSettingsCommand.h"
#include "vexa/inertial/GyxSettingsValues.h"

#include <vector>

namespace vexa
{

// A list of values of one element layout; the set form sends every element, the read form its read
// parameters (if any).
template <GyxFamily Family, typename T> class GyxListCommand : public GyxSettingsCommand
{
public:
    GyxListCommand(uint16_t commandId, std::vector<T> values)
        : GyxSettingsCommand(commandId, GyxTypes::USE_NEW_SETTINGS, Family), m_values(std::move(values))
    {
    }
    explicit GyxListCommand(uint16_t commandId)
        : GyxSettingsCommand(commandId, GyxTypes::READ_BACK_CURRENT_SETTINGS, Family)
    {
    }

    const std::vector<T>& values() const { return m_values; }

protected:
    std::vector<T> m_values;
    std::vector<T> m_readParameters;
};

class Uint8Command : public GyxListCommand<GyxFamily::uint8Command, uint8_t>
{
public:
    using GyxListCommand::GyxListCommand;
    // The read form with parameter bytes sent after the selector (which instance to read).
    static Uint8Command readWith(uint16_t commandId, std::vector<uint8_t> parameters);
    // Exactly one byte.
    static std::vector<uint8_t> getResponseResult(const GenericGyxCmdResponse& response);

protected:
    GyxValues payload() const override;
    GyxShape payloadShape() const override;
};

class Uint16Command : public GyxListCommand<GyxFamily::uint16Command, uint16_t>
{
public:
    using GyxListCommand::GyxListCommand;
    // Exactly one word.
    static std::vector<uint16_t> getResponseResult(const GenericGyxCmdResponse& response);

protected:
    GyxValues payload() const override;
    GyxShape payloadShape() const override;
};

class FloatCommand : public GyxListCommand<GyxFamily::floatCommand, float>
{
public:
    using GyxListCommand::GyxListCommand;
    // Exactly one float.
    static std::vector<float> getResponseResult(const GenericGyxCmdResponse& response);

protected:
    GyxValues payload() const override;
    GyxShape payloadShape() const override;
};

// Each vector's x, y, z (its frame is not sent).
class GeometricVectorCommand : public GyxListCommand<GyxFamily::vectorCommand, GeometricVector>
{
public:
    using GyxListCommand::GyxListCommand;
    // As many vectors as the command's reply layout holds (two for the bias-model parameters, else
    // one), each in frame 1.
    std::vector<GeometricVector> getResponseResult(const GenericGyxCmdResponse& response) const;

protected:
    GyxValues payload() const override;
    GyxShape payloadShape() const override;
};

class Matrix3x3Command : public GyxListCommand<GyxFamily::matrixCommand, Matrix3x3>
{
public:
    using GyxListCommand::GyxListCommand;
    // Exactly nine floats, row by row.
    static std::vector<Matrix3x3> getResponseResult(const GenericGyxCmdResponse& response);

protected:
    GyxValues payload() const override;
    GyxShape payloadShape() const override;
};

// The mode byte; with mode 1 (ENABLE_FIXED) the floats of the command's layout: cutoff, low limit, high
// limit, low uncertainty, high uncertainty, minimum uncertainty, the dip angle without the two lows.
class AdaptiveMeasurement : public GyxSettingsCommand
{
public:
    AdaptiveMeasurement(uint16_t commandId, const AdaptiveMeasurementData& data);
    explicit AdaptiveMeasurement(uint16_t commandId);

    // Reads every float of the layout whatever the mode; fields the command has not are 0.
    AdaptiveMeasurementData getResponseResult(const GenericGyxCmdResponse& response) const;

protected:
    GyxValues payload() const override;
    GyxShape payloadShape() const override;

private:
    // The members of the record the command's floats stand for, in wire order.
    std::vector<float AdaptiveMeasurementData::*> floatMembers() const;

    AdaptiveMeasurementData m_data;
};

} // namespace vexa
