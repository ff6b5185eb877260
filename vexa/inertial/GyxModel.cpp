/*
 * Reads a model number text into a base number and an option id, compares models and finds the
 * base model behind a custom one. An object keeps its trimmed text and the two numbers parsed from
 * it; value() joins them into the one number that comparison and table lookup use. The constants
 * are constructed first, the row table points at them, and the built-in custom table is then made
 * by searching those rows. Run-time lookups read a snapshot of a second table, which can be
 * swapped under a lock.
 */
#include "vexa/inertial/GyxModel.h"

#include <array>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace vexa
{

namespace
{

using namespace GyxModels;

constexpr const char* whiteSpace = " \t\f\v\n\r";

// White space inside the text stays.
std::string trimmed(const std::string& text)
{
    // The npos case has to be caught, since substr would throw std::out_of_range for a start
    // beyond the end.
    const std::size_t first = text.find_first_not_of(whiteSpace);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(whiteSpace) - first + 1);
}

// std::stoi stops at the first character that is no digit, so "12ab" gives 12. It throws both when
// there is no number and when the number does not fit an int; either way the result is 0.
int32_t toInteger(const std::string& text)
{
    try
    {
        return std::stoi(text);
    }
    catch (const std::exception&)
    {
        return 0;
    }
}

// The run-time custom-model table; replaced as a whole, read through a snapshot.
std::mutex customMutex;
// Starts as an empty map and not as null, so a snapshot can be dereferenced without a test. The
// map is const, so readers can share it with no lock held.
std::shared_ptr<const GyxModel::CustomModelMap> customTable = std::make_shared<const GyxModel::CustomModelMap>();

// The lock covers no more than the copy of the pointer. That copy keeps its map alive even if a
// new table is installed while the caller is still searching.
std::shared_ptr<const GyxModel::CustomModelMap> customSnapshot()
{
    std::lock_guard<std::mutex> lock(customMutex);
    return customTable;
}

} // namespace

// 12340056 splits into 1234 and 56 and gives "1234-0056".
std::string formatModelNumber(uint32_t modelValue)
{
    // The longest result is that of 4294967295, "429496-7295": 11 characters and the closing zero,
    // so it fits.
    char text[24];
    std::snprintf(text, sizeof text, "%04u-%04u", modelValue / 10000, modelValue % 10000);
    return text;
}

// Members are initialised in the order the class declares them, so m_text must stay declared
// before the two numbers that are parsed from it.
GyxModel::GyxModel(const std::string& modelNumberText)
    : m_text(trimmed(modelNumberText)), m_baseNumber(parseBaseNumber(m_text)), m_optionId(parseOptionId(m_text))
{
}

// Goes through the text form, so a constant gets its text and both numbers in the same way as a
// model built from a text.
GyxModel::GyxModel(NodeModel base, uint16_t option)
    : GyxModel(formatModelNumber(ModelNumberRules::fullNumber(base, option)))
{
}

GyxModel GyxModel::fromValue(uint32_t modelValue)
{
    return GyxModel(formatModelNumber(modelValue));
}

// The second trim matters for callers who pass a raw text; on m_text it changes nothing. A text
// shorter than four characters is used as far as it goes.
int32_t GyxModel::parseBaseNumber(const std::string& text)
{
    return toInteger(trimmed(text).substr(0, 4));
}

// "1234-0056" is read from index 5, "0056", and gives 56. The size test also keeps substr from
// throwing on a text of fewer than five characters; "1234-" has exactly five and gives 0.
int32_t GyxModel::parseOptionId(const std::string& text)
{
    const std::string trimmedText = trimmed(text);
    return trimmedText.size() > 5 ? toInteger(trimmedText.substr(5)) : 0;
}

// 1234 and 56 give 12340056, the reverse of the split in formatModelNumber().
uint32_t GyxModel::value() const
{
    return static_cast<uint32_t>(m_baseNumber) * 10000u + static_cast<uint32_t>(m_optionId);
}

