/*
 * Finds where base-station settings lie in EEPROM: the static records of the map are gathered into
 * one ordered list, and single records are looked up by button or analog port. Button lookups go
 * through two small pointer tables, since the button addresses follow no even step. Analog lookups
 * are computed from the port-1 record, and the four shorthands all end in analogPortLocation.
 * Button and port numbers count from 1 and are checked before use, so a bad number ends in an
 * exception instead of a wrong address.
 */
#include "vexa/wireless/BaseStationEepromMap.h"

#include "vexa/core/Error.h"

#include <array>

namespace vexa
{

// Returns a reference to one vector that is built on the first call and lives until the program
// ends, so callers may keep the reference. The vector holds copies of the records, not pointers to
// them.
const std::vector<EepromLocation>& BaseStationEepromMap::all()
{
    // The order is part of the contract: a record's index must equal its id, so FREQUENCY with id
    // 4 stands fifth. Dropping or inserting an entry here without renumbering shifts every later
    // record away from its id.
    static const std::vector<EepromLocation> records{SERIAL_ID,
                                                     BEACON_CONFIG,
                                                     MODEL_NUMBER,
                                                     MODEL_OPTION,
                                                     FREQUENCY,
                                                     TX_POWER_LEVEL,
                                                     BEACON_SOURCE,
                                                     FIRMWARE_VER,
                                                     FIRMWARE_VER2,
                                                     LEGACY_MODEL_NUMBER,
                                                     LEGACY_SERIAL_ID,
                                                     RADIO_ID,
                                                     MICROCONTROLLER,
                                                     FW_ARCH_VER,
                                                     ASPP_VER_ZYNT,
                                                     ASPP_VER_ZYNT_PLUS,
                                                     ANALOG_1_NODE_ADDRESS,
                                                     ANALOG_1_NODE_CHANNEL,
                                                     ANALOG_1_FLOAT_MAX,
                                                     ANALOG_1_FLOAT_MIN,
                                                     ANALOG_2_NODE_ADDRESS,
                                                     ANALOG_2_NODE_CHANNEL,
                                                     ANALOG_2_FLOAT_MAX,
                                                     ANALOG_2_FLOAT_MIN,
                                                     ANALOG_3_NODE_ADDRESS,
                                                     ANALOG_3_NODE_CHANNEL,
                                                     ANALOG_3_FLOAT_MAX,
                                                     ANALOG_3_FLOAT_MIN,
                                                     ANALOG_4_NODE_ADDRESS,
                                                     ANALOG_4_NODE_CHANNEL,
                                                     ANALOG_4_FLOAT_MAX,
                                                     ANALOG_4_FLOAT_MIN,
                                                     ANALOG_5_NODE_ADDRESS,
                                                     ANALOG_5_NODE_CHANNEL,
                                                     ANALOG_5_FLOAT_MAX,
                                                     ANALOG_5_FLOAT_MIN,
                                                     ANALOG_6_NODE_ADDRESS,
                                                     ANALOG_6_NODE_CHANNEL,
                                                     ANALOG_6_FLOAT_MAX,
                                                     ANALOG_6_FLOAT_MIN,
                                                     ANALOG_7_NODE_ADDRESS,
                                                     ANALOG_7_NODE_CHANNEL,
                                                     ANALOG_7_FLOAT_MAX,
                                                     ANALOG_7_FLOAT_MIN,
                                                     ANALOG_8_NODE_ADDRESS,
                                                     ANALOG_8_NODE_CHANNEL,
                                                     ANALOG_8_FLOAT_MAX,
                                                     ANALOG_8_FLOAT_MIN,
                                                     ANALOG_PAIRING_ENABLE,
                                                     ANALOG_TIMEOUT_TIME,
                                                     ANALOG_TIMEOUT_VOLTAGE,
                                                     BUTTON1_LONG_FUNC,
                                                     BUTTON1_LONG_NODE,
                                                     BUTTON1_SHORT_FUNC,
                                                     BUTTON1_SHORT_NODE,
                                                     BUTTON2_LONG_FUNC,
                                                     BUTTON2_LONG_NODE,
                                                     BUTTON2_SHORT_FUNC,
                                                     BUTTON2_SHORT_NODE,
                                                     LED_ACTION,
                                                     BAUD_RATE,
                                                     CYCLE_POWER,
                                                     REGION_CODE,
                                                     ANALOG_EXCEED_MAX,
                                                     ANALOG_EXCEED_MIN,
                                                     ANALOG_EXCEED_ENABLE,
                                                     MIN_SOFT_VER_MAJOR,
                                                     MIN_SOFT_VER_MINOR,
                                                     COMM_PROTOCOL};
    return records;
}

namespace
{

// Bound of the port check. A ninth port would come out at 128 + 8 * 12 = 224, which is
// ANALOG_PAIRING_ENABLE.
constexpr uint8_t analogPortCount = 8;

// Long press, short press.
struct ButtonRecords
{
    // Both point at static records of the map, so nothing here owns or frees them.
    const EepromLocation* longPress;
    const EepromLocation* shortPress;

