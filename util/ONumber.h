#pragma once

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
