#include "util/ONumber.h"

#include "platform/BorvaneError.h"
#include "util/Utility.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

ONumbers PanelONumbers(int main, int sub)
{
    ONumbers numbers;
    numbers.main = main == 0 ? kDefaultMainONumber : main;
    numbers.sub = sub == 0 || sub == numbers.main ? numbers.main + 1 : sub;
    return numbers;
}

std::optional<int> ParseONumberDigits(const QString& text)
{
    if (text.isEmpty() || text.size() > 8)
        return std::nullopt;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return text.toInt();
}

int ONumberFromText(const QString& text)
{
    const double value = std::trunc(ReadNumber(text, 1));
    // Room for the sub programs counted up from it.
    if (!(std::fabs(value) <= double(kLargestONumber)))
        throw BorvaneError(QStringLiteral("The O-number \"%1\" is out of range.").arg(text), ErrorKind::BadValue);
    return static_cast<int>(value);
}

ONumberRangeError::ONumberRangeError(int main, int firstSub, int lastSub, int limit)
    : BorvaneError(QStringLiteral("The O-numbers pass %1: the main program has O%2 and the sub programs run from "
                                  "O%3 to O%4; choose smaller numbers (or allow eight digits).")
                       .arg(limit)
                       .arg(main)
                       .arg(firstSub)
                       .arg(lastSub),
                   ErrorKind::BadValue),
      m_main(main),
      m_firstSub(firstSub),
      m_lastSub(lastSub),
      m_limit(limit)
{
}

void CheckONumberRange(int main, int firstSub, int tools, int limit)
{
    const qint64 lastSub = qint64(firstSub) + (tools > 0 ? tools - 1 : 0);
    if (main > limit || lastSub > limit)
        throw ONumberRangeError(main, firstSub, static_cast<int>(std::min<qint64>(lastSub, INT32_MAX)), limit);
}
