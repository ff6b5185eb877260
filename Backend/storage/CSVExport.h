// CSV export of stored streams: the column layouts of the export files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Quennix
{

class CSVExport
{
public:
    // One layout: the information columns in order, then the data column's title.
    struct ColumnDefinition
    {
        std::vector<std::uint32_t> infoColumns;
        std::string dataColumnTitle;
    };

    // Information-column id to its title.
    static const std::map<std::uint32_t, std::string> infoColumnNames;
    // Layout number to its columns: 0 time series, 1 to 3 spectra.
    static const std::map<std::uint32_t, ColumnDefinition> columnDefinitions;
};

} // namespace Quennix
