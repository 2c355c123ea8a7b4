#pragma once

#include "platform/BorvaneError.h"

#include <QString>

#include <optional>

// The O-numbers of the NC programs: the main program's, and the first sub program's (the
// others count up from it). One rule for the window, the batch front end and the generator.

inline constexpr int kDefaultMainONumber = 1000;
inline constexpr int kDefaultSubONumber = 1001;
// An O-number has at most eight digits.
inline constexpr int kLargestONumber = 99999999;

struct ONumbers {
    int main = kDefaultMainONumber;
    int sub = kDefaultSubONumber;
};

// The options panel's rule: a main number of 0 becomes the default, and a sub number of 0 or
// equal to the main number becomes main + 1.
ONumbers PanelONumbers(int main, int sub);

// A number typed as an option or a setting: one to eight digits 0-9 and nothing else.
std::optional<int> ParseONumberDigits(const QString& text);

// The generator's reading of an O-number edit: the number at its start (as ReadNumber reads
// it), truncated toward zero. Throws BorvaneError (kind BadValue) naming the text when it has
// more than eight digits.
int ONumberFromText(const QString& text);

// The largest O-number of a four-digit controller, the limit unless eight digits are allowed.
inline constexpr int kLargestShortONumber = 9999;

// O-numbers that a run would pass the controller's limit with: the main program's, or the last
// of the sub programs counted up from the first.
class ONumberRangeError : public BorvaneError {
public:
    ONumberRangeError(int main, int firstSub, int lastSub, int limit);
    int main() const { return m_main; }
    int firstSub() const { return m_firstSub; }
    int lastSub() const { return m_lastSub; }
    int limit() const { return m_limit; }

private:
    int m_main, m_firstSub, m_lastSub, m_limit;
};

// Throws ONumberRangeError when the main number or the last of `tools` sub programs from
// firstSub passes limit (kLargestShortONumber, or kLargestONumber for eight digits).
void CheckONumberRange(int main, int firstSub, int tools, int limit);
