// The base-station models the simulator can claim to be, by name, with the model number each reports
// (Model Number word x 10000 + Model Option word) and the buttons and analog output ports its default EEPROM
// image sets up. A copy of the project's model table, kept here so the simulator stays apart from the device
// library.
#pragma once

#include <array>
#include <initializer_list>
#include <cstdint>
#include <optional>
#include <string_view>

namespace devsim
{

struct BaseStationModel
{
    const char* name;
    std::uint32_t number;
    std::uint8_t buttons = 0;
    std::uint8_t analogPorts = 0;
};

inline constexpr std::array<BaseStationModel, 11> baseStationModels{{
    {"kivoBase_101_analog", 30100001, 2, 8},
    {"kivoBase_102_rs232", 30100002},
    {"kivoBase_104_usb", 30100003},
    {"kivoBase_200_legacy", 30100004},
    {"kivoBase_200", 30100005},
    {"kivoBase_200_extAntenna", 30100006},
    {"kivoBase_mini", 30100007},
    {"utz_104", 30200001},
    {"kivo_1000", 30300001},
    {"kivo_1500", 30300002},
    {"kivo_2000", 30300003},
}};

constexpr const BaseStationModel* baseStationModelOf(std::uint32_t number)
{
    for (const BaseStationModel& model : baseStationModels)
        if (model.number == number)
            return &model;
    return nullptr;
}

constexpr std::optional<std::uint32_t> baseStationModelNumber(std::string_view name)
{
    for (const BaseStationModel& model : baseStationModels)
        if (name == model.name)
            return model.number;
    return std::nullopt;
}

// The models whose firmware comes as a HEX image through the microcontroller's bootloader.
constexpr bool isHexModel(std::uint32_t number)
{
    for (const char* name : {"kivoBase_101_analog", "kivoBase_102_rs232", "kivoBase_104_usb", "kivoBase_mini"})
        if (baseStationModelNumber(name) == number)
            return true;
    return false;
}

// What the simulator claims to be unless told otherwise: a model every feature class knows.
inline constexpr std::uint32_t defaultBaseStationModel = *baseStationModelNumber("kivoBase_200");

} // namespace devsim
