// The node models the simulator can claim to be, by name, with the model number each reports (Model Number
// word x 10000 + Model Option word) and what its default EEPROM image holds. A copy of part of the
// project's model table, kept here so the simulator stays apart from the device library.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace devsim
{

struct NodeModel
{
    enum class Calibration
    {
        shunt,      // shunt calibration of one channel: 37-byte result
        structural, // the first structural-health calibration: 22-byte result
        structural201,
    };

    const char* name;
    std::uint32_t number;
    std::uint16_t channels; // the active channel mask of the default image
    Calibration calibration;
};

inline constexpr std::array<NodeModel, 17> nodeModels{{
    {"kestro", 20900001, 0x0001, NodeModel::Calibration::shunt},
    {"kestro200", 20900008, 0x0001, NodeModel::Calibration::shunt},
    {"kestro200_qbridge_350", 20900013, 0x0001, NodeModel::Calibration::shunt},
    {"kestro_rgd", 20900031, 0x0001, NodeModel::Calibration::shunt},
    {"nimbo", 21000001, 0x0007, NodeModel::Calibration::structural},
    {"nimbo200", 21000002, 0x0007, NodeModel::Calibration::structural},
    {"nimbo201", 21000003, 0x0007, NodeModel::Calibration::structural201},
    {"nimbo2_cust1", 21000010, 0x0007, NodeModel::Calibration::structural},
    {"yarvik", 21200001, 0x0001, NodeModel::Calibration::shunt},
    {"yarvik200_3ch", 21200002, 0x0001, NodeModel::Calibration::shunt},
    {"yarvik200", 21200003, 0x0001, NodeModel::Calibration::shunt},
    {"darvo", 21300001, 0x0001, NodeModel::Calibration::shunt},
    {"darvo200", 21300002, 0x0001, NodeModel::Calibration::shunt},
    {"fennow200", 20800002, 0x0001, NodeModel::Calibration::shunt},
    {"joskar200", 20700001, 0x0001, NodeModel::Calibration::shunt},
    {"pelto_200_8g", 20500010, 0x0007, NodeModel::Calibration::shunt},
    {"ombrix200", 21100008, 0x0001, NodeModel::Calibration::shunt},
}};

constexpr const NodeModel* nodeModelOf(std::uint32_t number)
{
    for (const NodeModel& model : nodeModels)
        if (model.number == number)
            return &model;
    return nullptr;
}

constexpr std::optional<std::uint32_t> nodeModelNumber(std::string_view name)
{
    for (const NodeModel& model : nodeModels)
        if (name == model.name)
            return model.number;
    return std::nullopt;
}

} // namespace devsim
