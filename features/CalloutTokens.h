#pragma once

// A hole callout's text made plain and cut into tokens, for the callout reader's own files.

#include "features/HoleCallout.h"
#include "features/ToolTable.h"
#include "util/Utility.h"

#include <QString>
#include <QStringView>

#include <vector>

namespace callout {

constexpr char16_t kMark = u'φ';
constexpr char16_t kTimes = u'×';

// No hole, depth or count of a drawing comes near these.
constexpr double kLargestSize = 1000.0;
constexpr int kLargestCount = 9999;

inline bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A size as a designation writes it: no trailing zeros ("1.25", "6", "1.6").
inline QString Short(double v)
{
    QString s = QString::number(v, 'f', 3);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s;
}

inline bool Same(double a, double b) { return ToMilli(a) == ToMilli(b); }

enum class Key : unsigned char {
    None, Drill, Ream, Thru, Depth, Deep, CboreDepth, Cbore, Csk, TapDrill, Tap, Back, Places, Degree, Typ, Mm
};

enum class Tk : unsigned char {
    Num, Mark, Times, Dash, LParen, RParen, DegreeSign, Hash, Slash, InchMark, Word, Key, Bad, End
};

struct Token {
    Tk type = Tk::End;
    Key key = Key::None;
    bool blankBefore = false;
    bool integer = false;      // Num: digits alone
    bool japanese = false;     // Key: a Japanese word
    qsizetype pos = 0, len = 0;
    double value = 0;          // Num
    const char* why = nullptr; // Bad: what is wrong with it
};

// The tokens of a normalised text, ending with Tk::End.
std::vector<Token> Tokenise(QStringView s);

// A diameter mark, a thread designation, a hole word, or a depth word with its number.
bool LooksLikeCallout(QStringView s, const std::vector<Token>& t);

} // namespace callout
