// The one table of model numbers: every inertial, displacement, wireless node and base-station model
// the program names, with the legacy codes older devices report. The numbers are placeholders until
// they are replaced from the device documentation; everything else names models and takes the
// numbers from here.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace vexa
{

namespace WirelessModels
{

// Model Number word x 10000 + Model Option word, printed "WWWW-OOOO".
enum NodeModel : std::uint32_t
{
    // Decimal division splits a value again: 20100001 / 10000 is the word 2010 and 20100001 %
    // 10000 is the option 1. The enumerators are unscoped and convert to std::uint32_t without a
    // cast, which the checks in ModelNumberRules rely on.
    wirelessImpactSensor = 20100001,
    ruskel = 20200001,
    wexo = 20300001,
    // Models can share a word and differ in the option alone: hulvar_mini and hulvar_pro are both
    // 2040, with options 1 and 2. Telling them apart takes the whole number.
    hulvar_mini = 20400001,
    hulvar_pro = 20400002,
    // The peltoII and pelto models share the word 2050, and options 1 to 20 run on through both,
    // so dividing by 10000 does not separate the two name groups.
    peltoII_10g_ex = 20500001,
    peltoII_10g_in = 20500002,
    peltoII_2g_ex = 20500003,
    peltoII_2g_in = 20500004,
    peltoII_cust_ex = 20500005,
    peltoII_cust_in = 20500006,
    pelto_10g = 20500007,
    pelto_2g = 20500008,
    pelto_rgd_10g = 20500009,
    pelto_200_8g = 20500010,
    pelto_200_40g = 20500011,
    pelto_200_8g_oem = 20500012,
    pelto_200_40g_oem = 20500013,
    pelto_200_8g_oem_mmcx = 20500014,
    pelto_200_40g_oem_mmcx = 20500015,
    pelto_200_8g_oem_u_fl = 20500016,
    pelto_200_40g_oem_u_fl = 20500017,
    pelto_200_r = 20500018,
    pelto_200_p = 20500019,
    pelto_200_40g_s = 20500020,
    corvane = 20600001,
    joskar200 = 20700001,
    fennow = 20800001,
    fennow200 = 20800002,
    // Options 1 to 31 under 2090 are taken. A further variant needs an unused one: C++ accepts two
    // enumerators with the same value, and it is allFullNumbersDistinct that rejects the pair,
    // once both have a row in nodeRows.
    kestro = 20900001,
    kestro_herm = 20900002,
    kestro_herm_2600 = 20900003,
    kestro_herm_2700 = 20900004,
    kestro_herm_2800 = 20900005,
    kestro_herm_2900 = 20900006,
    kestro_micro = 20900007,
    kestro200 = 20900008,
    kestro200_hbridge_1K = 20900009,
    kestro200_hbridge_350 = 20900010,
    kestro200_hbridge_120 = 20900011,
    kestro200_qbridge_1K = 20900012,
    kestro200_qbridge_350 = 20900013,
    kestro200_qbridge_120 = 20900014,
    kestro200_oem = 20900015,
    kestro200_oem_ufl = 20900016,
    // The oem bridge variants run 1K, 120, 350, each followed by its ufl partner, while the
    // kestro200 ones above run 1K, 350, 120. No fixed distance leads from one group to the other:
    // the hbridge_1K numbers lie 8 apart, the hbridge_350 numbers 11.
    kestro200_oem_hbridge_1K = 20900017,
    kestro200_oem_hbridge_1K_ufl = 20900018,
    kestro200_oem_hbridge_120 = 20900019,
    kestro200_oem_hbridge_120_ufl = 20900020,
    kestro200_oem_hbridge_350 = 20900021,
    kestro200_oem_hbridge_350_ufl = 20900022,
    kestro200_oem_qbridge_1K = 20900023,
    kestro200_oem_qbridge_1K_ufl = 20900024,
    kestro200_oem_qbridge_120 = 20900025,
    kestro200_oem_qbridge_120_ufl = 20900026,
    kestro200_oem_qbridge_350 = 20900027,
    kestro200_oem_qbridge_350_ufl = 20900028,
    kestro_oem = 20900029,
    kestro_oem_S = 20900030,
    kestro_rgd = 20900031,
    nimbo = 21000001,
    nimbo200 = 21000002,
    nimbo201 = 21000003,
    nimbo201_fullbridge = 21000004,
    nimbo201_hbridge_1K = 21000005,
    nimbo201_hbridge_348 = 21000006,
    nimbo201_qbridge_1K = 21000007,
    nimbo201_qbridge_348 = 21000008,
    // The tables treat this and nimbo2_cust1 as two models, 21000009 and 21000010, each with its
    // own row. A comparison with one does not match the other.
    nimbo2_cust1_oldNumber = 21000009,
    nimbo2_cust1 = 21000010,
    nimbo210_fullbridge = 21000011,
    nimbo210_qbridge_3K = 21000012,
    ombrix_1ch = 21100001,
    ombrix_3ch = 21100002,
    ombrix_6ch = 21100003,
    ombrix_6ch_ip67 = 21100004,
    ombrix_6ch_ip67_rht = 21100005,
    ombrix200_oem = 21100006,
    ombrix200_oem_ufl = 21100007,
    ombrix200 = 21100008,
    yarvik = 21200001,
    yarvik200_3ch = 21200002,
    yarvik200 = 21200003,
    yarvik200_3ch_s = 21200004,
    darvo = 21300001,
    darvo200 = 21300002,
    darvo200_qbridge_1K = 21300003,
    darvo200_qbridge_120 = 21300004,
    darvo200_qbridge_350 = 21300005,
    darvo200_hbridge_1K = 21300006,
    darvo200_hbridge_120 = 21300007,
    darvo200_hbridge_350 = 21300008,
    // The one node model without a word: 1210 / 10000 is 0. The value equals its code in
    // legacyNodeCodes, so looking the code up gives back the same number.
    // wirelessNumbersWellFormed exempts it from the eight-digit rule by name.
    darvo_legacy = 1210,
    ostrel = 21400001,
    ostrel_3D240 = 21400002,
    ostrel_3D400 = 21400003,
    ostrel_3D480 = 21400004,
    ostrel_3Y208 = 21400005,
    ostrel_3Y400 = 21400006,
    ostrel_3Y480 = 21400007,
    ostrel_3Y600 = 21400008
};

// Base stations use the same word and option scheme as the nodes and share one number space with
// them: allFullNumbersDistinct compares both tables together. Both enums are unscoped in one
// namespace, so an enumerator name can occur in only one of them.
enum BaseModel : std::uint32_t
{
    kivoBase_101_analog = 30100001,
    kivoBase_102_rs232 = 30100002,
    kivoBase_104_usb = 30100003,
    kivoBase_200_legacy = 30100004,
    kivoBase_200 = 30100005,
    kivoBase_200_extAntenna = 30100006,
    kivoBase_mini = 30100007,
    // The base stations span three words, 3010, 3020 and 3030, so a test for a single word does
    // not cover them.
    utz_104 = 30200001,
    kivo_1000 = 30300001,
    kivo_1500 = 30300002,
    kivo_2000 = 30300003
};

// Pairs a node model with the spelling of its enumerator. The name views a string literal, which
// lives as long as the program, so rows can be copied freely. A new model needs its enumerator,
// its row in nodeRows, and the count 101 raised both in the size assertion and in
// allFullNumbersDistinct.
struct NodeRow
{
    NodeModel model;
    std::string_view name;
};

// The base-station counterpart of NodeRow, a separate type so that the two kinds of model cannot
// be mixed in one table. The model comes first because the rows are filled by position.
struct BaseRow
{
    BaseModel model;
    std::string_view name;
};

// In the row order of the page's wireless model tables.
inline constexpr std::array nodeRows{NodeRow{wirelessImpactSensor, "wirelessImpactSensor"},
                                     NodeRow{ruskel, "ruskel"},
                                     NodeRow{wexo, "wexo"},
                                     NodeRow{hulvar_mini, "hulvar_mini"},
                                     NodeRow{hulvar_pro, "hulvar_pro"},
                                     NodeRow{peltoII_10g_ex, "peltoII_10g_ex"},
                                     NodeRow{peltoII_10g_in, "peltoII_10g_in"},
                                     NodeRow{peltoII_2g_ex, "peltoII_2g_ex"},
                                     NodeRow{peltoII_2g_in, "peltoII_2g_in"},
                                     NodeRow{peltoII_cust_ex, "peltoII_cust_ex"},
                                     NodeRow{peltoII_cust_in, "peltoII_cust_in"},
                                     NodeRow{pelto_10g, "pelto_10g"},
                                     NodeRow{pelto_2g, "pelto_2g"},
                                     NodeRow{pelto_rgd_10g, "pelto_rgd_10g"},
                                     NodeRow{pelto_200_8g, "pelto_200_8g"},
                                     NodeRow{pelto_200_40g, "pelto_200_40g"},
                                     NodeRow{pelto_200_8g_oem, "pelto_200_8g_oem"},
                                     NodeRow{pelto_200_40g_oem, "pelto_200_40g_oem"},
                                     NodeRow{pelto_200_8g_oem_mmcx, "pelto_200_8g_oem_mmcx"},
                                     NodeRow{pelto_200_40g_oem_mmcx, "pelto_200_40g_oem_mmcx"},
                                     NodeRow{pelto_200_8g_oem_u_fl, "pelto_200_8g_oem_u_fl"},
                                     NodeRow{pelto_200_40g_oem_u_fl, "pelto_200_40g_oem_u_fl"},
                                     NodeRow{pelto_200_r, "pelto_200_r"},
                                     NodeRow{pelto_200_p, "pelto_200_p"},
                                     NodeRow{pelto_200_40g_s, "pelto_200_40g_s"},
                                     NodeRow{corvane, "corvane"},
                                     NodeRow{joskar200, "joskar200"},
                                     NodeRow{fennow, "fennow"},
                                     NodeRow{fennow200, "fennow200"},
                                     NodeRow{kestro, "kestro"},
                                     NodeRow{kestro_herm, "kestro_herm"},
                                     NodeRow{kestro_herm_2600, "kestro_herm_2600"},
                                     NodeRow{kestro_herm_2700, "kestro_herm_2700"},
                                     NodeRow{kestro_herm_2800, "kestro_herm_2800"},
                                     NodeRow{kestro_herm_2900, "kestro_herm_2900"},
                                     NodeRow{kestro_micro, "kestro_micro"},
                                     NodeRow{kestro200, "kestro200"},
                                     NodeRow{kestro200_hbridge_1K, "kestro200_hbridge_1K"},
                                     NodeRow{kestro200_hbridge_350, "kestro200_hbridge_350"},
                                     NodeRow{kestro200_hbridge_120, "kestro200_hbridge_120"},
                                     NodeRow{kestro200_qbridge_1K, "kestro200_qbridge_1K"},
                                     NodeRow{kestro200_qbridge_350, "kestro200_qbridge_350"},
                                     NodeRow{kestro200_qbridge_120, "kestro200_qbridge_120"},
                                     NodeRow{kestro200_oem, "kestro200_oem"},
                                     NodeRow{kestro200_oem_ufl, "kestro200_oem_ufl"},
                                     NodeRow{kestro200_oem_hbridge_1K, "kestro200_oem_hbridge_1K"},
                                     NodeRow{kestro200_oem_hbridge_1K_ufl, "kestro200_oem_hbridge_1K_ufl"},
                                     NodeRow{kestro200_oem_hbridge_120, "kestro200_oem_hbridge_120"},
                                     NodeRow{kestro200_oem_hbridge_120_ufl, "kestro200_oem_hbridge_120_ufl"},
                                     NodeRow{kestro200_oem_hbridge_350, "kestro200_oem_hbridge_350"},
                                     NodeRow{kestro200_oem_hbridge_350_ufl, "kestro200_oem_hbridge_350_ufl"},
                                     NodeRow{kestro200_oem_qbridge_1K, "kestro200_oem_qbridge_1K"},
                                     NodeRow{kestro200_oem_qbridge_1K_ufl, "kestro200_oem_qbridge_1K_ufl"},
                                     NodeRow{kestro200_oem_qbridge_120, "kestro200_oem_qbridge_120"},
                                     NodeRow{kestro200_oem_qbridge_120_ufl, "kestro200_oem_qbridge_120_ufl"},
                                     NodeRow{kestro200_oem_qbridge_350, "kestro200_oem_qbridge_350"},
                                     NodeRow{kestro200_oem_qbridge_350_ufl, "kestro200_oem_qbridge_350_ufl"},
                                     NodeRow{kestro_oem, "kestro_oem"},
                                     NodeRow{kestro_oem_S, "kestro_oem_S"},
                                     NodeRow{kestro_rgd, "kestro_rgd"},
                                     NodeRow{nimbo, "nimbo"},
                                     NodeRow{nimbo200, "nimbo200"},
                                     NodeRow{nimbo201, "nimbo201"},
                                     NodeRow{nimbo201_fullbridge, "nimbo201_fullbridge"},
                                     NodeRow{nimbo201_hbridge_1K, "nimbo201_hbridge_1K"},
                                     NodeRow{nimbo201_hbridge_348, "nimbo201_hbridge_348"},
                                     NodeRow{nimbo201_qbridge_1K, "nimbo201_qbridge_1K"},
                                     NodeRow{nimbo201_qbridge_348, "nimbo201_qbridge_348"},
                                     NodeRow{nimbo2_cust1_oldNumber, "nimbo2_cust1_oldNumber"},
                                     NodeRow{nimbo2_cust1, "nimbo2_cust1"},
                                     NodeRow{nimbo210_fullbridge, "nimbo210_fullbridge"},
                                     NodeRow{nimbo210_qbridge_3K, "nimbo210_qbridge_3K"},
                                     NodeRow{ombrix_1ch, "ombrix_1ch"},
                                     NodeRow{ombrix_3ch, "ombrix_3ch"},
                                     NodeRow{ombrix_6ch, "ombrix_6ch"},
                                     NodeRow{ombrix_6ch_ip67, "ombrix_6ch_ip67"},
                                     NodeRow{ombrix_6ch_ip67_rht, "ombrix_6ch_ip67_rht"},
                                     NodeRow{ombrix200_oem, "ombrix200_oem"},
                                     NodeRow{ombrix200_oem_ufl, "ombrix200_oem_ufl"},
                                     NodeRow{ombrix200, "ombrix200"},
                                     NodeRow{yarvik, "yarvik"},
                                     NodeRow{yarvik200_3ch, "yarvik200_3ch"},
                                     NodeRow{yarvik200, "yarvik200"},
                                     NodeRow{yarvik200_3ch_s, "yarvik200_3ch_s"},
                                     NodeRow{darvo, "darvo"},
                                     NodeRow{darvo200, "darvo200"},
                                     NodeRow{darvo200_qbridge_1K, "darvo200_qbridge_1K"},
                                     NodeRow{darvo200_qbridge_120, "darvo200_qbridge_120"},
                                     NodeRow{darvo200_qbridge_350, "darvo200_qbridge_350"},
                                     NodeRow{darvo200_hbridge_1K, "darvo200_hbridge_1K"},
                                     NodeRow{darvo200_hbridge_120, "darvo200_hbridge_120"},
                                     NodeRow{darvo200_hbridge_350, "darvo200_hbridge_350"},
                                     NodeRow{darvo_legacy, "darvo_legacy"},
                                     NodeRow{ostrel, "ostrel"},
                                     NodeRow{ostrel_3D240, "ostrel_3D240"},
                                     NodeRow{ostrel_3D400, "ostrel_3D400"},
                                     NodeRow{ostrel_3D480, "ostrel_3D480"},
                                     NodeRow{ostrel_3Y208, "ostrel_3Y208"},
                                     NodeRow{ostrel_3Y400, "ostrel_3Y400"},
                                     NodeRow{ostrel_3Y480, "ostrel_3Y480"},
                                     NodeRow{ostrel_3Y600, "ostrel_3Y600"}};

// The array takes its length from the initializers. That length is pinned to 11 by an assertion
// below and enters the array size in allFullNumbersDistinct, so adding a base station means
// changing both numbers.
inline constexpr std::array baseRows{BaseRow{kivoBase_101_analog, "kivoBase_101_analog"},
                                     BaseRow{kivoBase_102_rs232, "kivoBase_102_rs232"},
                                     BaseRow{kivoBase_104_usb, "kivoBase_104_usb"},
                                     BaseRow{kivoBase_200_legacy, "kivoBase_200_legacy"},
                                     BaseRow{kivoBase_200, "kivoBase_200"},
                                     BaseRow{kivoBase_200_extAntenna, "kivoBase_200_extAntenna"},
                                     BaseRow{kivoBase_mini, "kivoBase_mini"},
                                     BaseRow{utz_104, "utz_104"},
                                     BaseRow{kivo_1000, "kivo_1000"},
                                     BaseRow{kivo_1500, "kivo_1500"},
                                     BaseRow{kivo_2000, "kivo_2000"}};

// The codes that devices older than the Model Number words report.
inline constexpr std::array<std::pair<std::uint16_t, NodeModel>, 27> legacyNodeCodes{
    {{1201, ostrel},          {1202, kestro},         {1203, pelto_2g},
     {1204, pelto_10g},       {1205, kestro_oem_S},   {1206, wexo},
     {1207, kestro_oem},      {1208, kestro_rgd},     {1209, ombrix_6ch},
     {1210, darvo_legacy},    {1211, nimbo},          {1212, kestro_herm},
     {1213, peltoII_2g_in},   {1214, darvo},          {1215, ombrix_6ch_ip67},
     {1216, peltoII_cust_in}, {1217, peltoII_10g_in}, {1218, peltoII_cust_ex},
     {1219, peltoII_2g_ex},   {1220, peltoII_10g_ex}, {1221, pelto_rgd_10g},
     {1222, ombrix_1ch},      {1223, ombrix_3ch},     {1224, hulvar_mini},
     {1225, fennow},          {1226, corvane},        {1227, hulvar_pro}}};

// The mapping runs from code to model and not back: 1301 and 1302 both give kivo_1000, and models
// such as kivo_1500 have no code here. The length is written out, so a new pair also needs the 9
// raised; an excess initializer does not compile.
inline constexpr std::array<std::pair<std::uint16_t, BaseModel>, 9> legacyBaseCodes{{{1301, kivo_1000},
                                                                                     {1302, kivo_1000},
                                                                                     {1303, kivoBase_101_analog},
                                                                                     {1304, kivoBase_101_analog},
                                                                                     {1305, kivoBase_102_rs232},
                                                                                     {1306, kivoBase_102_rs232},
                                                                                     {1307, kivoBase_104_usb},
                                                                                     {1308, kivoBase_104_usb},
                                                                                     {1309, kivo_2000}}};

} // namespace WirelessModels

namespace GyxModels
{

// Base numbers; a full model number is base x 10000 + option, printed "BBBB-OOOO".
enum NodeModel : std::uint16_t
{
    // The bases run from 4101 to 4137 without options, so they fit 16 bits; the full numbers, such
    // as 41019999, do not and are built by fullNumber. A base must stay between 1000 and 9998 and
    // be used once.
    node_opx_zo3 = 4101,
    node_opx_pw5_10 = 4102,
    node_opx_pw5_15 = 4103,
    node_opx_pw5_25 = 4104,
    node_opx_pw5_45 = 4105,
    node_opx_kt3_15 = 4106,
    node_opx_kt3_25 = 4107,
    node_opx_kt3_35 = 4108,
    node_opx_kt3_45 = 4109,
    node_opx_kt4_15 = 4110,
    node_opx_kt4_25 = 4111,
    node_opx_kt4_45 = 4112,
    node_opx_kt5_10 = 4113,
    node_opx_kt5_15 = 4114,
    node_opx_kt5_25 = 4115,
    node_opx_kt5_35 = 4116,
    node_opx_kt5_45 = 4117,
    node_opx_ub1_45_lt = 4118,
    node_opx_ub1_45_st = 4119,
    node_opx_ey4_45 = 4120,
    node_wk5_ar = 4121,
    node_opx_bz5_45 = 4122,
    node_opx_bz5_35 = 4123,
    node_opx_bz5_25 = 4124,
    node_opx_bz5_15 = 4125,
    node_opx_bz5_10 = 4126,
    node_opx_nj5_15 = 4127,
    node_opx_nj5_25 = 4128,
    // From here to node_opx_pw7_gnss_ins the values 4129 to 4137 must stay consecutive and in this
    // order. Range tests depend on it, and the assertions at the end of the header stop the build
    // if one of them is renumbered alone or a new base is put between them.
    node_opx_ey7 = 4129,
    node_opx_rtk = 4130,
    node_opx_pw7_ahrs = 4131,
    node_opx_pw7_ar = 4132,
    node_opx_jp7_ahrs = 4133,
    node_opx_jp7_ar = 4134,
    node_opx_jp7_ins = 4135,
    node_opx_pw7_ins = 4136,
    node_opx_pw7_gnss_ins = 4137
};

// Differs from the wireless row of the same name in holding a base and not a full number. The
// option is no part of the row; allFullNumbersDistinct adds it when it needs complete numbers.
struct NodeRow
{
    NodeModel model;
    std::string_view name;
};

// In the row order of the page's inertial model table.
inline constexpr std::array nodeRows{NodeRow{node_opx_zo3, "node_opx_zo3"},
                                     NodeRow{node_opx_pw5_10, "node_opx_pw5_10"},
                                     NodeRow{node_opx_pw5_15, "node_opx_pw5_15"},
                                     NodeRow{node_opx_pw5_25, "node_opx_pw5_25"},
                                     NodeRow{node_opx_pw5_45, "node_opx_pw5_45"},
                                     NodeRow{node_opx_kt3_15, "node_opx_kt3_15"},
                                     NodeRow{node_opx_kt3_25, "node_opx_kt3_25"},
                                     NodeRow{node_opx_kt3_35, "node_opx_kt3_35"},
                                     NodeRow{node_opx_kt3_45, "node_opx_kt3_45"},
                                     NodeRow{node_opx_kt4_15, "node_opx_kt4_15"},
                                     NodeRow{node_opx_kt4_25, "node_opx_kt4_25"},
                                     NodeRow{node_opx_kt4_45, "node_opx_kt4_45"},
                                     NodeRow{node_opx_kt5_10, "node_opx_kt5_10"},
                                     NodeRow{node_opx_kt5_15, "node_opx_kt5_15"},
                                     NodeRow{node_opx_kt5_25, "node_opx_kt5_25"},
                                     NodeRow{node_opx_kt5_35, "node_opx_kt5_35"},
                                     NodeRow{node_opx_kt5_45, "node_opx_kt5_45"},
                                     NodeRow{node_opx_ub1_45_lt, "node_opx_ub1_45_lt"},
                                     NodeRow{node_opx_ub1_45_st, "node_opx_ub1_45_st"},
                                     NodeRow{node_opx_ey4_45, "node_opx_ey4_45"},
                                     NodeRow{node_wk5_ar, "node_wk5_ar"},
                                     NodeRow{node_opx_bz5_45, "node_opx_bz5_45"},
                                     NodeRow{node_opx_bz5_35, "node_opx_bz5_35"},
                                     NodeRow{node_opx_bz5_25, "node_opx_bz5_25"},
                                     NodeRow{node_opx_bz5_15, "node_opx_bz5_15"},
                                     NodeRow{node_opx_bz5_10, "node_opx_bz5_10"},
                                     NodeRow{node_opx_nj5_15, "node_opx_nj5_15"},
                                     NodeRow{node_opx_nj5_25, "node_opx_nj5_25"},
                                     NodeRow{node_opx_ey7, "node_opx_ey7"},
                                     NodeRow{node_opx_rtk, "node_opx_rtk"},
                                     NodeRow{node_opx_pw7_ahrs, "node_opx_pw7_ahrs"},
                                     NodeRow{node_opx_pw7_ar, "node_opx_pw7_ar"},
                                     NodeRow{node_opx_jp7_ahrs, "node_opx_jp7_ahrs"},
                                     NodeRow{node_opx_jp7_ar, "node_opx_jp7_ar"},
                                     NodeRow{node_opx_jp7_ins, "node_opx_jp7_ins"},
                                     NodeRow{node_opx_pw7_ins, "node_opx_pw7_ins"},
                                     NodeRow{node_opx_pw7_gnss_ins, "node_opx_pw7_gnss_ins"}};

// The option that matches every option of its base.
inline constexpr std::uint16_t anyOption = 9999;

// The two RTK device versions; the first version has the smaller option.
inline constexpr std::uint16_t rtkOptionV1 = 1;
// With base 4130 the two versions become 41300001 and 41300002. Both options must stay below
// anyOption, or a version could not be told from the number that stands for every option.
inline constexpr std::uint16_t rtkOption = 2;

// Ties the full number of a custom build to a standard model. The number's own base is a different
// one: 48010001 has base 4801, while its row names node_opx_kt5_15, which is 4114. Custom models
// may share a standard base, as three do with node_opx_pw5_10, so the relation leads from custom
// model to base only.
struct CustomRow
{
    std::uint32_t customModel; // a full number whose base is no node row
    NodeModel base;            // the standard model it is built on, with option 9999
};

// Ascending by custom model number.
inline constexpr std::array customRows{CustomRow{48010001, node_opx_kt5_15}, CustomRow{48020001, node_opx_kt5_15},
                                       CustomRow{48030001, node_opx_kt5_25}, CustomRow{48040001, node_opx_pw5_10},
                                       CustomRow{48050001, node_opx_pw5_10}, CustomRow{48060001, node_opx_pw5_10}};

// The one custom build with only an IMU processor: highest custom value, communication modes {1},
// no firmware upgrade, and the specific product of the page's communication-mode table.
inline constexpr std::uint32_t specialCustomModel = 48060001;

} // namespace GyxModels

namespace DisplacementModels
{

// A base number in the style of the inertial ones, but without a table row. The last assertion of
// the header therefore compares it with the inertial bases separately, and a new displacement
// model needs such a comparison too.
enum NodeModel : std::uint16_t
{
    node_digitalDemod = 4201
};

} // namespace DisplacementModels

namespace ModelNumberRules
{

// Joins a base and an option into the number printed as "BBBB-OOOO": 4130 and 2 give 41300002. The
// option has to stay below 10000; 10000 would carry into the base and yield the number of the next
// base with option 0.
constexpr std::uint32_t fullNumber(std::uint16_t base, std::uint16_t option)
{
    // The largest possible result, 65535 * 10000 + 65535 = 655415535, fits 32 bits, so no pair of
    // arguments overflows.
    return static_cast<std::uint32_t>(base) * 10000u + option;
}

// Tells whether a number has a four-digit word or base with no leading zero in front of its four
// option digits. 20100001 passes; 1210 fails, as would a base below 1000 whatever its option.
constexpr bool isEightDigits(std::uint32_t n)
{
    return n >= 10000000u && n <= 99999999u;
}

// Compares the keys of all pairs of rows and stops at the first match. The key function picks what
// has to be unique, so one template serves plain numbers, table rows and code pairs. An empty or
// one-element array counts as distinct.
template <typename Array, typename Key> constexpr bool distinct(const Array& rows, Key key)
{
    // Starting j after i skips comparing a row with itself and takes each pair once. The work
    // grows with the square of the length, which the compiler carries out: the 156 full numbers
    // take 12090 comparisons.
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = i + 1; j < rows.size(); ++j)
            if (key(rows[i]) == key(rows[j]))
                return false;
    return true;
}

// Searches the standard inertial table for a base. The parameter has 32 bits, so that the quotient
// of a full number can be passed without narrowing: 48010001 / 10000 gives 4801, which is no row,
// and the result is false.
constexpr bool isNodeRowBase(std::uint32_t base)
{
    for (const auto& row : GyxModels::nodeRows)
        if (row.model == base)
            return true;
    return false;
}

// Every full number the project uses: wireless nodes, base stations, inertial model_* and custom models.
constexpr bool allFullNumbersDistinct()
{
    // The terms are the tables in the order they are copied below: wireless nodes, base stations,
    // inertial numbers, custom models, 156 in all. The 38 is one more than the 37 inertial rows
    // because RTK contributes two numbers. A row too many would write past the end, which a
    // constant expression may not do, so the build stops.
    std::array<std::uint32_t, 101 + 11 + 38 + 6> all{};
    std::size_t n = 0;
    for (const auto& row : WirelessModels::nodeRows)
        all[n++] = row.model;
    for (const auto& row : WirelessModels::baseRows)
        all[n++] = row.model;
    for (const auto& row : GyxModels::nodeRows)
    {
        // RTK enters with a number for each device version, since the two are told apart by
        // option. The other bases enter once with option 9999, such as 41019999 for node_opx_zo3.
        if (row.model == GyxModels::node_opx_rtk)
        {
            all[n++] = fullNumber(row.model, GyxModels::rtkOptionV1);
            all[n++] = fullNumber(row.model, GyxModels::rtkOption);
        }
        else
            all[n++] = fullNumber(row.model, GyxModels::anyOption);
    }
    // Custom rows hold full numbers already and are copied without fullNumber.
    for (const auto& row : GyxModels::customRows)
        all[n++] = row.customModel;
    // A single unused slot would keep its initial zero, which distinct would accept as one more
    // number, so the count has to be tested as well.
    return n == all.size() && distinct(all, [](std::uint32_t v) { return v; });
}

// Holds wireless nodes and base stations to the eight-digit form, so that dividing by 10000 yields
// a four-digit word for each of them but darvo_legacy.
constexpr bool wirelessNumbersWellFormed()
{
    // The exemption names one model, so another short number among the nodes still fails; the base
    // stations have no exemption.
    for (const auto& row : WirelessModels::nodeRows)
        if (row.model != WirelessModels::darvo_legacy && !isEightDigits(row.model))
            return false;
    for (const auto& row : WirelessModels::baseRows)
        if (!isEightDigits(row.model))
            return false;
    return true;
}

// Checks that a legacy code can be recognised by its value alone: it equals no reserved value, and
// no code occurs in both the node and the base table. Repeats within one table are left to the two
// distinct assertions.
constexpr bool legacyCodesUsable()
{
    // The zero also catches a forgotten pair: the legacy arrays have a written length, and entries
    // missing from the initializer would be filled with code 0.
    constexpr std::uint16_t reserved[] = {0, 0xAAAA, 0xFFFF, 4660};
    for (const auto& [code, model] : WirelessModels::legacyNodeCodes)
    {
        for (auto r : reserved)
            if (code == r)
                return false;
        // Node codes run from 1201 to 1227 and base codes from 1301 to 1309. If they overlapped,
        // the same code would name both a node and a base station.
        for (const auto& [baseCode, baseModel] : WirelessModels::legacyBaseCodes)
            if (code == baseCode)
                return false;
    }
    // The comparison between the tables is symmetric and was made above, so the base codes need
    // only the reserved values.
    for (const auto& [code, model] : WirelessModels::legacyBaseCodes)
        for (auto r : reserved)
            if (code == r)
                return false;
    return true;
}

// Keeps each inertial base at four digits, so that fullNumber gives eight digits for any option up
// to 9999: the extremes are 10000000 and 99989999.
constexpr bool gyxBasesWellFormed()
{
    // The upper bound is 9998, so 9999, the number used as anyOption, is refused as a base.
    for (const auto& row : GyxModels::nodeRows)
        if (row.model < 1000 || row.model > 9998)
            return false;
    return true;
}

// Checks what code that searches customRows may count on: full eight-digit numbers, bases that no
// standard model has, a definite option, and strictly ascending order, which also rules out
// duplicates.
constexpr bool customRowsWellFormed()
{
    for (std::size_t i = 0; i < GyxModels::customRows.size(); ++i)
    {
        const auto custom = GyxModels::customRows[i].customModel;
        // A custom number under a standard base would look like a mere option of that standard
        // model. Option 9999 is refused because it matches every option of its base. For 48010001
        // the two parts are 4801 and 1, and the row passes.
        if (!isEightDigits(custom) || isNodeRowBase(custom / 10000) || custom % 10000 == GyxModels::anyOption)
            return false;
        // The first row has no predecessor, and testing i first keeps the index from wrapping
        // below zero.
        if (i > 0 && GyxModels::customRows[i - 1].customModel >= custom)
            return false;
    }
    return true;
}

using namespace GyxModels;

// These counts change with every added or removed row and must agree with the first two terms of
// the array size in allFullNumbersDistinct.
static_assert(WirelessModels::nodeRows.size() == 101 && WirelessModels::baseRows.size() == 11);
// The 37 counts rows, whereas allFullNumbersDistinct reserves 38 numbers for them because of the
// second RTK version.
static_assert(GyxModels::nodeRows.size() == 37 && GyxModels::customRows.size() == 6);
static_assert(wirelessNumbersWellFormed());
// The exemption from eight digits is acceptable only while the value stays this small: its word is
// then 0, so it cannot equal an eight-digit number.
static_assert(WirelessModels::darvo_legacy < 10000);
// The key is the code, so two codes may share a model, but a repeated code would make the result
// of a lookup depend on the search order.
static_assert(distinct(WirelessModels::legacyNodeCodes, [](const auto& p) { return p.first; }));
static_assert(distinct(WirelessModels::legacyBaseCodes, [](const auto& p) { return p.first; }));
static_assert(legacyCodesUsable());
// darvo_legacy is its own legacy code.
static_assert(WirelessModels::legacyNodeCodes[9].first == WirelessModels::darvo_legacy &&
              WirelessModels::legacyNodeCodes[9].second == WirelessModels::darvo_legacy);
static_assert(gyxBasesWellFormed());
// Equal values in an enum compile without complaint, so a base copied by mistake for a new model
// shows up here.
static_assert(distinct(GyxModels::nodeRows, [](const auto& r) { return r.model; }));
// Covers what the separate tables cannot show by themselves, such as a custom model with the
// number of a wireless node.
static_assert(allFullNumbersDistinct());
// The bootloader factory: nine consecutive bases take the GYX bootloader for granted.
static_assert(node_opx_pw7_gnss_ins == node_opx_ey7 + 8);
// inertialCategoryName: the RTK base and the seven after it.
static_assert(node_opx_pw7_gnss_ins == node_opx_rtk + 7);
// The single-processor group is rtk .. pw7_ins; generation 2 adds ey7 just below it.
static_assert(node_opx_pw7_ahrs == node_opx_rtk + 1 && node_opx_pw7_ar == node_opx_rtk + 2 &&
              node_opx_jp7_ahrs == node_opx_rtk + 3 && node_opx_jp7_ar == node_opx_rtk + 4 &&
              node_opx_jp7_ins == node_opx_rtk + 5 && node_opx_pw7_ins == node_opx_rtk + 6);
// Places ey7 directly below the RTK base, so the range can be extended downwards by one without
// taking in another model.
static_assert(node_opx_ey7 + 1 == node_opx_rtk);
// This order gives 41300001 < 41300002 < 41309999: the versions can be compared by option, and
// neither is the number that matches every option.
static_assert(rtkOptionV1 < rtkOption && rtkOption < anyOption);
// The ascending order proved here is what makes customRows.back() the highest custom model in the
// next assertion.
static_assert(customRowsWellFormed());
// The device probe accepts the highest custom value at once; it is a PW5-10 build.
static_assert(specialCustomModel == customRows.back().customModel && customRows.back().base == node_opx_pw5_10);
// Device kinds read the base as 16 bits; displacement and RTK differ from every other row.
static_assert(std::uint16_t{DisplacementModels::node_digitalDemod} != std::uint16_t{node_opx_rtk} &&
              !isNodeRowBase(DisplacementModels::node_digitalDemod));

} // namespace ModelNumberRules

} // namespace vexa
