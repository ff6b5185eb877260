// QN.CommunicationMode, QN.HardwareId and QN.InertialCommunicationMode: what the
// inertial firmware page needs to tell which processor of a model each image of
// a firmware package is for, and what to call that processor. The per-model
// texts are not typed here: they come from the same processor rules the
// upgrade itself follows (commModeFromHardwareId, inertialCategoryName).
#include "Backend/constants/ConstantsSections.h"

#include "Backend/Utils.h"
#include "vexa/core/ModelNumbers.h"
#include "vexa/firmware/InertialProcessors.h"
#include "vexa/inertial/GyxModel.h"

#include <cstdint>
#include <span>
#include <string>

namespace Quennix
{
namespace
{

using Mode = ::CommunicationMode;
using vexa::GyxModel;

// Mode 1 has four names; the document keeps the first.
constexpr EnumerationRow communicationModes[] = {
    {Mode::NOT_FOUND, "NOT_FOUND"},
    {Mode::BRONDA_10_NAV, "BRONDA_10_NAV"},
    {Mode::STANDARD, "STANDARD"},
    {Mode::BRONDA_NAV, "BRONDA_NAV"},
    {Mode::BRONDA_10_IMU, "BRONDA_10_IMU"},
    {Mode::COMMS, "COMMS"},
    {Mode::IMU, "IMU"},
    {Mode::GNSS, "GNSS"},
    {Mode::ELBRAN_NAV, "ELBRAN_NAV"},
    {Mode::GNSS1, "GNSS1"},
    {Mode::GNSS2, "GNSS2"},
};

constexpr EnumerationRow hardwareIds[] = {
    {CM_BRONDA_IMU_KT5_BZ5, "CM_BRONDA_IMU_KT5_BZ5"},
    {CM_BRONDA_IMU_PW5, "CM_BRONDA_IMU_PW5"},
    {CM_BRONDA_IMU_NJ5, "CM_BRONDA_IMU_NJ5"},
    {CM_BRONDA_NAV_10_15_25, "CM_BRONDA_NAV_10_15_25"},
    {CM_BRONDA_NAV_35_45, "CM_BRONDA_NAV_35_45"},
    {CM_BRONDA_NAV_NJ5, "CM_BRONDA_NAV_NJ5"},
    {CM_ELBRAN_COMMS, "CM_ELBRAN_COMMS"},
    {CM_ELBRAN_IMU, "CM_ELBRAN_IMU"},
    {CM_ELBRAN_GNSS, "CM_ELBRAN_GNSS"},
    {CM_ELBRAN_NAV, "CM_ELBRAN_NAV"},
    {CM_ELBRAN_GNSS1, "CM_ELBRAN_GNSS1"},
    {CM_ELBRAN_GNSS2, "CM_ELBRAN_GNSS2"},
    {CM_ELBRAN_RTK, "CM_ELBRAN_RTK"},
    {CM_ELBRAN_PW7_JP7, "CM_ELBRAN_PW7_JP7"},
};

// Models that share one object: the processors (plain modes and hardware ids)
// their firmware packages may address, named as on `textModel`.
struct ModelGroup
{
    const GyxModel* textModel;
    std::span<const std::int32_t> modes;
    std::span<const HardwareId> hardwareIds;
    // The RTK device answers in mode 1 whatever its package's id.
    bool hardwareIdsInModeOne;
};

constexpr std::int32_t tenModes[] = {Mode::BRONDA_10_NAV, Mode::STANDARD};
constexpr std::int32_t navModes[] = {Mode::STANDARD, Mode::IMU};
constexpr std::int32_t standardMode[] = {Mode::STANDARD};
constexpr std::int32_t elbranModes[] = {Mode::COMMS, Mode::IMU, Mode::GNSS, Mode::ELBRAN_NAV, Mode::GNSS1, Mode::GNSS2};

constexpr HardwareId imuIds[] = {CM_BRONDA_IMU_KT5_BZ5, CM_BRONDA_IMU_PW5, CM_BRONDA_IMU_NJ5};
constexpr HardwareId tenIds[] = {CM_BRONDA_NAV_10_15_25, CM_BRONDA_NAV_NJ5, CM_BRONDA_IMU_KT5_BZ5, CM_BRONDA_IMU_PW5,
                                 CM_BRONDA_IMU_NJ5};
constexpr HardwareId navIds[] = {CM_BRONDA_NAV_10_15_25, CM_BRONDA_NAV_35_45, CM_BRONDA_NAV_NJ5,
                                 CM_BRONDA_IMU_KT5_BZ5,  CM_BRONDA_IMU_PW5,   CM_BRONDA_IMU_NJ5};
constexpr HardwareId elbranIds[] = {CM_ELBRAN_COMMS, CM_ELBRAN_IMU,   CM_ELBRAN_GNSS,
                                    CM_ELBRAN_NAV,   CM_ELBRAN_GNSS1, CM_ELBRAN_GNSS2};
constexpr HardwareId singleProcessorIds[] = {CM_ELBRAN_PW7_JP7};
constexpr HardwareId rtkIds[] = {CM_ELBRAN_RTK};

boost::json::object processorTexts(const ModelGroup& group)
{
    const GyxModel& model = *group.textModel;
    EnumerationList list;
    for (const auto mode : group.modes)
    {
        list.emplace_back(mode, inertialCategoryName(mode, model));
    }
    for (const auto id : group.hardwareIds)
    {
        const auto mode = group.hardwareIdsInModeOne ? Mode::STANDARD : commModeFromHardwareId(id, model);
        list.emplace_back(id, inertialCategoryName(mode, model));
    }
    return twoWayObject(list);
}

void writeGroup(ConstantsDocument& document, const ModelGroup& group, std::span<const std::string> keys)
{
    const auto texts = processorTexts(group);
    for (const auto& key : keys)
    {
        // A copy each, so the page can change one model's object alone.
        document.set({"QN", "InertialCommunicationMode", key}, texts);
    }
}

std::vector<std::string> keysOf(std::initializer_list<const GyxModel*> models)
{
    std::vector<std::string> keys;
    for (const auto* model : models)
    {
        keys.push_back(model->str());
    }
    return keys;
}

} // namespace

void writeInertialCommunicationModes(ConstantsDocument& document)
{
    document.set({"QN", "CommunicationMode"}, twoWayObject(namesOf(communicationModes)));
    document.set({"QN", "HardwareId"}, twoWayObject(namesOf(hardwareIds)));
    document.set({"QN", "InertialCommunicationMode"}, boost::json::object());

    // The one build with only its IMU processor, in mode 1.
    writeGroup(document, {&GyxModel::model_opx_pw5_10, standardMode, imuIds, false},
               std::vector{vexa::formatModelNumber(vexa::GyxModels::specialCustomModel)});
    writeGroup(document, {&GyxModel::model_opx_pw5_10, tenModes, tenIds, false},
               keysOf({&GyxModel::model_opx_pw5_10, &GyxModel::model_opx_bz5_10, &GyxModel::model_opx_kt5_10}));
    writeGroup(document, {&GyxModel::model_opx_kt5_45, navModes, navIds, false},
               keysOf({&GyxModel::model_opx_pw5_15, &GyxModel::model_opx_pw5_25, &GyxModel::model_opx_pw5_45,
                       &GyxModel::model_opx_nj5_15, &GyxModel::model_opx_nj5_25, &GyxModel::model_opx_bz5_15,
                       &GyxModel::model_opx_bz5_25, &GyxModel::model_opx_bz5_35, &GyxModel::model_opx_bz5_45,
                       &GyxModel::model_opx_kt5_15, &GyxModel::model_opx_kt5_25, &GyxModel::model_opx_kt5_35,
                       &GyxModel::model_opx_kt5_45}));
    writeGroup(document, {&GyxModel::model_opx_ey7, elbranModes, elbranIds, false}, keysOf({&GyxModel::model_opx_ey7}));
    writeGroup(document, {&GyxModel::model_opx_pw7_ahrs, standardMode, singleProcessorIds, false},
               keysOf({&GyxModel::model_opx_pw7_ahrs, &GyxModel::model_opx_pw7_ar, &GyxModel::model_opx_jp7_ahrs,
                       &GyxModel::model_opx_jp7_ar, &GyxModel::model_opx_jp7_ins, &GyxModel::model_opx_pw7_ins,
                       &GyxModel::model_opx_pw7_gnss_ins}));
    writeGroup(document, {&GyxModel::model_opx_rtk, standardMode, rtkIds, true}, keysOf({&GyxModel::model_opx_rtk}));
}

} // namespace Quennix
