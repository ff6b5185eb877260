// Every base-station EEPROM setting as a static record, in table order: ids 0-68 are the table
// positions (the node records follow from 69 on). Ports 1-8 of the analog outputs repeat four records
// at a step of 12 bytes; button 1's short-press node lies at 256, apart from its other three words.
#pragma once

#include "vexa/wireless/EepromLocation.h"

#include <cstdint>
#include <vector>

namespace vexa
{

// Each record gives an id, a byte address, a value type and a description, in that order. A 16-bit
// setting takes two addresses and a 32-bit or float one takes four, so a new record must leave
// that much room before the next address in use. It also has to be added to all() at the position
// its id states, because that list is kept by hand. Ids and addresses do not rise together: id 59
// lies at 238, below id 54 at 256.
class BaseStationEepromMap
{
public:
    // The 32-bit value fills bytes 20 to 23, which makes it two 16-bit words long.
    static inline const EepromLocation SERIAL_ID{0, 20, valueType_uint32, "Serial ID"};
    static inline const EepromLocation BEACON_CONFIG{1, 40, valueType_uint16, "Beacon Config"};
    static inline const EepromLocation MODEL_NUMBER{2, 46, valueType_uint16, "Model Number"};
    static inline const EepromLocation MODEL_OPTION{3, 48, valueType_uint16, "Model Option"};
    static inline const EepromLocation FREQUENCY{4, 90, valueType_uint16, "Frequency"};
    // The only signed integer in the table. Taken as unsigned, a level of -5 would read as 65531.
    static inline const EepromLocation TX_POWER_LEVEL{5, 94, valueType_int16, "Transmit Power Level"};
    static inline const EepromLocation BEACON_SOURCE{6, 96, valueType_uint16, "Beacon Source"};
    static inline const EepromLocation FIRMWARE_VER{7, 108, valueType_uint16, "Firmware Version"};
    // Has the same description as FIRMWARE_VER, so the words at 108 and 110 are told apart by id
    // or address, not by that text.
    static inline const EepromLocation FIRMWARE_VER2{8, 110, valueType_uint16, "Firmware Version"};
    static inline const EepromLocation LEGACY_MODEL_NUMBER{9, 112, valueType_uint16, "Model Number"};
    // Only 16 bits wide, so it ends at 65535 where SERIAL_ID has the full 32-bit range, though
    // both carry the same description.
    static inline const EepromLocation LEGACY_SERIAL_ID{10, 114, valueType_uint16, "Serial ID"};
    static inline const EepromLocation RADIO_ID{11, 118, valueType_uint16, "Radio ID"};
    static inline const EepromLocation MICROCONTROLLER{12, 120, valueType_uint16, "Microcontroller"};
    static inline const EepromLocation FW_ARCH_VER{13, 122, valueType_uint16, "Firmware Arch Version"};
    static inline const EepromLocation ASPP_VER_ZYNT{14, 124, valueType_uint16, "ZYNT Protocol Version"};
    static inline const EepromLocation ASPP_VER_ZYNT_PLUS{15, 126, valueType_uint16, "ZYNT+ Protocol Version"};
    // Start of the port arithmetic: analogPortLocation takes its step from here to
    // ANALOG_2_NODE_ADDRESS, 140 - 128 = 12. Changing the gap between these two records moves the
    // computed locations of ports 2 to 8 for all four kinds of setting.
    static inline const EepromLocation ANALOG_1_NODE_ADDRESS{16, 128, valueType_uint16, "Analog Node Address"};
    static inline const EepromLocation ANALOG_1_NODE_CHANNEL{17, 130, valueType_uint16, "Analog Node Channel"};
    // Two bytes of address and two of channel come first, so the maximum starts 4 bytes into the
    // block, at 132, and the minimum 4 bytes later, at 136.
    static inline const EepromLocation ANALOG_1_FLOAT_MAX{18, 132, valueType_float, "Analog Float Max"};
    static inline const EepromLocation ANALOG_1_FLOAT_MIN{19, 136, valueType_float, "Analog Float Min"};
    static inline const EepromLocation ANALOG_2_NODE_ADDRESS{20, 140, valueType_uint16, "Analog Node Address"};
    static inline const EepromLocation ANALOG_2_NODE_CHANNEL{21, 142, valueType_uint16, "Analog Node Channel"};
    static inline const EepromLocation ANALOG_2_FLOAT_MAX{22, 144, valueType_float, "Analog Float Max"};
    static inline const EepromLocation ANALOG_2_FLOAT_MIN{23, 148, valueType_float, "Analog Float Min"};
    static inline const EepromLocation ANALOG_3_NODE_ADDRESS{24, 152, valueType_uint16, "Analog Node Address"};
    static inline const EepromLocation ANALOG_3_NODE_CHANNEL{25, 154, valueType_uint16, "Analog Node Channel"};
    static inline const EepromLocation ANALOG_3_FLOAT_MAX{26, 156, valueType_float, "Analog Float Max"};
    static inline const EepromLocation ANALOG_3_FLOAT_MIN{27, 160, valueType_float, "Analog Float Min"};
    static inline const EepromLocation ANALOG_4_NODE_ADDRESS{28, 164, valueType_uint16, "Analog Node Address"};
    static inline const EepromLocation ANALOG_4_NODE_CHANNEL{29, 166, valueType_uint16, "Analog Node Channel"};
    static inline const EepromLocation ANALOG_4_FLOAT_MAX{30, 168, valueType_float, "Analog Float Max"};
    static inline const EepromLocation ANALOG_4_FLOAT_MIN{31, 172, valueType_float, "Analog Float Min"};
    // The written-out entries have to agree with the computed ones: port 5 is 128 + 4 * 12 = 176.
    // Ids follow the same pattern with a step of 4, here 16 + 4 * 4 = 32.
    static inline const EepromLocation ANALOG_5_NODE_ADDRESS{32, 176, valueType_uint16, "Analog Node Address"};
    static inline const EepromLocation ANALOG_5_NODE_CHANNEL{33, 178, valueType_uint16, "Analog Node Channel"};
    static inline const EepromLocation ANALOG_5_FLOAT_MAX{34, 180, valueType_float, "Analog Float Max"};
    static inline const EepromLocation ANALOG_5_FLOAT_MIN{35, 184, valueType_float, "Analog Float Min"};
    static inline const EepromLocation ANALOG_6_NODE_ADDRESS{36, 188, valueType_uint16, "Analog Node Address"};
    static inline const EepromLocation ANALOG_6_NODE_CHANNEL{37, 190, valueType_uint16, "Analog Node Channel"};
    static inline const EepromLocation ANALOG_6_FLOAT_MAX{38, 192, valueType_float, "Analog Float Max"};
    static inline const EepromLocation ANALOG_6_FLOAT_MIN{39, 196, valueType_float, "Analog Float Min"};
    static inline const EepromLocation ANALOG_7_NODE_ADDRESS{40, 200, valueType_uint16, "Analog Node Address"};
    static inline const EepromLocation ANALOG_7_NODE_CHANNEL{41, 202, valueType_uint16, "Analog Node Channel"};
    static inline const EepromLocation ANALOG_7_FLOAT_MAX{42, 204, valueType_float, "Analog Float Max"};
    static inline const EepromLocation ANALOG_7_FLOAT_MIN{43, 208, valueType_float, "Analog Float Min"};
    static inline const EepromLocation ANALOG_8_NODE_ADDRESS{44, 212, valueType_uint16, "Analog Node Address"};
    static inline const EepromLocation ANALOG_8_NODE_CHANNEL{45, 214, valueType_uint16, "Analog Node Channel"};
    static inline const EepromLocation ANALOG_8_FLOAT_MAX{46, 216, valueType_float, "Analog Float Max"};
    // Ends at byte 223, directly before the pairing flag at 224, so the port blocks cannot be
    // extended in place.
    static inline const EepromLocation ANALOG_8_FLOAT_MIN{47, 220, valueType_float, "Analog Float Min"};
    static inline const EepromLocation ANALOG_PAIRING_ENABLE{48, 224, valueType_uint16, "Analog Pairing Flag"};
    static inline const EepromLocation ANALOG_TIMEOUT_TIME{49, 226, valueType_uint16, "Analog Timeout Time"};
    // Being a float it takes bytes 228 to 231, right up to button 1's first word at 232.
    static inline const EepromLocation ANALOG_TIMEOUT_VOLTAGE{50, 228, valueType_float, "Analog Timeout Voltage"};
    static inline const EepromLocation BUTTON1_LONG_FUNC{51, 232, valueType_uint16, "Button Long Press Function"};
    static inline const EepromLocation BUTTON1_LONG_NODE{52, 234, valueType_uint16, "Button Long Press Node"};
    static inline const EepromLocation BUTTON1_SHORT_FUNC{53, 236, valueType_uint16, "Button Short Press Function"};
    // For the other three presses the node lies 2 bytes after its function, but here 236 + 2 = 238
    // is LED_ACTION. That is why button records are looked up in tables and not computed.
    static inline const EepromLocation BUTTON1_SHORT_NODE{54, 256, valueType_uint16, "Button Short Press Node"};
    static inline const EepromLocation BUTTON2_LONG_FUNC{55, 258, valueType_uint16, "Button Long Press Function"};
    static inline const EepromLocation BUTTON2_LONG_NODE{56, 260, valueType_uint16, "Button Long Press Node"};
    static inline const EepromLocation BUTTON2_SHORT_FUNC{57, 262, valueType_uint16, "Button Short Press Function"};
    static inline const EepromLocation BUTTON2_SHORT_NODE{58, 264, valueType_uint16, "Button Short Press Node"};
    static inline const EepromLocation LED_ACTION{59, 238, valueType_uint16, "LED Action"};
    static inline const EepromLocation BAUD_RATE{60, 240, valueType_uint16, "Baud Rate"};
    static inline const EepromLocation CYCLE_POWER{61, 250, valueType_uint16, "Cycle Power"};
    static inline const EepromLocation REGION_CODE{62, 280, valueType_uint16, "Region Code"};
    // Two floats back to back, 348 to 351 and 352 to 355, followed by their flag at 356. There is
    // one set for the whole station, so these take no part in the port stepping.
    static inline const EepromLocation ANALOG_EXCEED_MAX{63, 348, valueType_float, "Analog Exceedance Max"};
    static inline const EepromLocation ANALOG_EXCEED_MIN{64, 352, valueType_float, "Analog Exceedance Min"};
    static inline const EepromLocation ANALOG_EXCEED_ENABLE{65, 356, valueType_uint16, "Analog Exceedance Flag"};
    // Major and minor are separate words, at 480 and 482, under one description, so the full
    // version takes both records.
    static inline const EepromLocation MIN_SOFT_VER_MAJOR{66, 480, valueType_uint16, "Min Software Version"};
    static inline const EepromLocation MIN_SOFT_VER_MINOR{67, 482, valueType_uint16, "Min Software Version"};
    // The highest address in the table, well apart from the next one down at 482.
    static inline const EepromLocation COMM_PROTOCOL{68, 1024, valueType_uint16, "Communication Protocol"};

