// Reading stored data back the way a user does: a CSV export through the export route, and the columns of
// the written file for data whose values count up by one sample after sample.
#pragma once

#include "Backend/storage/CSVExport.h"
#include "Backend/support/RouteTesting.h"
#include "support/Eventually.h"

#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace Quennix::testing
{

// Exports the time series of the (sensor, channel) pairs to `file` and waits for the job to end: its final
// status (0 success), or -1 when it did not end in time.
inline std::int64_t exportCsv(const std::string& file, const std::vector<std::pair<std::string, std::string>>& channels)
{
    Xdr request;
    request.writeString(file);
    request.writeString("Unix");
    request.writeRaw64(std::uint64_t{0});
    request.writeRaw64(~std::uint64_t{0});
    request.writeUint(0);
    request.writeUint(static_cast<std::uint32_t>(channels.size()));
    for (const auto& [sensor, channel] : channels)
    {
        request.writeString(sensor);
        request.writeString(channel);
        request.writeString("timeseries");
    }
    call("POST", "devices/local/exportCSV", request);
    std::uint32_t status = 0;
    const bool ended = testsupport::eventually(
        [&]
        {
            status = call("GET", "devices/local/exportCSV").readUint();
            return status <= CSVExport::failed;
        },
        std::chrono::seconds(120));
    return ended ? std::int64_t{status} : -1;
}

// A value column of an exported file whose values should count up by one from row to row.
struct CountingColumn
{
    std::string title;
    std::uint64_t values = 0;
    std::uint64_t gaps = 0; // values that are not the previous one plus one
    double first = 0;
    double last = 0;
};

struct CountingCsv
{
    std::string titles; // the row of column titles
    std::uint64_t rows = 0;
    std::uint64_t backwards = 0; // rows whose time is not after the previous row's
    std::vector<CountingColumn> columns;
};

// The data section of an exported file (from the row after "DATA_START"); empty cells are skipped.
inline CountingCsv readCountingCsv(const std::string& text)
{
    CountingCsv csv;
    std::istringstream lines(text);
    std::string row;
    while (std::getline(lines, row) && row != "DATA_START")
        ;
    if (!std::getline(lines, csv.titles))
        return csv;
    std::istringstream titles(csv.titles);
    std::string cell;
    std::getline(titles, cell, ','); // the time column
    while (std::getline(titles, cell, ','))
        csv.columns.push_back(CountingColumn{cell});

    std::uint64_t previousTime = 0;
    while (std::getline(lines, row))
    {
        std::istringstream cells(row);
        std::getline(cells, cell, ',');
        const std::uint64_t time = std::stoull(cell);
        csv.backwards += csv.rows > 0 && time <= previousTime;
        previousTime = time;
        ++csv.rows;
        for (CountingColumn& column : csv.columns)
        {
            if (!std::getline(cells, cell, ','))
                break;
            if (cell.empty())
                continue;
            const double value = std::stod(cell);
            if (column.values == 0)
                column.first = value;
            else
                column.gaps += value != column.last + 1;
            column.last = value;
            ++column.values;
        }
    }
    return csv;
}

} // namespace Quennix::testing
