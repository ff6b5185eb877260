// Every wireless-node EEPROM setting as a static record, in table order: ids 69-339 follow the 69
// base-station records. Some words carry two records (130 and 134 are a gain on some models and a filter
// on others); many names repeat (per-channel words, event triggers), and the records that belong to one
// channel or trigger step at a fixed distance:
//   channel actions 1-8 from 150, 9-16 from 900, factory actions 1-8 from 1140: id +3, location +10;
//   event trigger n: Event Source, Event Operation, Event Value (two words) at 336 + 8(n - 1), id +4;
//   a channel's Channel Offset lies 4 bytes (one id) after its Channel Slope.
// Locations from 1024 on are the node's extended EEPROM, which older firmware lacks.
#pragma once

#include "vexa/wireless/EepromLocation.h"

#include <cstdint>
#include <vector>

namespace vexa
{

// Gives each stored node setting a typed address, so callers pass a named record instead of a bare
// number. A record joins an id, a byte location, a value type and a display name; it describes a
// place and holds no node value. NodeEepromHelper takes such records in its read and write, and
// the two location functions derive the record for another trigger or for a channel's offset from
// one already at hand. The value type fixes the width: two bytes for the 16-bit types, four for
// uint32 and float. The records are constants, so callers share them without any set-up call.
class NodeEepromMap
{
public:
    // As inline static members these records exist once in the program and live until it ends, so
    // a reference to one stays valid. Ids rise by exactly 1 down the table and locations never
    // fall, so a new record has to fit both orders. Unused stretches exist between some locations,
    // such as bytes 6 to 11, and a gap in locations is no gap in ids.
    static inline const EepromLocation DATALOG_PAGE_INDEX{69, 0, valueType_uint16, "Datalog Page Index"};
    static inline const EepromLocation DATALOG_PAGE_OFFSET{70, 2, valueType_uint16, "Datalog Page Offset"};
    static inline const EepromLocation NUMBER_OF_DATALOGGING_SESSIONS{71, 4, valueType_uint16,
                                                                      "Number of Datalogging Sessions"};
    // The word has 16 bits, as many as there are channel action blocks in this table. It covers
    // all channels at once, so switching a single channel means writing the whole mask again with
    // the other bits kept.
    static inline const EepromLocation ACTIVE_CHANNEL_MASK{72, 12, valueType_uint16, "Active Channel Mask"};
    // Rates are held in separate words: this one, Sample Rate at 72, Derived Data Rate at 284,
    // Event Sampling Rate at 328 and Histogram Sample Rate at 732. Writing one leaves the others
    // as they were, which is why the helper's readSampleRate and writeSampleRate need the sampling
    // mode as well.
    static inline const EepromLocation DATALOGGING_SAMPLE_RATE{73, 14, valueType_uint16, "Datalogging Sample Rate"};
    // A 16-bit word, while the helper's readNumSweeps and writeNumSweeps use uint32_t. A count
    // such as 100000 is above 65535 and cannot be stored here unencoded, so the raw word must not
    // be taken for the number of sweeps.
    static inline const EepromLocation NUMBER_OF_SWEEPS{74, 16, valueType_uint16, "Number of Sweeps"};
    static inline const EepromLocation DEFAULT_MODE{75, 18, valueType_uint16, "Default Mode"};
    // Takes bytes 20 to 23, so the next free location is 24. The legacy record at 114 has the same
    // display name but only 16 bits; the two can be told apart by id (76 and 102) or location, not
    // by name.
    static inline const EepromLocation SERIAL_ID{76, 20, valueType_uint32, "Serial ID"};
    static inline const EepromLocation SAMPLING_MODE{77, 24, valueType_uint16, "Sampling Mode"};
    // Offsets 1 to 4 step by one id and 2 bytes, and the run stops there. Extending it to a fifth
    // gives 26 + 8 = 34, which is Sampling Delay; offsets 5 to 8 continue at 504.
    static inline const EepromLocation HARDWARE_OFFSET_1{78, 26, valueType_uint16, "Hardware Offset"};
    static inline const EepromLocation HARDWARE_OFFSET_2{79, 28, valueType_uint16, "Hardware Offset"};
    static inline const EepromLocation HARDWARE_OFFSET_3{80, 30, valueType_uint16, "Hardware Offset"};
    static inline const EepromLocation HARDWARE_OFFSET_4{81, 32, valueType_uint16, "Hardware Offset"};
    // The helper's sensor delay is a 32-bit count of microseconds with 0xFFFFFFFF for always on,
    // and that cannot fit into 16 bits. The stored word is therefore an encoded form, and a caller
    // that wants a time should go through the helper instead of using the raw value.
    static inline const EepromLocation SAMPLING_DELAY{82, 34, valueType_uint16, "Sampling Delay"};
    static inline const EepromLocation TDMA_ADDRESS{83, 36, valueType_uint16, "TDMA Address"};
    static inline const EepromLocation COLLECTION_MODE{84, 38, valueType_uint16, "Collection Mode"};
    static inline const EepromLocation NUMBER_OF_BUFFERED_PACKETS{85, 40, valueType_uint16,
                                                                  "Number of Buffered Packets"};
    static inline const EepromLocation NUMBER_OF_RETRANSMISSIONS{86, 44, valueType_uint16, "Number of Retransmissions"};
    // Shares its display name with the legacy record at 112. A search by name finds both, so code
    // that must know which word it reads has to compare ids (87 and 101) or locations.
    static inline const EepromLocation MODEL_NUMBER{87, 46, valueType_uint16, "Model Number"};
    static inline const EepromLocation MODEL_OPTION{88, 48, valueType_uint16, "Model Option"};
    static inline const EepromLocation NODE_ADDRESS{89, 50, valueType_uint16, "Node Address"};
    static inline const EepromLocation SLEEP_INTERVAL{90, 66, valueType_uint16, "Sleep Interval"};
    static inline const EepromLocation INACTIVITY_TIMEOUT{91, 70, valueType_uint16, "Inactivity Timeout"};
    static inline const EepromLocation SAMPLE_RATE{92, 72, valueType_uint16, "Sample Rate"};
    static inline const EepromLocation DATA_FORMAT{93, 76, valueType_uint16, "Data Format"};
    static inline const EepromLocation SNIFF_DURATION{94, 78, valueType_uint16, "Sniff Duration"};
    static inline const EepromLocation FREQUENCY{95, 90, valueType_uint16, "Frequency"};
    // The only signed record in the table. Read as int16, a stored 0xFFFE is -2; read as uint16 it
    // would be 65534, so changing the type would break negative power levels.
    static inline const EepromLocation TRANSMIT_POWER{96, 94, valueType_int16, "Transmit Power"};
    // Sampling and datalogging have their own unlimited flags, two bytes apart. The helper's
    // duration methods take the sampling mode for this setting, and setting one flag does not
    // touch the other.
    static inline const EepromLocation UNLIMITED_SAMPLING_FLAG{97, 100, valueType_uint16, "Unlimited Sampling Flag"};
    static inline const EepromLocation UNLIMITED_DATALOGGING_FLAG{98, 102, valueType_uint16,
                                                                  "Unlimited Datalogging Flag"};
    // The firmware version is spread over two neighbouring words with one display name. Each is a
    // separate 16-bit record, so reading just this one does not give what the word at 110 holds.
    static inline const EepromLocation FIRMWARE_VER{99, 108, valueType_uint16, "Firmware Version"};
    static inline const EepromLocation FIRMWARE_VER2{100, 110, valueType_uint16, "Firmware Version"};
    static inline const EepromLocation LEGACY_MODEL_NUMBER{101, 112, valueType_uint16, "Model Number"};
    static inline const EepromLocation LEGACY_SERIAL_ID{102, 114, valueType_uint16, "Serial ID"};
    // The helper's readMaxMemory returns uint64_t, but this word stops at 65535. A larger size
    // needs a conversion on the way out, so do not compare the raw word with a byte count.
    static inline const EepromLocation MAX_MEMORY{103, 116, valueType_uint16, "Max Memory"};
    static inline const EepromLocation MICROCONTROLLER{104, 120, valueType_uint16, "Microcontroller"};
    static inline const EepromLocation FW_ARCH_VER{105, 122, valueType_uint16, "Firmware Arch Version"};
    // Two protocols keep their versions in separate words, at 124 and 126. A version read from one
    // says nothing about the other, so readProtocolVersion has to be told which protocol is meant.
    static inline const EepromLocation ASPP_VER_ZYNT{106, 124, valueType_uint16, "ZYNT Protocol Version"};
    static inline const EepromLocation ASPP_VER_ZYNT_PLUS{107, 126, valueType_uint16, "ZYNT+ Protocol Version"};
    // Gains 1 to 4 lie 2 bytes apart, but their ids are 108, 109, 111 and 112, because a filter
    // record takes id 110. Computing an id from the channel number goes wrong from gain 3 on: 108
    // + 2 is 110, the filter. A fifth gain at 128 + 8 = 136 would be Flash ID; gains 5 to 8 start
    // at 456.
    static inline const EepromLocation HARDWARE_GAIN_1{108, 128, valueType_uint16, "Hardware Gain"};
    static inline const EepromLocation HARDWARE_GAIN_2{109, 130, valueType_uint16, "Hardware Gain"};
    // This is the same physical word as gain 2, so a write through either record changes what the
    // other reads. Code must choose the record by the node's model first. A lookup by location 130
    // finds two records, and only the ids, 109 and 110, tell them apart.
    static inline const EepromLocation FILTER_1{110, 130, valueType_uint16, "Filter"};
    static inline const EepromLocation HARDWARE_GAIN_3{111, 132, valueType_uint16, "Hardware Gain"};
    static inline const EepromLocation HARDWARE_GAIN_4{112, 134, valueType_uint16, "Hardware Gain"};
    // Gain 4 and this filter share bytes 134 and 135 in the same way, with ids 112 and 113. No
    // filter record exists beside gain 1 or gain 3.
    static inline const EepromLocation FILTER_2{113, 134, valueType_uint16, "Filter"};
    static inline const EepromLocation FLASH_ID{114, 136, valueType_uint16, "Flash ID"};
    static inline const EepromLocation STORAGE_LIMIT_MODE{115, 138, valueType_uint16, "Storage Limit Mode"};
    // Each channel block is 10 bytes with no padding: a 2-byte action id, a 4-byte slope and a
    // 4-byte offset. For channel 1 these are bytes 150-151, 152-155 and 156-159, and channel 2
    // begins at 160. Changing a value type here would make one value run into the next.
    static inline const EepromLocation CH_ACTION_ID_1{116, 150, valueType_uint16, "Channel Action ID"};
    // The slope is the record that channelOffsetLocation expects. From this one, id 117 at 152, it
    // reaches id 118 at 156, the offset. Starting from the action id record instead would give
    // location 154, the middle of the slope.
    static inline const EepromLocation CH_ACTION_SLOPE_1{117, 152, valueType_float, "Channel Slope"};
    static inline const EepromLocation CH_ACTION_OFFSET_1{118, 156, valueType_float, "Channel Offset"};
    static inline const EepromLocation CH_ACTION_ID_2{119, 160, valueType_uint16, "Channel Action ID"};
    static inline const EepromLocation CH_ACTION_SLOPE_2{120, 162, valueType_float, "Channel Slope"};
    static inline const EepromLocation CH_ACTION_OFFSET_2{121, 166, valueType_float, "Channel Offset"};
    static inline const EepromLocation CH_ACTION_ID_3{122, 170, valueType_uint16, "Channel Action ID"};
    static inline const EepromLocation CH_ACTION_SLOPE_3{123, 172, valueType_float, "Channel Slope"};
    static inline const EepromLocation CH_ACTION_OFFSET_3{124, 176, valueType_float, "Channel Offset"};
    static inline const EepromLocation CH_ACTION_ID_4{125, 180, valueType_uint16, "Channel Action ID"};
    static inline const EepromLocation CH_ACTION_SLOPE_4{126, 182, valueType_float, "Channel Slope"};
    static inline const EepromLocation CH_ACTION_OFFSET_4{127, 186, valueType_float, "Channel Offset"};
    static inline const EepromLocation CH_ACTION_ID_5{128, 190, valueType_uint16, "Channel Action ID"};
    static inline const EepromLocation CH_ACTION_SLOPE_5{129, 192, valueType_float, "Channel Slope"};
    static inline const EepromLocation CH_ACTION_OFFSET_5{130, 196, valueType_float, "Channel Offset"};
    static inline const EepromLocation CH_ACTION_ID_6{131, 200, valueType_uint16, "Channel Action ID"};
    static inline const EepromLocation CH_ACTION_SLOPE_6{132, 202, valueType_float, "Channel Slope"};
    static inline const EepromLocation CH_ACTION_OFFSET_6{133, 206, valueType_float, "Channel Offset"};
    static inline const EepromLocation CH_ACTION_ID_7{134, 210, valueType_uint16, "Channel Action ID"};
    static inline const EepromLocation CH_ACTION_SLOPE_7{135, 212, valueType_float, "Channel Slope"};
    static inline const EepromLocation CH_ACTION_OFFSET_7{136, 216, valueType_float, "Channel Offset"};
    // Channel 8 is the last of this run: id 116 + 7 x 3 = 137, location 150 + 7 x 10 = 220. One
    // more step would give 230, the legacy bootloader page, so a channel above 8 must be looked up
    // from the second run at 900.
    static inline const EepromLocation CH_ACTION_ID_8{137, 220, valueType_uint16, "Channel Action ID"};
    static inline const EepromLocation CH_ACTION_SLOPE_8{138, 222, valueType_float, "Channel Slope"};
    static inline const EepromLocation CH_ACTION_OFFSET_8{139, 226, valueType_float, "Channel Offset"};
    // Six legacy bootloader words fill 230 to 241, directly behind the offset of channel 8. An
    // access that runs past the channel blocks lands in them at once.
    static inline const EepromLocation LEGACY_BOOTLOAD_PAGE{140, 230, valueType_uint16, "Bootloader Page"};
    static inline const EepromLocation LEGACY_BOOTLOAD_ENABLE_FLAG{141, 232, valueType_uint16,
                                                                   "Bootloader Enable Flag"};
    static inline const EepromLocation LEGACY_BOOTLOAD_CHECKSUM{142, 234, valueType_uint16, "Bootloader Checksum"};
    // Has the same display name as the record at 1030 in the extended area. The location decides
    // which one is meant.
    static inline const EepromLocation LEGACY_BOOTLOADER_VER{143, 236, valueType_uint16, "Bootloader Version"};
    static inline const EepromLocation LEGACY_BOOTLOADER_OPTIONS{144, 238, valueType_uint16, "Bootloader Options"};
    static inline const EepromLocation LEGACY_BOOTLOADER_COUNTER{145, 240, valueType_uint16, "Bootloader Counter"};
    static inline const EepromLocation RESET_COUNTER{146, 246, valueType_uint16, "Reset Counter"};
    static inline const EepromLocation CYCLE_POWER{147, 250, valueType_uint16, "Cycle Power"};
    static inline const EepromLocation RADIO_OPTIONS{148, 258, valueType_uint16, "Radio Options"};
    static inline const EepromLocation LOST_BEACON_TIMEOUT{149, 260, valueType_uint16, "Lost Beacon Timeout"};
    static inline const EepromLocation SYNC_SAMPLING_SETTING{150, 262, valueType_uint16, "Sync Sampling Setting"};
    static inline const EepromLocation TRANSMISSIONS_PER_GROUP{151, 264, valueType_uint16, "Transmissions Per Group"};
    static inline const EepromLocation GROUP_SIZE{152, 266, valueType_uint16, "Group Size"};
    // The helper exchanges a TimeSpan for this setting, but a single word can tell apart no more
    // than 65536 values. Not every span can therefore come back exactly as it was written.
    static inline const EepromLocation TIME_BETWEEN_SESSIONS{153, 268, valueType_uint16, "Time Between Sessions"};
    static inline const EepromLocation NODE_RETRANSMISSION{154, 272, valueType_uint16, "Node Retransmission"};
    static inline const EepromLocation MAX_RETRANSMISSIONS_PER_PACKET{155, 274, valueType_uint16,
                                                                      "Max Retransmissions per Packet"};
    static inline const EepromLocation MAX_RETRANSMISSIONS_PER_BURST{156, 276, valueType_uint16,
                                                                     "Max Retransmissions per Burst"};
    static inline const EepromLocation REGION_CODE{157, 280, valueType_uint16, "Region Code"};
    static inline const EepromLocation DATA_MODE{158, 282, valueType_uint16, "Data Mode"};
    static inline const EepromLocation DERIVED_DATA_RATE{159, 284, valueType_uint16, "Derived Data Rate"};
    // The derived masks are not an unbroken series. RMS, P2P and velocity lie at 286, 288 and 290,
    // then Data Packet Format takes 292, and crest factor and mean follow at 294 and 296. Adding 2
    // per category would overwrite the packet format at the fourth mask, so pick the record by
    // category, as derivedMaskEeprom does.
    static inline const EepromLocation DERIVED_RMS_MASK{160, 286, valueType_uint16, "Derived RMS Mask"};
    static inline const EepromLocation DERIVED_P2P_MASK{161, 288, valueType_uint16, "Derived P2P Mask"};
    static inline const EepromLocation DERIVED_VELOCITY_MASK{162, 290, valueType_uint16, "Derived Velocity Mask"};
    static inline const EepromLocation DATA_PACKET_FORMAT{163, 292, valueType_uint16, "Data Packet Format"};
    static inline const EepromLocation DERIVED_CREST_FACTOR_MASK{164, 294, valueType_uint16,
                                                                 "Derived Crest Factor Mask"};
    static inline const EepromLocation DERIVED_MEAN_MASK{165, 296, valueType_uint16, "Derived Mean Mask"};
    static inline const EepromLocation DIAGNOSTIC_INTERVAL{166, 300, valueType_uint16, "Diagnostic Interval"};
    // A single word, although writeThermocoupleType takes a channel mask. The table has no second
    // thermocouple record, so it cannot hold different types for different channels.
    static inline const EepromLocation THERMOCOUPLE_TYPE{167, 306, valueType_uint16, "Thermocouple Type"};
    static inline const EepromLocation DERIVED_VELOCITY_UNIT{168, 310, valueType_uint16, "Derived Velocity Unit"};
    static inline const EepromLocation EVENT_SAMPLING_RATE{169, 328, valueType_uint16, "Event Sampling Rate"};
    // One word stands for all the triggers together. To switch one trigger on or off, keep the
    // other bits; the source, operation and value words of the triggers are separate records and
    // are not cleared by writing this mask.
    static inline const EepromLocation EVENT_TRIGGER_MASK{170, 330, valueType_uint16, "Event Trigger Mask"};
    // The helper gives the pre and post durations as 32-bit milliseconds, while each is a 16-bit
    // word here. 70000 ms, for example, does not fit as a plain number, so the raw word is not to
    // be used as milliseconds without the helper.
    static inline const EepromLocation EVENT_PRE_DURATION{171, 332, valueType_uint16, "Event Pre Duration"};
    static inline const EepromLocation EVENT_POST_DURATION{172, 334, valueType_uint16, "Event Post Duration"};
    // Records of trigger 1 are the base from which eventTriggerLocation derives the rest. Trigger
    // numbers start at 1: trigger 1 moves by nothing, and trigger 3 moves this record by 2 x 4 ids
    // and 2 x 8 bytes, to id 181 at 352. Passing a record of a later trigger would count the
    // distance twice.
    static inline const EepromLocation EVENT_SOURCE_1{173, 336, valueType_uint16, "Event Source"};
    static inline const EepromLocation EVENT_OPERATION_1{174, 338, valueType_uint16, "Event Operation"};
    // The threshold has room for 32 bits but is declared as two 16-bit records, since older
    // firmware stores a 16-bit raw count instead. Code that needs the full four bytes starts here
    // and must cover 342 too. For trigger 3 this record becomes id 175 + 8 = 183 at 340 + 16 =
    // 356.
    static inline const EepromLocation EVENT_VALUE_1A{175, 340, valueType_uint16, "Event Value"};
    static inline const EepromLocation EVENT_VALUE_1B{176, 342, valueType_uint16, "Event Value"};
    static inline const EepromLocation EVENT_SOURCE_2{177, 344, valueType_uint16, "Event Source"};
    static inline const EepromLocation EVENT_OPERATION_2{178, 346, valueType_uint16, "Event Operation"};
    static inline const EepromLocation EVENT_VALUE_2A{179, 348, valueType_uint16, "Event Value"};
    static inline const EepromLocation EVENT_VALUE_2B{180, 350, valueType_uint16, "Event Value"};
    static inline const EepromLocation EVENT_SOURCE_3{181, 352, valueType_uint16, "Event Source"};
    static inline const EepromLocation EVENT_OPERATION_3{182, 354, valueType_uint16, "Event Operation"};
    static inline const EepromLocation EVENT_VALUE_3A{183, 356, valueType_uint16, "Event Value"};
    static inline const EepromLocation EVENT_VALUE_3B{184, 358, valueType_uint16, "Event Value"};
    static inline const EepromLocation EVENT_SOURCE_4{185, 360, valueType_uint16, "Event Source"};
    static inline const EepromLocation EVENT_OPERATION_4{186, 362, valueType_uint16, "Event Operation"};
    static inline const EepromLocation EVENT_VALUE_4A{187, 364, valueType_uint16, "Event Value"};
    static inline const EepromLocation EVENT_VALUE_4B{188, 366, valueType_uint16, "Event Value"};
    static inline const EepromLocation EVENT_SOURCE_5{189, 368, valueType_uint16, "Event Source"};
    static inline const EepromLocation EVENT_OPERATION_5{190, 370, valueType_uint16, "Event Operation"};
    static inline const EepromLocation EVENT_VALUE_5A{191, 372, valueType_uint16, "Event Value"};
    static inline const EepromLocation EVENT_VALUE_5B{192, 374, valueType_uint16, "Event Value"};
    static inline const EepromLocation EVENT_SOURCE_6{193, 376, valueType_uint16, "Event Source"};
    static inline const EepromLocation EVENT_OPERATION_6{194, 378, valueType_uint16, "Event Operation"};
    static inline const EepromLocation EVENT_VALUE_6A{195, 380, valueType_uint16, "Event Value"};
    static inline const EepromLocation EVENT_VALUE_6B{196, 382, valueType_uint16, "Event Value"};
    static inline const EepromLocation EVENT_SOURCE_7{197, 384, valueType_uint16, "Event Source"};
    static inline const EepromLocation EVENT_OPERATION_7{198, 386, valueType_uint16, "Event Operation"};
    static inline const EepromLocation EVENT_VALUE_7A{199, 388, valueType_uint16, "Event Value"};
    static inline const EepromLocation EVENT_VALUE_7B{200, 390, valueType_uint16, "Event Value"};
    // The last trigger: id 173 + 7 x 4 = 201, location 336 + 7 x 8 = 392. A trigger 9 would come
    // out as id 205 at 400; that id already belongs to Excitation Voltage, and no record lies at
    // 400, so trigger numbers must stay within 1 to 8.
    static inline const EepromLocation EVENT_SOURCE_8{201, 392, valueType_uint16, "Event Source"};
    static inline const EepromLocation EVENT_OPERATION_8{202, 394, valueType_uint16, "Event Operation"};
    static inline const EepromLocation EVENT_VALUE_8A{203, 396, valueType_uint16, "Event Value"};
    static inline const EepromLocation EVENT_VALUE_8B{204, 398, valueType_uint16, "Event Value"};
    static inline const EepromLocation EXCITATION_VOLTAGE{205, 410, valueType_uint16, "Excitation Voltage"};
    // The debounce filter and the pull-up resistor have one word each for the node. Their helper
    // methods take a channel mask, but the table offers no place for a second channel's value.
    static inline const EepromLocation DEBOUNCE_FILTER{206, 430, valueType_uint16, "Debounce Filter"};
    static inline const EepromLocation INTERNAL_PULL_UP_RESISTOR{207, 432, valueType_uint16,
                                                                 "Internal Pull-up Resistor"};
    static inline const EepromLocation SENSOR_MODE{208, 438, valueType_uint16, "Sensor Mode"};
    // Four groups of filters and gains follow each other without a gap from 440 to 471. A fifth
    // anti-aliasing filter at 440 + 8 would be the first low pass filter, so the index has to be
    // checked before it is turned into a location.
    static inline const EepromLocation ANTI_ALIASING_FILTER_1{209, 440, valueType_uint16, "Anti-Aliasing Filter"};
    static inline const EepromLocation ANTI_ALIASING_FILTER_2{210, 442, valueType_uint16, "Anti-Aliasing Filter"};
    static inline const EepromLocation ANTI_ALIASING_FILTER_3{211, 444, valueType_uint16, "Anti-Aliasing Filter"};
    static inline const EepromLocation ANTI_ALIASING_FILTER_4{212, 446, valueType_uint16, "Anti-Aliasing Filter"};
    // Low pass filters exist for four positions only. The word after the fourth, 456, is hardware
    // gain 5, and writing there would change an input range setting instead of a filter.
    static inline const EepromLocation LOW_PASS_FILTER_1{213, 448, valueType_uint16, "Low Pass Filter"};
    static inline const EepromLocation LOW_PASS_FILTER_2{214, 450, valueType_uint16, "Low Pass Filter"};
    static inline const EepromLocation LOW_PASS_FILTER_3{215, 452, valueType_uint16, "Low Pass Filter"};
    static inline const EepromLocation LOW_PASS_FILTER_4{216, 454, valueType_uint16, "Low Pass Filter"};
    // Second half of the gains, ids 217 to 220. Unlike the first four, these have consecutive ids
    // and no filter record on the same word, so gain 6 is simply id 218 at 458.
    static inline const EepromLocation HARDWARE_GAIN_5{217, 456, valueType_uint16, "Hardware Gain"};
    static inline const EepromLocation HARDWARE_GAIN_6{218, 458, valueType_uint16, "Hardware Gain"};
    static inline const EepromLocation HARDWARE_GAIN_7{219, 460, valueType_uint16, "Hardware Gain"};
    static inline const EepromLocation HARDWARE_GAIN_8{220, 462, valueType_uint16, "Hardware Gain"};
    // The high pass filters start right after gain 8, which ends at 463. Here too there are four,
    // the last at 470.
    static inline const EepromLocation HIGH_PASS_FILTER_1{221, 464, valueType_uint16, "High Pass Filter"};
    static inline const EepromLocation HIGH_PASS_FILTER_2{222, 466, valueType_uint16, "High Pass Filter"};
    static inline const EepromLocation HIGH_PASS_FILTER_3{223, 468, valueType_uint16, "High Pass Filter"};
    static inline const EepromLocation HIGH_PASS_FILTER_4{224, 470, valueType_uint16, "High Pass Filter"};
    // Major and minor parts are separate words with one display name, so a message that prints
    // only the name does not say which half it means. The id or the location does.
    static inline const EepromLocation MIN_SOFT_VER_MAJOR{225, 480, valueType_uint16, "Min Software Version"};
    static inline const EepromLocation MIN_SOFT_VER_MINOR{226, 482, valueType_uint16, "Min Software Version"};
    // Continues the offsets from 32, with ids 227 to 230. Offset n from 5 on lies at 504 + 2(n -
    // 5), for example offset 7 at 508.
    static inline const EepromLocation HARDWARE_OFFSET_5{227, 504, valueType_uint16, "Hardware Offset"};
    static inline const EepromLocation HARDWARE_OFFSET_6{228, 506, valueType_uint16, "Hardware Offset"};
    static inline const EepromLocation HARDWARE_OFFSET_7{229, 508, valueType_uint16, "Hardware Offset"};
    static inline const EepromLocation HARDWARE_OFFSET_8{230, 510, valueType_uint16, "Hardware Offset"};
    // These angles are 16-bit words 2 bytes apart. The float records at 734 to 745 hold angles
    // too, under numbered names, and are different storage: writing one set does not update the
    // other.
    static inline const EepromLocation DAMAGE_ANGLE_WORD_1{231, 676, valueType_uint16, "Damage Angle"};
    static inline const EepromLocation DAMAGE_ANGLE_WORD_2{232, 678, valueType_uint16, "Damage Angle"};
    static inline const EepromLocation DAMAGE_ANGLE_WORD_3{233, 680, valueType_uint16, "Damage Angle"};
    // Bin Size and Bin Start are not neighbours, because Reset Bins lies between them at 684.
    // Writing both as one run of words would also write the reset word.
    static inline const EepromLocation BIN_SIZE{234, 682, valueType_uint16, "Bin Size"};
    static inline const EepromLocation RESET_BINS{235, 684, valueType_uint16, "Reset Bins"};
    static inline const EepromLocation BIN_START{236, 686, valueType_uint16, "Bin Start"};
    static inline const EepromLocation PEAK_VALLEY_THRESHOLD{237, 688, valueType_uint16, "Peak Valley Threshold"};
    // A curve is a pair of floats, log A and then M, 8 bytes and two ids in all. Curves 1 to 3
    // begin at 700, 708 and 716. Both halves have to be written for a curve to be consistent.
    static inline const EepromLocation SN_CURVE_LOG_A_1{238, 700, valueType_float, "SN Curve Log A"};
    static inline const EepromLocation SN_CURVE_M_1{239, 704, valueType_float, "SN Curve M"};
    static inline const EepromLocation SN_CURVE_LOG_A_2{240, 708, valueType_float, "SN Curve Log A"};
    static inline const EepromLocation SN_CURVE_M_2{241, 712, valueType_float, "SN Curve M"};
    static inline const EepromLocation SN_CURVE_LOG_A_3{242, 716, valueType_float, "SN Curve Log A"};
    static inline const EepromLocation SN_CURVE_M_3{243, 720, valueType_float, "SN Curve M"};
    // This location ends the first run of curves. Curve 4 computed by the same step would be 716 +
    // 8 = 724, and its log A would overwrite the modulus; curves 4 and 5 are at 758 and 766.
    static inline const EepromLocation YOUNGS_MODULUS{244, 724, valueType_float, "Youngs Modulus"};
    static inline const EepromLocation POISSONS_RATIO{245, 728, valueType_float, "Poissons Ratio"};
    static inline const EepromLocation HISTOGRAM_SAMPLE_RATE{246, 732, valueType_uint16, "Histogram Sample Rate"};
    // As floats these angles step by 4 bytes, not by 2 like the word records at 676. Using the
    // word step from here would give 736, the second half of this value.
    static inline const EepromLocation DAMAGE_ANGLE_1{247, 734, valueType_float, "Damage Angle 1"};
    static inline const EepromLocation DAMAGE_ANGLE_2{248, 738, valueType_float, "Damage Angle 2"};
    static inline const EepromLocation DAMAGE_ANGLE_3{249, 742, valueType_float, "Damage Angle 3"};
    static inline const EepromLocation FATIGUE_MODE{250, 746, valueType_uint16, "Fatigue Mode"};
    static inline const EepromLocation DISTRIBUTED_NUMBER_OF_ANGLES{251, 748, valueType_uint16,
                                                                    "Distributed Number of Angles"};
    // The two bounds are floats at 750 and 754, behind the number of angles at 748. They are
    // separate writes, so between them the node can hold a new lower bound beside the old upper
    // one.
    static inline const EepromLocation DISTRIBUTED_LOWER_BOUND{252, 750, valueType_float, "Distributed Lower Bound"};
    static inline const EepromLocation DISTRIBUTED_UPPER_BOUND{253, 754, valueType_float, "Distributed Upper Bound"};
    // Curves 4 and 5 keep the pair layout of the first three but start again from a new base, id
    // 254 at 758. Curve 5 is therefore id 256 at 766.
    static inline const EepromLocation SN_CURVE_LOG_A_4{254, 758, valueType_float, "SN Curve Log A"};
    static inline const EepromLocation SN_CURVE_M_4{255, 762, valueType_float, "SN Curve M"};
    static inline const EepromLocation SN_CURVE_LOG_A_5{256, 766, valueType_float, "SN Curve Log A"};
    static inline const EepromLocation SN_CURVE_M_5{257, 770, valueType_float, "SN Curve M"};
    // Four floats, 4 bytes apart, from 782 to 797. The table has no gauge factor for a fifth
    // position, unlike the hardware gains and offsets, which reach 8.
    static inline const EepromLocation GAUGE_FACTOR_1{258, 782, valueType_float, "Gauge Factor"};
    static inline const EepromLocation GAUGE_FACTOR_2{259, 786, valueType_float, "Gauge Factor"};
    static inline const EepromLocation GAUGE_FACTOR_3{260, 790, valueType_float, "Gauge Factor"};
    static inline const EepromLocation GAUGE_FACTOR_4{261, 794, valueType_float, "Gauge Factor"};
    static inline const EepromLocation HISTOGRAM_RAW_FLAG{262, 826, valueType_uint16, "Histogram Raw Flag"};
    static inline const EepromLocation ACTIVITY_SENSE_FLAG{263, 834, valueType_uint16, "Activity Sense Flag"};
    // The four activity values are floats in the order active threshold, inactive timeout, active
    // time, inactive threshold. The thresholds are thus at 836 and 848, not side by side. They
    // share a type, so swapping two of them compiles without complaint.
    static inline const EepromLocation ACTIVITY_SENSE_ACTIVE_THRESHOLD{264, 836, valueType_float,
                                                                       "Activity Sense Active Threshold"};
    static inline const EepromLocation ACTIVITY_SENSE_INACTIVE_TIMEOUT{265, 840, valueType_float,
                                                                       "Activity Sense Inactive Timeout"};
    static inline const EepromLocation ACTIVITY_SENSE_ACTIVE_TIME{266, 844, valueType_float,
                                                                  "Activity Sense Active Time"};
    static inline const EepromLocation ACTIVITY_SENSE_INACTIVE_THRESHOLD{267, 848, valueType_float,
                                                                         "Activity Sense Inactive Threshold"};
    // The histogram settings are scattered: sample rate at 732, raw flag at 826 and this flag at
    // 852, directly behind the activity values. Reading one block does not collect them all.
    static inline const EepromLocation HISTOGRAM_ENABLE_FLAG{268, 852, valueType_uint16, "Histogram Enable Flag"};
    static inline const EepromLocation GAUGE_RESISTANCE{269, 854, valueType_uint16, "Gauge Resistance"};
    static inline const EepromLocation NUMBER_OF_ACTIVE_GAUGES{270, 864, valueType_uint16, "Number of Active Gauges"};
    static inline const EepromLocation LOW_BATTERY_THRESHOLD{271, 866, valueType_float, "Low Battery Threshold"};
    // Second run of channel blocks, with the same 10-byte layout but a new base. Count from
    // channel 9: channel 12 is id 272 + 3 x 3 = 281 at 900 + 3 x 10 = 930. Counting from channel 1
    // would give 260, the lost beacon timeout.
    static inline const EepromLocation CH_ACTION_ID_9{272, 900, valueType_uint16, "Channel Action ID"};
    static inline const EepromLocation CH_ACTION_SLOPE_9{273, 902, valueType_float, "Channel Slope"};
    static inline const EepromLocation CH_ACTION_OFFSET_9{274, 906, valueType_float, "Channel Offset"};
    static inline const EepromLocation CH_ACTION_ID_10{275, 910, valueType_uint16, "Channel Action ID"};
    static inline const EepromLocation CH_ACTION_SLOPE_10{276, 912, valueType_float, "Channel Slope"};
    static inline const EepromLocation CH_ACTION_OFFSET_10{277, 916, valueType_float, "Channel Offset"};
    static inline const EepromLocation CH_ACTION_ID_11{278, 920, valueType_uint16, "Channel Action ID"};
    static inline const EepromLocation CH_ACTION_SLOPE_11{279, 922, valueType_float, "Channel Slope"};
    static inline const EepromLocation CH_ACTION_OFFSET_11{280, 926, valueType_float, "Channel Offset"};
    static inline const EepromLocation CH_ACTION_ID_12{281, 930, valueType_uint16, "Channel Action ID"};
    static inline const EepromLocation CH_ACTION_SLOPE_12{282, 932, valueType_float, "Channel Slope"};
    static inline const EepromLocation CH_ACTION_OFFSET_12{283, 936, valueType_float, "Channel Offset"};
    static inline const EepromLocation CH_ACTION_ID_13{284, 940, valueType_uint16, "Channel Action ID"};
    static inline const EepromLocation CH_ACTION_SLOPE_13{285, 942, valueType_float, "Channel Slope"};
    static inline const EepromLocation CH_ACTION_OFFSET_13{286, 946, valueType_float, "Channel Offset"};
    static inline const EepromLocation CH_ACTION_ID_14{287, 950, valueType_uint16, "Channel Action ID"};
    static inline const EepromLocation CH_ACTION_SLOPE_14{288, 952, valueType_float, "Channel Slope"};
    static inline const EepromLocation CH_ACTION_OFFSET_14{289, 956, valueType_float, "Channel Offset"};
    static inline const EepromLocation CH_ACTION_ID_15{290, 960, valueType_uint16, "Channel Action ID"};
    static inline const EepromLocation CH_ACTION_SLOPE_15{291, 962, valueType_float, "Channel Slope"};
    static inline const EepromLocation CH_ACTION_OFFSET_15{292, 966, valueType_float, "Channel Offset"};
    static inline const EepromLocation CH_ACTION_ID_16{293, 970, valueType_uint16, "Channel Action ID"};
    static inline const EepromLocation CH_ACTION_SLOPE_16{294, 972, valueType_float, "Channel Slope"};
    static inline const EepromLocation CH_ACTION_OFFSET_16{295, 976, valueType_float, "Channel Offset"};
    // First record of the extended area. Check that the node's firmware has this area before using
    // this record or one after it; the last ordinary record ends at byte 979.
    static inline const EepromLocation COMMUNICATION_PROTOCOL{296, 1024, valueType_uint16, "Communication Protocol"};
    static inline const EepromLocation BOOTLOADER_VER{297, 1030, valueType_uint16, "Bootloader Version"};
    static inline const EepromLocation FIRMWARE_UPGRADE_FLAGS{298, 1032, valueType_uint16, "Firmware Upgrade Flags"};
    // With Serial ID one of the two uint32 records. It takes bytes 1036 to 1039, and a 16-bit read
    // would return only part of the address.
    static inline const EepromLocation BOOTLOADER_FLASH_ADDRESS{299, 1036, valueType_uint32,
                                                                "Bootloader Flash Address"};
    // One word per channel for all 16 channels, without the break that the channel actions have
    // after channel 8. Channel n is id 299 + n at 1098 + 2n, so channel 9 is id 308 at 1116.
    static inline const EepromLocation TEMP_SENSOR_CONFIG_1{300, 1100, valueType_uint16, "Temp Sensor Config"};
    static inline const EepromLocation TEMP_SENSOR_CONFIG_2{301, 1102, valueType_uint16, "Temp Sensor Config"};
    static inline const EepromLocation TEMP_SENSOR_CONFIG_3{302, 1104, valueType_uint16, "Temp Sensor Config"};
    static inline const EepromLocation TEMP_SENSOR_CONFIG_4{303, 1106, valueType_uint16, "Temp Sensor Config"};
    static inline const EepromLocation TEMP_SENSOR_CONFIG_5{304, 1108, valueType_uint16, "Temp Sensor Config"};
    static inline const EepromLocation TEMP_SENSOR_CONFIG_6{305, 1110, valueType_uint16, "Temp Sensor Config"};
    static inline const EepromLocation TEMP_SENSOR_CONFIG_7{306, 1112, valueType_uint16, "Temp Sensor Config"};
    static inline const EepromLocation TEMP_SENSOR_CONFIG_8{307, 1114, valueType_uint16, "Temp Sensor Config"};
    static inline const EepromLocation TEMP_SENSOR_CONFIG_9{308, 1116, valueType_uint16, "Temp Sensor Config"};
    static inline const EepromLocation TEMP_SENSOR_CONFIG_10{309, 1118, valueType_uint16, "Temp Sensor Config"};
    static inline const EepromLocation TEMP_SENSOR_CONFIG_11{310, 1120, valueType_uint16, "Temp Sensor Config"};
    static inline const EepromLocation TEMP_SENSOR_CONFIG_12{311, 1122, valueType_uint16, "Temp Sensor Config"};
    static inline const EepromLocation TEMP_SENSOR_CONFIG_13{312, 1124, valueType_uint16, "Temp Sensor Config"};
    static inline const EepromLocation TEMP_SENSOR_CONFIG_14{313, 1126, valueType_uint16, "Temp Sensor Config"};
    static inline const EepromLocation TEMP_SENSOR_CONFIG_15{314, 1128, valueType_uint16, "Temp Sensor Config"};
    static inline const EepromLocation TEMP_SENSOR_CONFIG_16{315, 1130, valueType_uint16, "Temp Sensor Config"};
    // The factory blocks copy the layout of user channels 1 to 8, shifted by 200 ids and 990
    // bytes: the user slope of channel 1, id 117 at 152, has its factory partner at id 317 and
    // 1142. The same layout lets channelOffsetLocation serve both calibrations.
    static inline const EepromLocation FACTORY_CH_ACTION_ID_1{316, 1140, valueType_uint16, "Channel Factory Action ID"};
    static inline const EepromLocation FACTORY_CH_ACTION_SLOPE_1{317, 1142, valueType_float, "Factory Channel Slope"};
    static inline const EepromLocation FACTORY_CH_ACTION_OFFSET_1{318, 1146, valueType_float, "Factory Channel Offset"};
    static inline const EepromLocation FACTORY_CH_ACTION_ID_2{319, 1150, valueType_uint16, "Factory Channel Action ID"};
    static inline const EepromLocation FACTORY_CH_ACTION_SLOPE_2{320, 1152, valueType_float, "Factory Channel Slope"};
    static inline const EepromLocation FACTORY_CH_ACTION_OFFSET_2{321, 1156, valueType_float, "Factory Channel Offset"};
    static inline const EepromLocation FACTORY_CH_ACTION_ID_3{322, 1160, valueType_uint16, "Factory Channel Action ID"};
    static inline const EepromLocation FACTORY_CH_ACTION_SLOPE_3{323, 1162, valueType_float, "Factory Channel Slope"};
    static inline const EepromLocation FACTORY_CH_ACTION_OFFSET_3{324, 1166, valueType_float, "Factory Channel Offset"};
    static inline const EepromLocation FACTORY_CH_ACTION_ID_4{325, 1170, valueType_uint16, "Factory Channel Action ID"};
    static inline const EepromLocation FACTORY_CH_ACTION_SLOPE_4{326, 1172, valueType_float, "Factory Channel Slope"};
    static inline const EepromLocation FACTORY_CH_ACTION_OFFSET_4{327, 1176, valueType_float, "Factory Channel Offset"};
    static inline const EepromLocation FACTORY_CH_ACTION_ID_5{328, 1180, valueType_uint16, "Factory Channel Action ID"};
    static inline const EepromLocation FACTORY_CH_ACTION_SLOPE_5{329, 1182, valueType_float, "Factory Channel Slope"};
    static inline const EepromLocation FACTORY_CH_ACTION_OFFSET_5{330, 1186, valueType_float, "Factory Channel Offset"};
    static inline const EepromLocation FACTORY_CH_ACTION_ID_6{331, 1190, valueType_uint16, "Factory Channel Action ID"};
    static inline const EepromLocation FACTORY_CH_ACTION_SLOPE_6{332, 1192, valueType_float, "Factory Channel Slope"};
    static inline const EepromLocation FACTORY_CH_ACTION_OFFSET_6{333, 1196, valueType_float, "Factory Channel Offset"};
    static inline const EepromLocation FACTORY_CH_ACTION_ID_7{334, 1200, valueType_uint16, "Factory Channel Action ID"};
    static inline const EepromLocation FACTORY_CH_ACTION_SLOPE_7{335, 1202, valueType_float, "Factory Channel Slope"};
    static inline const EepromLocation FACTORY_CH_ACTION_OFFSET_7{336, 1206, valueType_float, "Factory Channel Offset"};
    // The factory records end with channel 8. User calibration goes on to channel 16, but adding
    // 990 to the slope of channel 9 gives 1892, where the table has nothing, so higher channels
    // have no factory values here.
    static inline const EepromLocation FACTORY_CH_ACTION_ID_8{337, 1210, valueType_uint16, "Factory Channel Action ID"};
    static inline const EepromLocation FACTORY_CH_ACTION_SLOPE_8{338, 1212, valueType_float, "Factory Channel Slope"};
    static inline const EepromLocation FACTORY_CH_ACTION_OFFSET_8{339, 1216, valueType_float, "Factory Channel Offset"};

    // The 271 records in table order.
    static const std::vector<EepromLocation>& all();

    // A location the page's constants document names; two-word values are listed word by word.
    struct DocumentKey
    {
        // A plain pointer that the struct does not own or free. The text must outlive the entry,
        // as a string literal does.
        const char* key;
        // A byte location like those in the records, but it can also be the second word of a
        // longer value. The second half of a float at 152 is 154, for which the table has no
        // record, so an exact search by location in all() may find nothing.
        uint16_t location;
    };
    // The 103 keys, in table order.
    static const std::vector<DocumentKey>& documentKeys();

    // Trigger n's copy of a trigger-1 record (Event Source, Event Operation or the first Event Value word).
    static EepromLocation eventTriggerLocation(const EepromLocation& triggerOneRecord, uint8_t trigger);
    // The Channel Offset record that belongs to a Channel Slope record (user or factory calibration).
    static EepromLocation channelOffsetLocation(const EepromLocation& slope);
};

} // namespace vexa
