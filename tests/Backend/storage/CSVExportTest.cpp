/*
 * Pins the CSV export's column tables: each layout's info column ids are turned into titles
 * through the shared title table, the data column's title is added last, and the result is
 * compared with the full list.
 */
#include "Backend/storage/CSVExport.h"

#include <gtest/gtest.h>

using Quennix::CSVExport;

TEST(CSVExport, ColumnLayouts)
{
    const auto titles = [](std::uint32_t layout)
    {
        std::vector<std::string> names;
        const auto& definition = CSVExport::columnDefinitions.at(layout);
        for (const auto id : definition.infoColumns)
            names.push_back(CSVExport::infoColumnNames.at(id));
        names.push_back(definition.dataColumnTitle);
        return names;
    };
    EXPECT_EQ(titles(0), (std::vector<std::string>{"Channel", "Type", "SampleRate", "Equation", "Coefficients", "Unit",
                                                   "UnitSymbol", "WhereApplied", "WhenApplied", "Time"}));
    for (std::uint32_t layout : {1u, 2u, 3u})
        EXPECT_EQ(titles(layout), (std::vector<std::string>{"Channel", "Type", "SampleRate", "FrequencyRange",
                                                            "StepSize", "StartTime", "EndTime", "Frequency Bin"}));
    EXPECT_EQ(CSVExport::columnDefinitions.size(), 4u);
    EXPECT_EQ(CSVExport::infoColumnNames.size(), 14u);
    // Index 0 is an empty title that still counts among the 14 entries.
    EXPECT_EQ(CSVExport::infoColumnNames.at(0), "");
}