// 12349999 matches 12340056 from either side, while 12340001 and 12340056 do not match. The
// wildcard works for options alone; different bases are turned down before it is looked at.
bool GyxModel::matches(const GyxModel& other) const
{
    const uint32_t mine = value();
    const uint32_t theirs = other.value();
    if (mine == theirs)
        return true;
    if (mine / 10000 != theirs / 10000)
        return false;
    return mine % 10000 == anyOption || theirs % 10000 == anyOption;
}

// Takes a single step: the model found is not looked up again, so a table entry has to point
// straight at the standard model.
GyxModel GyxModel::baseModel() const
{
    return findCustomBaseModel(value()).value_or(*this);
}

uint16_t GyxModel::deviceType() const
{
    const auto base = static_cast<uint16_t>(m_baseNumber);
    // This test and the RTK one come before the loop because a hit in nodeRows means inertial. The
    // RTK base has a row there too and would otherwise be reported as an inertial device.
    if (base == DisplacementModels::node_digitalDemod)
        return displacementDevice;
    if (base == node_opx_rtk)
        return rtkDevice;
    for (const auto& row : nodeRows)
        if (row.model == base)
            return inertialDevice;
    return unknownDevice;
}

// With anyOption as its option, such a constant matches() every build of its base, but operator==
// holds only for the wildcard itself.
const GyxModel GyxModel::model_opx_zo3{node_opx_zo3, anyOption};
const GyxModel GyxModel::model_opx_pw5_10{node_opx_pw5_10, anyOption};
const GyxModel GyxModel::model_opx_pw5_15{node_opx_pw5_15, anyOption};
const GyxModel GyxModel::model_opx_pw5_25{node_opx_pw5_25, anyOption};
const GyxModel GyxModel::model_opx_pw5_45{node_opx_pw5_45, anyOption};
const GyxModel GyxModel::model_opx_kt3_15{node_opx_kt3_15, anyOption};
const GyxModel GyxModel::model_opx_kt3_25{node_opx_kt3_25, anyOption};
const GyxModel GyxModel::model_opx_kt3_35{node_opx_kt3_35, anyOption};
const GyxModel GyxModel::model_opx_kt3_45{node_opx_kt3_45, anyOption};
const GyxModel GyxModel::model_opx_kt4_15{node_opx_kt4_15, anyOption};
const GyxModel GyxModel::model_opx_kt4_25{node_opx_kt4_25, anyOption};
const GyxModel GyxModel::model_opx_kt4_45{node_opx_kt4_45, anyOption};
const GyxModel GyxModel::model_opx_kt5_10{node_opx_kt5_10, anyOption};
const GyxModel GyxModel::model_opx_kt5_15{node_opx_kt5_15, anyOption};
const GyxModel GyxModel::model_opx_kt5_25{node_opx_kt5_25, anyOption};
const GyxModel GyxModel::model_opx_kt5_35{node_opx_kt5_35, anyOption};
const GyxModel GyxModel::model_opx_kt5_45{node_opx_kt5_45, anyOption};
const GyxModel GyxModel::model_opx_ub1_45_lt{node_opx_ub1_45_lt, anyOption};
const GyxModel GyxModel::model_opx_ub1_45_st{node_opx_ub1_45_st, anyOption};
const GyxModel GyxModel::model_opx_ey4_45{node_opx_ey4_45, anyOption};
const GyxModel GyxModel::model_wk5_ar{node_wk5_ar, anyOption};
const GyxModel GyxModel::model_opx_bz5_45{node_opx_bz5_45, anyOption};
const GyxModel GyxModel::model_opx_bz5_35{node_opx_bz5_35, anyOption};
const GyxModel GyxModel::model_opx_bz5_25{node_opx_bz5_25, anyOption};
const GyxModel GyxModel::model_opx_bz5_15{node_opx_bz5_15, anyOption};
const GyxModel GyxModel::model_opx_bz5_10{node_opx_bz5_10, anyOption};
const GyxModel GyxModel::model_opx_nj5_15{node_opx_nj5_15, anyOption};
const GyxModel GyxModel::model_opx_nj5_25{node_opx_nj5_25, anyOption};
const GyxModel GyxModel::model_opx_ey7{node_opx_ey7, anyOption};
// The two RTK constants share a base number and differ in the option, so a search by base number
// alone cannot tell them apart.
const GyxModel GyxModel::model_opx_rtk_v1{node_opx_rtk, rtkOptionV1};
const GyxModel GyxModel::model_opx_rtk{node_opx_rtk, rtkOption};
const GyxModel GyxModel::model_opx_pw7_ahrs{node_opx_pw7_ahrs, anyOption};
const GyxModel GyxModel::model_opx_pw7_ar{node_opx_pw7_ar, anyOption};
const GyxModel GyxModel::model_opx_jp7_ahrs{node_opx_jp7_ahrs, anyOption};
const GyxModel GyxModel::model_opx_jp7_ar{node_opx_jp7_ar, anyOption};
const GyxModel GyxModel::model_opx_jp7_ins{node_opx_jp7_ins, anyOption};
const GyxModel GyxModel::model_opx_pw7_ins{node_opx_pw7_ins, anyOption};
const GyxModel GyxModel::model_opx_pw7_gnss_ins{node_opx_pw7_gnss_ins, anyOption};

