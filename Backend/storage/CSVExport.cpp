#include "Backend/storage/CSVExport.h"

namespace Quennix
{

const std::map<std::uint32_t, std::string> CSVExport::infoColumnNames{
    {0, ""},
    {1, "Channel"},
    {2, "Type"},
    {3, "SampleRate"},
    {4, "Equation"},
    {5, "Coefficients"},
    {6, "Unit"},
    {7, "UnitSymbol"},
    {8, "WhereApplied"},
    {9, "WhenApplied"},
    {10, "StartTime"},
    {11, "EndTime"},
    {12, "FrequencyRange"},
    {13, "StepSize"},
};

const std::map<std::uint32_t, CSVExport::ColumnDefinition> CSVExport::columnDefinitions{
    {0, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, "Time"}},
    {1, {{1, 2, 3, 12, 13, 10, 11}, "Frequency Bin"}},
    {2, {{1, 2, 3, 12, 13, 10, 11}, "Frequency Bin"}},
    {3, {{1, 2, 3, 12, 13, 10, 11}, "Frequency Bin"}},
};

} // namespace Quennix
