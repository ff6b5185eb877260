// The model of an inertial device: the model-number text it reports ("BBBB-OOOO"), read as a base
// number (the product model) and an option id (the build). Option 9999 stands for every option of its
// base. The 38 model constants and the custom builds and their base models take their numbers from
// vexa/core/ModelNumbers.h; decisions by model name the constants, never digits.
//
// Custom models: defaultCustomBaseModels is the built-in table (custom model value -> base model
// constant); customBaseModels is the run-time copy that baseModel() consults, empty until the program
// installs a table (installCustomBaseModels swaps in a whole new map under a lock, so a lookup on
// another thread sees either the old map or the new one).
#pragma once

#include "vexa/core/ModelNumbers.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace vexa
{

// The model value as text: base and option, each at least four digits, joined by "-" ("0000-0000" for 0).
std::string formatModelNumber(uint32_t modelValue);

class GyxModel
{
public:
    // Custom model value -> its base model (one of the constants below).
    using CustomModelMap = std::map<uint32_t, const GyxModel*>;

    // Device kinds of deviceType().
    enum DeviceType : uint16_t
    {
        inertialDevice = 1,
        displacementDevice = 2,
        rtkDevice = 3,
        unknownDevice = 0xFFFF
    };

    // The text trimmed of white space at both ends; parts that are not numbers read as 0.
    explicit GyxModel(const std::string& modelNumberText);
    // The model of a value; its text is formatModelNumber(value).
    static GyxModel fromValue(uint32_t modelValue);
    virtual ~GyxModel() = default;

    GyxModel(const GyxModel&) = default;
    GyxModel& operator=(const GyxModel&) = default;

    // The first four characters of the trimmed text as a decimal integer (leading blanks and a sign
    // accepted, conversion stops at the first non-digit); 0 when there is none.
    static int32_t parseBaseNumber(const std::string& text);
    // The trimmed text from the sixth character on, read the same way; 0 when there is none. The fifth
    // character, the separator, is not checked.
    static int32_t parseOptionId(const std::string& text);

    std::string str() const { return m_text; }
    std::string modelNumberString() const { return m_text; }
    int32_t baseNumber() const { return m_baseNumber; }
    int32_t optionId() const { return m_optionId; }
    // Base number x 10000 + option id.
    uint32_t value() const;

    // Equal values, or equal base numbers with either option 9999.
    bool matches(const GyxModel& other) const;
    // Exact: the two RTK versions differ, a wildcard equals only itself.
    bool operator==(const GyxModel& other) const { return value() == other.value(); }

    // The standard model a custom build is based on (from customBaseModels), or this model itself.
    virtual GyxModel baseModel() const;
    // By this model's own base number as 16 bits; resolve a custom model with baseModel() first.
    uint16_t deviceType() const;

    // One constant per known model, in the order of the page's model table.
    static const GyxModel model_opx_zo3;
    static const GyxModel model_opx_pw5_10;
    static const GyxModel model_opx_pw5_15;
    static const GyxModel model_opx_pw5_25;
    static const GyxModel model_opx_pw5_45;
    static const GyxModel model_opx_kt3_15;
    static const GyxModel model_opx_kt3_25;
    static const GyxModel model_opx_kt3_35;
    static const GyxModel model_opx_kt3_45;
    static const GyxModel model_opx_kt4_15;
    static const GyxModel model_opx_kt4_25;
    static const GyxModel model_opx_kt4_45;
    static const GyxModel model_opx_kt5_10;
    static const GyxModel model_opx_kt5_15;
    static const GyxModel model_opx_kt5_25;
    static const GyxModel model_opx_kt5_35;
    static const GyxModel model_opx_kt5_45;
    static const GyxModel model_opx_ub1_45_lt;
    static const GyxModel model_opx_ub1_45_st;
    static const GyxModel model_opx_ey4_45;
    static const GyxModel model_wk5_ar;
    static const GyxModel model_opx_bz5_45;
    static const GyxModel model_opx_bz5_35;
    static const GyxModel model_opx_bz5_25;
    static const GyxModel model_opx_bz5_15;
    static const GyxModel model_opx_bz5_10;
    static const GyxModel model_opx_nj5_15;
    static const GyxModel model_opx_nj5_25;
    static const GyxModel model_opx_ey7;
    static const GyxModel model_opx_rtk_v1;
    static const GyxModel model_opx_rtk;
    static const GyxModel model_opx_pw7_ahrs;
    static const GyxModel model_opx_pw7_ar;
    static const GyxModel model_opx_jp7_ahrs;
    static const GyxModel model_opx_jp7_ar;
    static const GyxModel model_opx_jp7_ins;
    static const GyxModel model_opx_pw7_ins;
    static const GyxModel model_opx_pw7_gnss_ins;

    struct ModelRow
    {
        const char* name;
        const GyxModel* model;
    };
    // The 38 constants with their names, in the order above.
    static std::span<const ModelRow> modelRows();
    // The constant of a base number (either RTK constant for the RTK base), or null.
    static const GyxModel* constantOfBase(int32_t baseNumber);

    // The six built-in custom builds, ascending by custom model value; never changed.
    static const CustomModelMap defaultCustomBaseModels;

    // A copy of the run-time table.
    static CustomModelMap customBaseModels();
    // Replaces the run-time table as a whole.
    static void installCustomBaseModels(CustomModelMap table);
    // The base model of a custom model value, or none when the table does not hold the value.
    static std::optional<GyxModel> findCustomBaseModel(uint32_t modelValue);
    // The same; a value the table does not hold throws std::out_of_range.
    static GyxModel customBaseModel(uint32_t modelValue);

private:
    GyxModel(GyxModels::NodeModel base, uint16_t option);

    std::string m_text;
    int32_t m_baseNumber = 0;
    int32_t m_optionId = 0;
};

} // namespace vexa
