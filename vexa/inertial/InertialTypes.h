// Values of inertial settings that the commands carry: Euler angles, vectors with their reference
// frame, the device's identity, and a channel with its sample rate.
#pragma once

#include "vexa/core/Version.h"
#include "vexa/inertial/GyxTypes.h"
#include "vexa/wireless/SampleRate.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vexa
{

// Roll, pitch and heading (elements 0, 1, 2).
class EulerAngles
{
public:
    EulerAngles(float roll, float pitch, float heading) : m_elements{roll, pitch, heading} {}
    float roll() const { return m_elements[0]; }
    float pitch() const { return m_elements[1]; }
    float heading() const { return m_elements[2]; }
    // Index 0-2; above throws std::out_of_range.
    float at(std::size_t index) const { return m_elements.at(index); }

private:
    std::array<float, 3> m_elements;
};

struct GeometricVector
{
    enum ReferenceFrame : uint8_t
    {
        ECEF = 1,
        LLH_NED = 2,
        LOCAL = 3
    };

    GeometricVector(float x, float y, float z, uint8_t referenceFrame = LOCAL)
        : x(x), y(y), z(z), referenceFrame(referenceFrame)
    {
    }
    float x;
    float y;
    float z;
    uint8_t referenceFrame;
};

// What the device reports about itself (command 0x0103).
struct GyxDeviceInfo
{
    Version fwVersion;
    std::string modelName;
    std::string modelNumber;
    std::string serialNumber;
    std::string lotNumber;
    std::string deviceOptions;
};

// A data field with the rate at which the device sends it.
struct GyxChannel
{
    GyxChannel(uint16_t channelField, SampleRate rate) : channelField(channelField), rate(rate) {}
    uint16_t channelField;
    SampleRate rate;
};

using GyxChannels = std::vector<GyxChannel>;

// A zero-velocity or zero-angular-rate update: on or off, and the threshold that triggers it.
struct ZUPTSettings
{
    bool enabled = false;
    float threshold = 0.0f;
};

} // namespace vexa
