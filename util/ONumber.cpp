/*
 * Settles the main and first sub O-number for the options panel and reads O-numbers from text,
 * either strictly as digits or leniently from the text's start.
 */
#include "util/ONumber.h"

#include "platform/BorvaneError.h"
#include "util/Utility.h"

#include <cmath>

ONumbers PanelONumbers(int main, int sub)
{
    ONumbers numbers;
    numbers.main = main == 0 ? kDefaultMainONumber : main;
    // Compared with the settled main number, so main 0 and sub 1000 give 1000 and 1001.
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
    // Eight digits fit an int.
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
