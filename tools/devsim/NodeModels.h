// The node models the simulator can claim to be, by name, with the model number each reports (Model Number
// word x 10000 + Model Option word) and what its default EEPROM image holds. Written from the models'
// feature tables (channels, data formats, filters), kept here so the simulator stays apart from the
// device library.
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

    // EEPROM words of the default image that differ by model, from the model's feature table: what it
    // has and accepts.
    struct Image
    {
        std::uint16_t channels;                 // active channels: channels the model has
        std::uint16_t dataFormat;               // one the model accepts: 1 raw 16-bit, 2 calibrated float
        std::array<std::uint16_t, 4> filters{}; // its groups' low-pass or anti-aliasing words (0: none)
        std::uint16_t filter = 0;               // a filter of the model's list, in each of those words
        // A gain code in every input-range map of the model (1 is in most), written to each word of
        // `gainWords`; the large environmental node takes it as its settling time (4 ms) at 130 and 134.
        std::uint16_t gain = 1;
        std::array<std::uint16_t, 8> gainWords{128, 130, 132, 134};
        std::uint16_t samplingMode = 3; // non-synchronised, which nearly every model offers
        std::uint16_t sampleRate = 112; // 2 Hz: in every non-synchronised list
        // The temperature inputs' sensor (words 1100, 1102): a K-type thermocouple, or a sensor of the
        // model's transducers.
        std::uint16_t tempSensor = 1;
    };

    const char* name;
    std::uint32_t number;
    Calibration calibration;
    Image image;
};

using Calibration = NodeModel::Calibration;

// Low-pass words: one per input before firmware 12.42801, else the first serves all; the default
// firmware is older, and a newer one reads only the first.
inline constexpr std::array<std::uint16_t, 4> lowPassPerInput{448, 450, 452};
inline constexpr std::array<std::uint16_t, 4> lowPassGroup{448};
inline constexpr std::array<std::uint16_t, 4> antiAliasingPerInput{440, 442, 444, 446};
// The differential inputs' gain words, then the single-ended inputs'.
inline constexpr std::array<std::uint16_t, 8> gainsWithSingleEnded{128, 130, 132, 134, 456, 458, 460, 462};
// A four-wire PT100 resistance thermometer.
inline constexpr std::uint16_t rtd4WirePt100 = 0x3003;

inline constexpr std::array<NodeModel, 20> nodeModels{{
    {"kestro", 20900001, Calibration::shunt, {0x0001, 1, {}, 0, 14}},
    {"kestro200", 20900008, Calibration::shunt, {0x0001, 1, lowPassPerInput, 12}},
    {"kestro200_qbridge_350", 20900013, Calibration::shunt, {0x0001, 1, lowPassPerInput, 12}},
    {"kestro_rgd", 20900031, Calibration::shunt, {0x0001, 1, {}, 0, 0}},
    {"nimbo", 21000001, Calibration::structural, {0x0007, 2, {}, 0, 0}}, // angle-strain fatigue takes floats only
    {"nimbo200", 21000002, Calibration::structural, {0x0007, 2}},
    {"nimbo201", 21000003, Calibration::structural201, {0x0007, 2, lowPassGroup, 552}},
    {"nimbo201_fullbridge", 21000004, Calibration::structural201, {0x0007, 2, lowPassGroup, 552}},
    {"nimbo2_cust1", 21000010, Calibration::structural, {0x0007, 2}},
    {"yarvik", 21200001, Calibration::shunt, {0x0001, 1}},
    {"yarvik200_3ch", 21200002, Calibration::shunt, {0x0001, 1, lowPassGroup, 12}},
    {"yarvik200", 21200003, Calibration::shunt, {0x0001, 1, lowPassGroup, 12}},
    {"darvo", 21300001, Calibration::shunt, {0x0001, 1, {}, 0, 76}},
    {"darvo200", 21300002, Calibration::shunt, {0x0001, 1, antiAliasingPerInput, 128, 1, gainsWithSingleEnded}},
    {"fennow200",
     20800002,
     Calibration::shunt,
     {.channels = 0x0001, .dataFormat = 2, .filters = lowPassGroup, .filter = 12, .tempSensor = rtd4WirePt100}},
    {"joskar200", 20700001, Calibration::shunt, {0x0001, 1, lowPassGroup, 12}},
    {"pelto_200_8g", 20500010, Calibration::shunt, {0x0007, 2, lowPassGroup, 26}},
    {"ombrix200", 21100008, Calibration::shunt, {0x0001, 2, lowPassPerInput, 12}},
    {"hulvar_pro", 20400002, Calibration::shunt, {0x00FF, 2}}, // settling times, no filters
    // Bursts only, calibrated floats, anti-aliasing at 33 kHz.
    {"corvane", 20600001, Calibration::shunt, {0x0001, 2, {440}, 33000, 1, {}, 2, 62}},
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
