#pragma once

#include "platform/HugePages.h"

#include <cstddef>
#include <vector>

// The marker for an absent value.
inline constexpr double NoValue = -99991.999;

// A list of doubles that only grows; values are read back by a clamped 0-based index.
// Inline: the writers read a million values of each word one by one.
class qDoubleList {
public:
    qDoubleList() = default;
    virtual ~qDoubleList() = default;

    int Add(double value) // returns the new count
    {
        Values.push_back(value);
        return Count();
    }
    int Count() const { return static_cast<int>(Values.size()); }
    double Item(int index) const // NoValue for an empty list
    {
        if (Values.empty())
            return NoValue;
        if (index < 0)
            index = 0;
        if (index >= Count())
            index = Count() - 1;
        return Values[static_cast<size_t>(index)];
    }
    // Room for this many more values; a large list gets huge pages where the system offers
    // them (a million values would otherwise cost thousands of page faults).
    void Reserve(size_t more)
    {
        Values.reserve(Values.size() + more);
        AdviseHugePages(Values.data(), Values.capacity() * sizeof(double));
    }

private:
    std::vector<double> Values; // grows geometrically, so adding n values costs O(n)
};
