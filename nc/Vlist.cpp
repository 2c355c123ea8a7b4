#include "nc/Vlist.h"

int qDoubleList::Add(double value)
{
    Values.push_back(value);
    return Count();
}

int qDoubleList::Count() const
{
    return static_cast<int>(Values.size());
}

double qDoubleList::Item(int index) const
{
    if (index < 0)
        index = 0;
    if (Values.empty())
        return NoValue;
    if (index >= Count())
        index = Count() - 1;
    return Values[static_cast<size_t>(index)];
}
