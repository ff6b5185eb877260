// A histogram as devices report it: where the bins start, how wide each is, and the bins with their
// counts. Plain values.
#pragma once

#include "vexa/core/Value.h"

#include <utility>
#include <vector>

namespace vexa
{

class Bin
{
public:
    Bin(Value start, Value end, Value count)
        : m_start(std::move(start)), m_end(std::move(end)), m_count(std::move(count))
    {
    }

    Value start() const { return m_start; }
    Value end() const { return m_end; }
    Value count() const { return m_count; }

private:
    Value m_start;
    Value m_end;
    Value m_count;
};

class Histogram
{
public:
    // No bins yet.
    Histogram(Value binsStart, Value binSize) : m_binsStart(std::move(binsStart)), m_binSize(std::move(binSize)) {}

    Value binsStart() const { return m_binsStart; }
    Value binSize() const { return m_binSize; }
    std::vector<Bin> bins() const { return m_bins; }

    void addBin(const Bin& bin) { m_bins.push_back(bin); }

private:
    Value m_binsStart;
    Value m_binSize;
    std::vector<Bin> m_bins;
};

} // namespace vexa
