// Codes of the GYX protocol shared by its commands, data fields and the inertial node: command ids,
// function selectors, data classes, channel fields and qualifiers.
#pragma once

#include <cstdint>

namespace vexa
{

struct GyxTypes
{
    // The byte in front of a settings command's parameters.
    enum FunctionSelector : uint8_t
    {
        USE_NEW_SETTINGS = 1,
        READ_BACK_CURRENT_SETTINGS = 2,
        SAVE_CURRENT_SETTINGS = 3,
        LOAD_STARTUP_SETTINGS = 4,
        RESET_TO_DEFAULT = 5,
        USE_NEW_SETTINGS_NO_ACKNACK = 6
    };

    // A data descriptor set.
    enum DataClass : uint8_t
    {
        CLASS_AHRS_IMU = 0x80,
        CLASS_GNSS = 0x81,
        CLASS_ESTFILTER = 0x82,
        CLASS_DISPLACEMENT = 0x90,
        CLASS_GNSS1 = 0x91,
        CLASS_GNSS2 = 0x92,
        CLASS_GNSS3 = 0x93,
        CLASS_GNSS4 = 0x94,
        CLASS_GNSS5 = 0x95,
        CLASS_SYSTEM = 0xA0
    };

    // Descriptor set in the high byte, field descriptor in the low byte.
    enum Command : uint16_t
    {
        PING = 0x0101,
        SET_IDLE = 0x0102,
        GET_DEVICE_INFO = 0x0103,
        GET_DESCRIPTOR_SETS = 0x0104,
        RESUME = 0x0106,
        GET_EXT_DESCRIPTOR_SETS = 0x0107,
        RESET = 0x017E,
        POLL_IMU_MESSAGE = 0x0C01,
        POLL_GNSS_MESSAGE = 0x0C02,
        POLL_FILTER_MESSAGE = 0x0C03,
        GET_IMU_BASE_RATE = 0x0C06,
        GET_GNSS_BASE_RATE = 0x0C07,
        SET_IMU_MESSAGE_FORMAT = 0x0C08,
        SET_GNSS_MESSAGE_FORMAT = 0x0C09,
        SET_FILTER_MESSAGE_FORMAT = 0x0C0A,
        GET_FILTER_BASE_RATE = 0x0C0B,
        CONTINUOUS_DATA_STREAM = 0x0C11,
        SAVE_STARTUP_SETTINGS = 0x0C30,
        COMMUNICATION_MODE = 0x7F10
    };

    // Field id of a data field: data class in the high byte, field descriptor in the low byte. The
    // named ids belong to the data-field tables.
    enum ChannelField : uint16_t
    {
    };

    // Which value of a field a data point holds (X, Y, Z, ...).
    enum ChannelQualifier : uint16_t
    {
    };
};

} // namespace vexa
