// The records of the estimation filter's aiding and reference settings as the node hands them out:
// offsets, the relative position reference, aiding frames, the antenna lever-arm calibration and the
// adaptive filter options; and the second names under which the settings screens know older records.
#pragma once

#include "vexa/inertial/GeometricValues.h"
#include "vexa/inertial/GyxSettingsValues.h"
#include "vexa/inertial/InertialTypes.h"
#include "vexa/inertial/Rotation.h"

#include <cstdint>

namespace vexa
{

using LowPassFilterConfig = LowPassFilterData;
using ZuptSettings = ZUPTSettings;
using FilterInitializationConfiguration = FilterInitializationValues;
using AdaptiveMeasurementSettings = AdaptiveMeasurementData;
using GeographicSourceConfig = GeographicSourceOptions;
using FixedReferencePosition = FixedReferencePositionData;

// Which axes a tare resets; one byte on the wire, the first axis in bit 0.
struct TareAxes
{
    bool first = false;
    bool second = false;
    bool third = false;
};

// An offset as the lever-arm, speed-measurement and multi-antenna commands carry it. The reference
// code is never sent; a read sets it to 1.
struct PositionOffset
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    uint32_t referenceCode = 1;
};

struct RelativePositionReference
{
    // True: the device picks the reference (source byte 0); false: `position` is used (source byte 1).
    bool automatic = false;
    uint32_t referenceFrame = GeometricVector::LLH_NED; // one byte on the wire
    double position[3] = {0.0, 0.0, 0.0};
};

struct AntennaCalibration
{
    bool enabled = false;
    float maximumOffset = 0.0f;
};

struct AdaptiveFilterOptions
{
    uint8_t level = 0; // InertialTypes::AutoAdaptiveFilteringLevel
    uint16_t timeLimit = 0;
};

// One aiding reference frame: where the aiding sensor sits and how it is turned.
struct AidingFrameConfig
{
    // The code of every translation the node builds or reads.
    static constexpr uint32_t translationReference = 4;

    AidingFrameConfig() = default;
    AidingFrameConfig(const GeometricVector& translation, const Rotation& rotation)
        : translation{translation.x(), translation.y(), translation.z(), translationReference}, rotation(rotation)
    {
    }

    PositionOffset translation{0.0f, 0.0f, 0.0f, translationReference};
    Rotation rotation{EulerAngles(0.0f, 0.0f, 0.0f)};
    bool trackingEnabled = false;
};

} // namespace vexa