    // The 69 records in table order.
    static const std::vector<EepromLocation>& all();

    // Press kind 1 is the long press, any other the short press.
    static constexpr uint8_t longPress = 1;

    // A button's records (buttons 1 and 2). The function's throws vexa::Error_NotSupported "Unsupported
    // Button Number" for any other button, the node's the plain vexa::Error with that text.
    static EepromLocation buttonFunctionLocation(uint8_t button, uint8_t pressKind);
    // A caller that catches only Error_NotSupported will let this one's failure pass, so code
    // using both lookups should catch Error.
    static EepromLocation buttonNodeLocation(uint8_t button, uint8_t pressKind);

    // Analog output port n's copy of a port-1 record (ports 1-8), named after that record, so its description
    // names the port's own location ("Analog Node Address (EEPROM 152)" for port 3). Other ports:
    // vexa::Error_NotSupported "Unsupported Analog Port Number".
    static EepromLocation analogPortLocation(const EepromLocation& portOneRecord, uint8_t port);
    // This and the three shorthands below hand the port-1 record of their kind to
    // analogPortLocation, and so share its range check and its exception. Port 8 gives 128 + 7 *
    // 12 = 212.
    static EepromLocation analogNodeAddressLocation(uint8_t port);
    static EepromLocation analogNodeChannelLocation(uint8_t port);
    // The result keeps the float type of the port-1 record, so the value there spans 4 bytes: port
    // 2 starts at 132 + 12 = 144 and runs to 147.
    static EepromLocation analogFloatMaxLocation(uint8_t port);
    // Port 8 gives 136 + 7 * 12 = 220.
    static EepromLocation analogFloatMinLocation(uint8_t port);
};

} // namespace vexa
