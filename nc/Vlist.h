#pragma once

#include <cstddef>
#include <vector>

// The marker for an absent value.
inline constexpr double NoValue = -99991.999;

// A list of doubles that only grows; values are read back by a clamped 0-based index.
class qDoubleList {
public:
    qDoubleList() = default;
    virtual ~qDoubleList() = default;

    int Add(double value);       // returns the new count
    int Count() const;
    double Item(int index) const; // NoValue for an empty list
    void Reserve(size_t more) { Values.reserve(Values.size() + more); }

private:
    std::vector<double> Values; // grows geometrically, so adding n values costs O(n)
};