    // Dereferences without a null check, which holds because both tables below fill in both
    // pointers for each button.
    const EepromLocation& of(uint8_t pressKind) const
    {
        // The constant needs its class name: a plain longPress would mean the pointer member of
        // this struct. Press kind 0 or 7 gives the short press, as no value is rejected.
        return pressKind == BaseStationEepromMap::longPress ? *longPress : *shortPress;
    }
};

// Indexed by button number minus one. Storing addresses rather than copies means a record is read
// only when a lookup asks for it.
const std::array<ButtonRecords, 2> buttonFunctions{{
    {&BaseStationEepromMap::BUTTON1_LONG_FUNC, &BaseStationEepromMap::BUTTON1_SHORT_FUNC},
    {&BaseStationEepromMap::BUTTON2_LONG_FUNC, &BaseStationEepromMap::BUTTON2_SHORT_FUNC},
}};

// Must stay the same length and order as buttonFunctions, because isButton takes its bound from
// that table alone.
const std::array<ButtonRecords, 2> buttonNodes{{
    {&BaseStationEepromMap::BUTTON1_LONG_NODE, &BaseStationEepromMap::BUTTON1_SHORT_NODE},
    {&BaseStationEepromMap::BUTTON2_LONG_NODE, &BaseStationEepromMap::BUTTON2_SHORT_NODE},
}};

// Shared by both button lookups, so their messages match even though their exception types differ.
constexpr const char* unsupportedButton = "Unsupported Button Number";

// Guards the button - 1 index used by both lookups, and has to run before it.
bool isButton(uint8_t button)
{
    // Zero must be refused as well as numbers that are too high: 0 - 1 would turn into a huge
    // index into the array.
    return button >= 1 && button <= buttonFunctions.size();
}

} // namespace

// Button 2 with press kind 1 picks entry 1 and its long-press pointer, which gives
// BUTTON2_LONG_FUNC at 258.
EepromLocation BaseStationEepromMap::buttonFunctionLocation(uint8_t button, uint8_t pressKind)
{
    if (!isButton(button))
        throw Error_NotSupported(unsupportedButton);
    return buttonFunctions[button - 1].of(pressKind);
}

// Takes the same path through the node table: button 1 with press kind 0 gives BUTTON1_SHORT_NODE
// at 256.
EepromLocation BaseStationEepromMap::buttonNodeLocation(uint8_t button, uint8_t pressKind)
{
    if (!isButton(button))
        throw Error(unsupportedButton);
    return buttonNodes[button - 1].of(pressKind);
}

// Expects a port-1 record. Passing the record of another port would count the steps from there and
// end too far along.
EepromLocation BaseStationEepromMap::analogPortLocation(const EepromLocation& portOneRecord, uint8_t port)
{
    // Ports outside the map would step onto other settings' words.
    if (port < 1 || port > analogPortCount)
        throw Error_NotSupported("Unsupported Analog Port Number");
    // The two address records only supply the distance between ports, so the same pair serves all
    // four kinds of record. Port 1 means zero steps and port 3 means two; the check above keeps
    // port - 1 from going negative before the cast.
    return portOneRecord.stepped(ANALOG_1_NODE_ADDRESS, ANALOG_2_NODE_ADDRESS, static_cast<uint16_t>(port - 1));
}

// Port 2 gives 128 + 12 = 140, the same address as ANALOG_2_NODE_ADDRESS.
EepromLocation BaseStationEepromMap::analogNodeAddressLocation(uint8_t port)
{
    return analogPortLocation(ANALOG_1_NODE_ADDRESS, port);
}

EepromLocation BaseStationEepromMap::analogNodeChannelLocation(uint8_t port)
{
    return analogPortLocation(ANALOG_1_NODE_CHANNEL, port);
}

// The step between node addresses also fits the floats, because each port block has the same
// layout: port 8 gives 132 + 7 * 12 = 216.
EepromLocation BaseStationEepromMap::analogFloatMaxLocation(uint8_t port)
{
    return analogPortLocation(ANALOG_1_FLOAT_MAX, port);
}

EepromLocation BaseStationEepromMap::analogFloatMinLocation(uint8_t port)
{
    return analogPortLocation(ANALOG_1_FLOAT_MIN, port);
}

} // namespace vexa