namespace
{

// Holds only names and addresses, which are known at compile time; the models behind them are
// constructed at program start. A new constant needs a row here as well, or constantOfBase() will
// not find it.
constexpr std::array modelRowTable{
    GyxModel::ModelRow{"model_opx_zo3", &GyxModel::model_opx_zo3},
    GyxModel::ModelRow{"model_opx_pw5_10", &GyxModel::model_opx_pw5_10},
    GyxModel::ModelRow{"model_opx_pw5_15", &GyxModel::model_opx_pw5_15},
    GyxModel::ModelRow{"model_opx_pw5_25", &GyxModel::model_opx_pw5_25},
    GyxModel::ModelRow{"model_opx_pw5_45", &GyxModel::model_opx_pw5_45},
    GyxModel::ModelRow{"model_opx_kt3_15", &GyxModel::model_opx_kt3_15},
    GyxModel::ModelRow{"model_opx_kt3_25", &GyxModel::model_opx_kt3_25},
    GyxModel::ModelRow{"model_opx_kt3_35", &GyxModel::model_opx_kt3_35},
    GyxModel::ModelRow{"model_opx_kt3_45", &GyxModel::model_opx_kt3_45},
    GyxModel::ModelRow{"model_opx_kt4_15", &GyxModel::model_opx_kt4_15},
    GyxModel::ModelRow{"model_opx_kt4_25", &GyxModel::model_opx_kt4_25},
    GyxModel::ModelRow{"model_opx_kt4_45", &GyxModel::model_opx_kt4_45},
    GyxModel::ModelRow{"model_opx_kt5_10", &GyxModel::model_opx_kt5_10},
    GyxModel::ModelRow{"model_opx_kt5_15", &GyxModel::model_opx_kt5_15},
    GyxModel::ModelRow{"model_opx_kt5_25", &GyxModel::model_opx_kt5_25},
    GyxModel::ModelRow{"model_opx_kt5_35", &GyxModel::model_opx_kt5_35},
    GyxModel::ModelRow{"model_opx_kt5_45", &GyxModel::model_opx_kt5_45},
    GyxModel::ModelRow{"model_opx_ub1_45_lt", &GyxModel::model_opx_ub1_45_lt},
    GyxModel::ModelRow{"model_opx_ub1_45_st", &GyxModel::model_opx_ub1_45_st},
    GyxModel::ModelRow{"model_opx_ey4_45", &GyxModel::model_opx_ey4_45},
    GyxModel::ModelRow{"model_wk5_ar", &GyxModel::model_wk5_ar},
    GyxModel::ModelRow{"model_opx_bz5_45", &GyxModel::model_opx_bz5_45},
    GyxModel::ModelRow{"model_opx_bz5_35", &GyxModel::model_opx_bz5_35},
    GyxModel::ModelRow{"model_opx_bz5_25", &GyxModel::model_opx_bz5_25},
    GyxModel::ModelRow{"model_opx_bz5_15", &GyxModel::model_opx_bz5_15},
    GyxModel::ModelRow{"model_opx_bz5_10", &GyxModel::model_opx_bz5_10},
    GyxModel::ModelRow{"model_opx_nj5_15", &GyxModel::model_opx_nj5_15},
    GyxModel::ModelRow{"model_opx_nj5_25", &GyxModel::model_opx_nj5_25},
    GyxModel::ModelRow{"model_opx_ey7", &GyxModel::model_opx_ey7},
    GyxModel::ModelRow{"model_opx_rtk_v1", &GyxModel::model_opx_rtk_v1},
    GyxModel::ModelRow{"model_opx_rtk", &GyxModel::model_opx_rtk},
    GyxModel::ModelRow{"model_opx_pw7_ahrs", &GyxModel::model_opx_pw7_ahrs},
    GyxModel::ModelRow{"model_opx_pw7_ar", &GyxModel::model_opx_pw7_ar},
    GyxModel::ModelRow{"model_opx_jp7_ahrs", &GyxModel::model_opx_jp7_ahrs},
    GyxModel::ModelRow{"model_opx_jp7_ar", &GyxModel::model_opx_jp7_ar},
    GyxModel::ModelRow{"model_opx_jp7_ins", &GyxModel::model_opx_jp7_ins},
    GyxModel::ModelRow{"model_opx_pw7_ins", &GyxModel::model_opx_pw7_ins},
    GyxModel::ModelRow{"model_opx_pw7_gnss_ins", &GyxModel::model_opx_pw7_gnss_ins},
};
// Every node row once, the RTK row twice.
static_assert(modelRowTable.size() == nodeRows.size() + 1);

// emplace keeps the first entry if a custom model value occurs twice.
GyxModel::CustomModelMap builtInCustomModels()
{
    GyxModel::CustomModelMap table;
    for (const CustomRow& row : customRows)
        table.emplace(row.customModel, GyxModel::constantOfBase(row.base));
    return table;
}

} // namespace

