// Installs a custom-model table for one test and puts the previous one back, so that tests sharing a
// process never see each other's table.
#pragma once

#include "vexa/inertial/GyxModel.h"

namespace testsupport
{

class ScopedCustomModels
{
public:
    explicit ScopedCustomModels(vexa::GyxModel::CustomModelMap table)
        : m_saved(vexa::GyxModel::customBaseModels())
    {
        vexa::GyxModel::installCustomBaseModels(std::move(table));
    }
    ~ScopedCustomModels() { vexa::GyxModel::installCustomBaseModels(m_saved); }
    ScopedCustomModels(const ScopedCustomModels&) = delete;
    ScopedCustomModels& operator=(const ScopedCustomModels&) = delete;

private:
    vexa::GyxModel::CustomModelMap m_saved;
};

} // namespace testsupport