// The rows have static storage, so the span stays valid for as long as the program runs.
std::span<const GyxModel::ModelRow> GyxModel::modelRows()
{
    return modelRowTable;
}

const GyxModel* GyxModel::constantOfBase(int32_t baseNumber)
{
    // The first hit wins, so for the RTK base this returns model_opx_rtk_v1, whose row stands
    // before that of model_opx_rtk.
    for (const ModelRow& row : modelRowTable)
        if (row.model->baseNumber() == baseNumber)
            return row.model;
    return nullptr;
}

// Must stay below the model constants. Objects in one source file are constructed from top to
// bottom, and this one compares the base numbers of the constants while it is built.
const GyxModel::CustomModelMap GyxModel::defaultCustomBaseModels = builtInCustomModels();

// Changing the returned map does not touch the table in use; pass it to installCustomBaseModels()
// for that.
GyxModel::CustomModelMap GyxModel::customBaseModels()
{
    return *customSnapshot();
}

// The new map is made before the lock is taken, which keeps the locked part to a pointer swap. The
// map does not own the models it points to, so they must outlive it and its snapshots.
void GyxModel::installCustomBaseModels(CustomModelMap table)
{
    auto replacement = std::make_shared<const CustomModelMap>(std::move(table));
    std::lock_guard<std::mutex> lock(customMutex);
    customTable = std::move(replacement);
}

// An entry with a null model counts as not found. The result is a copy, so it stays valid after
// the table has been replaced.
std::optional<GyxModel> GyxModel::findCustomBaseModel(uint32_t modelValue)
{
    const auto table = customSnapshot();
    const auto found = table->find(modelValue);
    if (found == table->end() || found->second == nullptr)
        return std::nullopt;
    return *found->second;
}

GyxModel GyxModel::customBaseModel(uint32_t modelValue)
{
    // The named snapshot keeps the map alive until the model has been copied out of it.
    const auto table = customSnapshot();
    return *table->at(modelValue);
}

} // namespace vexa
