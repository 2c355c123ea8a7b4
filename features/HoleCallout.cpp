#include "features/HoleCallout.h"

#include "features/ToolTable.h"
#include "util/Utility.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr char16_t kMark = u'φ';
constexpr char16_t kTimes = u'×';

// No hole, depth or count of a drawing comes near these.
constexpr double kLargestSize = 1000.0;
constexpr int kLargestCount = 9999;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsKana(char16_t c) { return (c >= 0x3041 && c <= 0x309F) || (c >= 0x30A1 && c <= 0x30FF); }
bool IsMarkChar(char16_t c)
{
    return c == u'φ' || c == u'Φ' || c == u'ϕ' || c == u'⌀' || c == u'∅' || c == u'Ø' || c == u'ø';
}
bool IsDashChar(char16_t c)
{
    return c == u'-' || (c >= 0x2010 && c <= 0x2015) || c == 0x2212 || c == 0xFE63 || c == 0xFF0D;
}
bool IsMultiplierChar(char16_t c) { return c == kTimes || c == u'x' || c == u'X' || c == u'*'; }

// A size as a designation writes it: no trailing zeros ("1.25", "6", "1.6").
QString Short(double v)
{
    QString s = QString::number(v, 'f', 3);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s;
}

bool Same(double a, double b) { return ToMilli(a) == ToMilli(b); }

// ISO metric threads (JIS B 0205 coarse, JIS B 0207 fine): the pitches a tap exists for.
struct MetricSize {
    double nominal;
    double coarse; // 0: the size has fine pitches only
    std::array<double, 4> fine;
};
constexpr MetricSize kMetric[] = {
    {1, 0.25, {0.2}},       {1.1, 0.25, {0.2}},     {1.2, 0.25, {0.2}},      {1.4, 0.3, {0.2}},
    {1.6, 0.35, {0.2}},     {1.8, 0.35, {0.2}},     {2, 0.4, {0.25}},        {2.2, 0.45, {0.25}},
    {2.5, 0.45, {0.35}},    {3, 0.5, {0.35}},       {3.5, 0.6, {0.35}},      {4, 0.7, {0.5}},
    {4.5, 0.75, {0.5}},     {5, 0.8, {0.5}},        {5.5, 0, {0.5}},         {6, 1, {0.75}},
    {7, 1, {0.75}},         {8, 1.25, {1, 0.75}},   {9, 1.25, {1, 0.75}},    {10, 1.5, {1.25, 1, 0.75}},
    {11, 1.5, {1, 0.75}},   {12, 1.75, {1.5, 1.25, 1}}, {14, 2, {1.5, 1.25, 1}}, {15, 0, {1.5, 1}},
    {16, 2, {1.5, 1}},      {17, 0, {1.5, 1}},      {18, 2.5, {2, 1.5, 1}},  {20, 2.5, {2, 1.5, 1}},
    {22, 2.5, {2, 1.5, 1}}, {24, 3, {2, 1.5, 1}},   {25, 0, {2, 1.5, 1}},    {26, 0, {1.5}},
    {27, 3, {2, 1.5, 1}},   {28, 0, {2, 1.5, 1}},   {30, 3.5, {3, 2, 1.5, 1}}, {32, 0, {2, 1.5}},
    {33, 3.5, {3, 2, 1.5}}, {35, 0, {1.5}},         {36, 4, {3, 2, 1.5}},    {38, 0, {1.5}},
    {39, 4, {3, 2, 1.5}},   {40, 0, {3, 2, 1.5}},   {42, 4.5, {4, 3, 2, 1.5}}, {45, 4.5, {4, 3, 2, 1.5}},
    {48, 5, {4, 3, 2, 1.5}}, {50, 0, {3, 2, 1.5}},  {52, 5, {4, 3, 2, 1.5}}, {55, 0, {4, 3, 2, 1.5}},
    {56, 5.5, {4, 3, 2, 1.5}}, {58, 0, {4, 3, 2, 1.5}}, {60, 5.5, {4, 3, 2, 1.5}}, {62, 0, {4, 3, 2, 1.5}},
    {64, 6, {4, 3, 2, 1.5}},
};

const MetricSize* FindMetric(double nominal)
{
    for (const MetricSize& m : kMetric)
        if (Same(m.nominal, nominal))
            return &m;
    return nullptr;
}

// Unified inch threads (ASME B1.1): threads per inch of each series, 0 where the size has none.
struct InchSize {
    int number;   // #0..#12; -1 for a fraction
    int num, den; // the fraction
    double inches;
    int unc, unf, unef;
};
constexpr InchSize kInch[] = {
    {0, 0, 0, 0.060, 0, 80, 0},   {1, 0, 0, 0.073, 64, 72, 0},  {2, 0, 0, 0.086, 56, 64, 0},
    {3, 0, 0, 0.099, 48, 56, 0},  {4, 0, 0, 0.112, 40, 48, 0},  {5, 0, 0, 0.125, 40, 44, 0},
    {6, 0, 0, 0.138, 32, 40, 0},  {8, 0, 0, 0.164, 32, 36, 0},  {10, 0, 0, 0.190, 24, 32, 0},
    {12, 0, 0, 0.216, 24, 28, 32}, {-1, 1, 4, 0.25, 20, 28, 32}, {-1, 5, 16, 0.3125, 18, 24, 32},
    {-1, 3, 8, 0.375, 16, 24, 32}, {-1, 7, 16, 0.4375, 14, 20, 28}, {-1, 1, 2, 0.5, 13, 20, 28},
    {-1, 9, 16, 0.5625, 12, 18, 24}, {-1, 5, 8, 0.625, 11, 18, 24}, {-1, 3, 4, 0.75, 10, 16, 20},
    {-1, 7, 8, 0.875, 9, 14, 20},
};

enum class Key : unsigned char {
    None, Drill, Ream, Thru, Depth, Deep, CboreDepth, Cbore, Csk, TapDrill, Tap, Back, Places, Degree, Typ, Mm
};

struct Word {
    std::u16string_view text;
    Key key;
};
// ASCII words, upper case, apostrophes left out (C'BORE is CBORE).
constexpr Word kAsciiWords[] = {
    {u"THRU", Key::Thru},       {u"THROUGH", Key::Thru},   {u"DP", Key::Depth},        {u"DEPTH", Key::Depth},
    {u"DEEP", Key::Deep},       {u"CBORE", Key::Cbore},    {u"COUNTERBORE", Key::Cbore}, {u"SPOTFACE", Key::Cbore},
    {u"SFACE", Key::Cbore},     {u"CSK", Key::Csk},        {u"CSINK", Key::Csk},       {u"COUNTERSINK", Key::Csk},
    {u"DRILL", Key::Drill},     {u"REAM", Key::Ream},      {u"TAP", Key::Tap},         {u"PLCS", Key::Places},
    {u"PLACES", Key::Places},   {u"TYP", Key::Typ},        {u"MM", Key::Mm},
};
// Japanese words as NFKC leaves them; the longest one that matches is taken (深ザグリ before 深).
constexpr Word kJapaneseWords[] = {
    {u"キリ", Key::Drill},        {u"きり", Key::Drill},        {u"ドリル", Key::Drill},
    {u"通し", Key::Thru},         {u"貫通", Key::Thru},         {u"トオシ", Key::Thru},
    {u"深さ", Key::Depth},        {u"深", Key::Depth},
    {u"深ザグリ", Key::CboreDepth}, {u"深座ぐり", Key::CboreDepth}, {u"深座グリ", Key::CboreDepth},
    {u"深ざぐり", Key::CboreDepth},
    {u"ザグリ", Key::Cbore},      {u"座ぐり", Key::Cbore},      {u"座グリ", Key::Cbore},
    {u"ざぐり", Key::Cbore},      {u"座繰り", Key::Cbore},      {u"座繰", Key::Cbore},
    {u"皿", Key::Csk},            {u"皿モミ", Key::Csk},        {u"皿もみ", Key::Csk},
    {u"皿揉み", Key::Csk},        {u"皿ザグリ", Key::Csk},      {u"皿ざぐり", Key::Csk},
    {u"皿座ぐり", Key::Csk},      {u"皿座グリ", Key::Csk},
    {u"下穴", Key::TapDrill},     {u"下孔", Key::TapDrill},
    {u"タップ", Key::Tap},        {u"リーマ", Key::Ream},       {u"リーマー", Key::Ream},
    {u"裏", Key::Back},
    {u"か所", Key::Places},       {u"ヶ所", Key::Places},       {u"ケ所", Key::Places},
    {u"カ所", Key::Places},       {u"ヵ所", Key::Places},       {u"箇所", Key::Places},
    {u"個所", Key::Places},
    {u"度", Key::Degree},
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

// The Japanese word at i, longest first; len 0 when none.
Word JapaneseWordAt(QStringView s, qsizetype i)
{
    Word best{{}, Key::None};
    const QStringView rest = s.sliced(i);
    for (const Word& w : kJapaneseWords) {
        const QStringView wv(w.text.data(), static_cast<qsizetype>(w.text.size()));
        if (w.text.size() > best.text.size() && rest.startsWith(wv))
            best = w;
    }
    return best;
}

bool StartsToken(QStringView s, qsizetype i)
{
    const char16_t c = s[i].unicode();
    return c < 0x80 || c == kMark || c == kTimes || c == u'°' || c == u'↧' || c == u'⌴' || c == u'⌵' ||
           !JapaneseWordAt(s, i).text.empty();
}

std::vector<Token> Tokenise(QStringView s)
{
    std::vector<Token> out;
    out.reserve(16);
    const qsizetype n = s.size();
    bool blank = false;
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = s[i].unicode();
        if (c == u' ') {
            blank = true;
            ++i;
            continue;
        }
        Token t;
        t.pos = i;
        t.blankBefore = std::exchange(blank, false);
        qsizetype j = i + 1;
        if (IsDigit(c)) {
            while (j < n && IsDigit(s[j].unicode()))
                ++j;
            t.type = Tk::Num;
            t.integer = true;
            if (j < n && s[j] == u'.') {
                t.integer = false;
                ++j;
                if (j < n && IsDigit(s[j].unicode())) {
                    while (j < n && IsDigit(s[j].unicode()))
                        ++j;
                } else {
                    t.type = Tk::Bad;
                    t.why = "a number ending in a point";
                }
            }
            if (t.type == Tk::Num && j + 1 < n && s[j] == u',' && IsDigit(s[j + 1].unicode())) {
                while (j < n && (IsDigit(s[j].unicode()) || s[j] == u','))
                    ++j;
                t.type = Tk::Bad;
                t.why = "a comma is never a decimal point here";
            }
            if (t.type == Tk::Num) {
                if (j - i > 20) {
                    t.type = Tk::Bad;
                    t.why = "a number too long";
                } else {
                    std::array<char, 24> digits{};
                    for (qsizetype k = i; k < j; ++k)
                        digits[static_cast<size_t>(k - i)] = static_cast<char>(s[k].unicode());
                    t.value = ParseLeadingNumber(std::string_view(digits.data(), static_cast<size_t>(j - i)));
                }
            }
        } else if (c == u'.' && j < n && IsDigit(s[j].unicode())) {
            while (j < n && (IsDigit(s[j].unicode()) || s[j] == u'.'))
                ++j;
            t.type = Tk::Bad;
            t.why = "a number without its leading zero";
        } else if (IsAsciiLetter(c)) {
            std::array<char16_t, 16> upper{};
            size_t m = 0;
            --j;
            while (j < n) {
                const char16_t d = s[j].unicode();
                if (IsAsciiLetter(d)) {
                    if (m < upper.size())
                        upper[m] = d >= u'a' ? static_cast<char16_t>(d - (u'a' - u'A')) : d;
                    ++m;
                } else if (!((d == u'\'' || d == u'’') && j + 1 < n && IsAsciiLetter(s[j + 1].unicode()))) {
                    break;
                }
                ++j;
            }
            t.type = Tk::Word;
            if (m <= upper.size()) {
                const std::u16string_view word(upper.data(), m);
                for (const Word& w : kAsciiWords)
                    if (w.text == word) {
                        t.type = Tk::Key;
                        t.key = w.key;
                    }
            }
        } else {
            switch (c) {
            case kMark: t.type = Tk::Mark; break;
            case kTimes: t.type = Tk::Times; break;
            case u'-': t.type = Tk::Dash; break;
            case u'(': t.type = Tk::LParen; break;
            case u')': t.type = Tk::RParen; break;
            case u'°': t.type = Tk::DegreeSign; break;
            case u'#': t.type = Tk::Hash; break;
            case u'/': t.type = Tk::Slash; break;
            case u'"': t.type = Tk::InchMark; break;
            case u'↧': t.type = Tk::Key; t.key = Key::Depth; break;
            case u'⌴': t.type = Tk::Key; t.key = Key::Cbore; break;
            case u'⌵': t.type = Tk::Key; t.key = Key::Csk; break;
            case u',':
                t.type = Tk::Bad;
                t.why = "a comma is never a decimal point here";
                break;
            default: {
                const Word w = c >= 0x80 ? JapaneseWordAt(s, i) : Word{{}, Key::None};
                if (!w.text.empty()) {
                    t.type = Tk::Key;
                    t.key = w.key;
                    t.japanese = true;
                    j = i + static_cast<qsizetype>(w.text.size());
                } else {
                    // An unknown run, up to the next blank or the next thing this reader knows.
                    while (j < n && s[j] != u' ' && !StartsToken(s, j))
                        ++j;
                    t.type = Tk::Bad;
                    t.why = "not a part of a hole callout";
                }
            }
            }
        }
        t.len = j - i;
        out.push_back(t);
        i = j;
    }
    Token end;
    end.pos = n;
    end.blankBefore = blank;
    out.push_back(end);
    return out;
}

bool IsHoleKey(Key k)
{
    switch (k) {
    case Key::Drill: case Key::Ream: case Key::Thru: case Key::CboreDepth: case Key::Cbore: case Key::Csk:
    case Key::TapDrill: case Key::Tap:
        return true;
    default:
        return false;
    }
}

// A diameter mark, a thread designation, a hole word, or a depth word with its number.
bool LooksLikeCallout(QStringView s, const std::vector<Token>& t)
{
    for (size_t k = 0; k + 1 < t.size(); ++k) {
        const Token& a = t[k];
        const Token& b = t[k + 1];
        if (a.type == Tk::Mark || (a.type == Tk::Key && IsHoleKey(a.key)))
            return true;
        if (a.type == Tk::Key && (a.key == Key::Depth || a.key == Key::Deep) && b.type == Tk::Num)
            return true;
        if (a.type == Tk::Num && b.type == Tk::Key && b.key == Key::Deep)
            return true;
        if (a.type == Tk::Word && a.len == 1 && s[a.pos] == u'M' && b.type == Tk::Num && !b.blankBefore)
            return true;
        if (a.type == Tk::Hash && b.type == Tk::Num)
            return true;
        if (a.type == Tk::Word && (a.len == 3 || a.len == 4)) {
            const QString w = s.sliced(a.pos, a.len).toString().toUpper();
            if (w == QLatin1String("UNC") || w == QLatin1String("UNF") || w == QLatin1String("UNEF"))
                return true;
        }
        if (a.type == Tk::Num && b.type == Tk::Slash && k + 4 < t.size() && t[k + 2].type == Tk::Num &&
            t[k + 3].type == Tk::Dash && t[k + 4].type == Tk::Num)
            return true;
    }
    return false;
}

enum Role : size_t { kHole, kThread, kCbore, kCsk, kTapDrill, kRoles };

const char* RoleName(size_t role)
{
    switch (role) {
    case kHole: return "the hole";
    case kThread: return "the thread";
    case kCbore: return "the counterbore";
    case kCsk: return "the countersink";
    case kTapDrill: return "the tap drill";
    }
    return "";
}

// What the callout says of one of its parts.
constexpr size_t kNowhere = static_cast<size_t>(-1);

struct Part {
    bool named = false; // a word or symbol named it (⌴, 皿, 下穴, M6...)
    size_t from = kNowhere, to = kNowhere; // the tokens that first said something of it, for messages
    bool back = false;  // 裏
    std::optional<double> dia;
    std::optional<double> depth;
    bool through = false;
    std::optional<double> angle;
};

struct Diameter {
    double value = 0;
    QString fit;
    size_t first = 0, last = 0; // its tokens
    size_t fitAt = 0;
};

class Parser {
public:
    Parser(QStringView text, const std::vector<Token>& tokens) : m_text(text), m_t(tokens) {}

    bool Run(HoleCallout& out)
    {
        if (!CountPrefix())
            return false;
        while (At(m_i).type != Tk::End)
            if (!Item())
                return false;
        return ResolvePending() && Finish(out);
    }

    QString problem;

private:
    const Token& At(size_t k) const { return m_t[std::min(k, m_t.size() - 1)]; }
    bool IsInt(size_t k) const { return At(k).type == Tk::Num && At(k).integer; }
    bool IsKey(size_t k, Key key) const { return At(k).type == Tk::Key && At(k).key == key; }
    QString Quote(size_t first, size_t last) const
    {
        const Token& a = At(first);
        const Token& b = At(std::max(first, last));
        return QLatin1Char('\'') + m_text.sliced(a.pos, b.pos + b.len - a.pos).toString() + QLatin1Char('\'');
    }
    bool Fail(const QString& what, size_t first, size_t last)
    {
        problem = what + QStringLiteral(": ") + Quote(first, last);
        return false;
    }
    bool Fail(const char* what, size_t first, size_t last) { return Fail(QString::fromUtf8(what), first, last); }
    // A contradiction between parts, quoting the one that is read last.
    bool Fail(const QString& what, const Part& part)
    {
        if (part.from == kNowhere) {
            problem = what;
            return false;
        }
        return Fail(what, part.from, part.to);
    }
    void Mention(Part& p, size_t from, size_t to)
    {
        if (p.from == kNowhere) {
            p.from = from;
            p.to = to;
        }
    }

    bool SetCount(size_t num, size_t first, size_t last)
    {
        const double v = At(num).value;
        if (v < 1 || v > kLargestCount)
            return Fail(QStringLiteral("a count of holes must be 1 to %1").arg(kLargestCount), first, last);
        const int count = static_cast<int>(v);
        if (m_countGiven && count != m_count)
            return Fail("a second count that differs from the first", first, last);
        m_count = count;
        m_countGiven = true;
        return true;
    }

    // 4-, 4×, (4), TYP 4 PLCS, 4 PLCS, 4か所 at the start.
    bool CountPrefix()
    {
        if (At(0).type == Tk::LParen && IsInt(1) && At(2).type == Tk::RParen) {
            m_i = 3;
            return SetCount(1, 0, 2);
        }
        if (IsKey(0, Key::Typ) && IsInt(1) && IsKey(2, Key::Places)) {
            m_i = 3;
            m_typ = true;
            return SetCount(1, 0, 2);
        }
        if (IsInt(0) && (At(1).type == Tk::Dash || At(1).type == Tk::Times)) {
            m_i = 2;
            return SetCount(0, 0, 1);
        }
        if (IsInt(0) && IsKey(1, Key::Places)) {
            m_i = 2;
            if (IsKey(2, Key::Typ)) {
                m_typ = true;
                m_i = 3;
            }
            return SetCount(0, 0, 1);
        }
        return true;
    }

    bool CheckSize(size_t num, const char* what)
    {
        const double v = At(num).value;
        if (v <= 0 || v > kLargestSize)
            return Fail(QStringLiteral("%1 must be above 0 and at most %2 mm").arg(QString::fromUtf8(what)).arg(kLargestSize),
                        num, num);
        return true;
    }

    // φ, its size, and a fit class (H7) when one follows.
    bool ReadDiameter(Diameter& d)
    {
        d.first = m_i;
        if (At(m_i + 1).type == Tk::Bad)
            return Fail(At(m_i + 1).why, m_i + 1, m_i + 1);
        if (At(m_i + 1).type != Tk::Num)
            return Fail("a diameter mark without its size", m_i, m_i);
        if (!CheckSize(m_i + 1, "a diameter"))
            return false;
        d.value = At(m_i + 1).value;
        m_i += 2;
        if (IsKey(m_i, Key::Mm) && !At(m_i).blankBefore)
            ++m_i;
        const Token& w = At(m_i);
        // A fit: hole letters and an IT grade, glued to the size or after one blank; "φ8 M6" is a thread.
        if (w.type == Tk::Word && IsInt(m_i + 1) && !At(m_i + 1).blankBefore && w.len <= 2 &&
            !(w.blankBefore && w.len == 1 && m_text[w.pos] == u'M')) {
            const QStringView letters = m_text.sliced(w.pos, w.len);
            static const QStringList kFits = {
                QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("CD"),
                QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("EF"), QStringLiteral("F"),
                QStringLiteral("FG"), QStringLiteral("G"), QStringLiteral("H"), QStringLiteral("J"),
                QStringLiteral("JS"), QStringLiteral("K"), QStringLiteral("M"), QStringLiteral("N"),
                QStringLiteral("P"), QStringLiteral("R"), QStringLiteral("S"), QStringLiteral("T"),
                QStringLiteral("U"), QStringLiteral("V"), QStringLiteral("X"), QStringLiteral("Y"),
                QStringLiteral("Z"), QStringLiteral("ZA"), QStringLiteral("ZB"), QStringLiteral("ZC")};
            const double grade = At(m_i + 1).value;
            if (kFits.contains(letters.toString().toUpper())) {
                if (letters != letters.toString().toUpper())
                    return Fail("a shaft's fit class on a hole", m_i, m_i + 1);
                if (grade < 1 || grade > 18)
                    return Fail("no such fit class", m_i, m_i + 1);
                d.fit = letters.toString() + Short(grade);
                d.fitAt = m_i;
                m_i += 2;
            }
        }
        d.last = m_i - 1;
        return true;
    }

    // A diameter read alone goes to the word after it (φ11ザグリ, φ6.6キリ), or else to the hole.
    bool ResolvePending()
    {
        if (!m_pending)
            return true;
        const Diameter d = *std::exchange(m_pending, std::nullopt);
        return GiveDiameter(kHole, d);
    }

    bool GiveDiameter(size_t role, const Diameter& d)
    {
        Part& p = m_part[role];
        if (p.dia)
            return Fail(QStringLiteral("a second diameter for %1").arg(QString::fromUtf8(RoleName(role))), d.first,
                        d.last);
        if (!d.fit.isEmpty()) {
            if (role != kHole)
                return Fail(QStringLiteral("a fit class on %1").arg(QString::fromUtf8(RoleName(role))), d.first, d.last);
            m_fit = d.fit;
            m_fitAt = d.fitAt;
        }
        Mention(p, d.first, d.last);
        p.dia = d.value;
        m_current = role;
        return true;
    }

    bool SetDepth(size_t num, size_t first)
    {
        if (!CheckSize(num, "a depth"))
            return false;
        if (m_current == kCsk)
            return Fail("a depth for a countersink, which its diameter decides", first, num);
        Part& p = m_part[m_current];
        if (p.through)
            return Fail(QStringLiteral("%1 is both through and to a depth").arg(QString::fromUtf8(RoleName(m_current))),
                        first, num);
        if (p.depth && !Same(*p.depth, At(num).value))
            return Fail(QStringLiteral("a second depth for %1").arg(QString::fromUtf8(RoleName(m_current))), first, num);
        Mention(p, first, num);
        p.depth = At(num).value;
        return true;
    }

    bool SetAngle(size_t num, size_t first, size_t last)
    {
        if (m_current != kCsk)
            return Fail("an angle for something that is no countersink", first, last);
        const double v = At(num).value;
        if (v <= 0 || v >= 180)
            return Fail("a countersink angle must be above 0 and below 180 degrees", first, last);
        Part& p = m_part[kCsk];
        if (p.angle && !Same(*p.angle, v))
            return Fail("a second angle for the countersink", first, last);
        p.angle = v;
        return true;
    }

    // ⌴ ザグリ 皿 ⌵ CSK 下穴...: the diameter after it (⌴φ11, 皿φ13). A Japanese counterbore word
    // takes the one just before it when none follows (φ14ザグリ深さ8.6); nothing else is read so.
    bool FeatureWord(size_t role)
    {
        const Token& word = At(m_i);
        const size_t at = m_i++;
        const bool postfix = role == kCbore && word.japanese && m_pending && At(m_i).type != Tk::Mark;
        if (!postfix && !ResolvePending())
            return false;
        Part& p = m_part[role];
        if (p.named)
            return Fail(QStringLiteral("%1 named twice").arg(QString::fromUtf8(RoleName(role))), at, at);
        p.named = true;
        Mention(p, at, at);
        p.back = std::exchange(m_back, false);
        m_current = role;
        if (At(m_i).type == Tk::Mark) {
            Diameter d;
            return ReadDiameter(d) && GiveDiameter(role, d);
        }
        if (postfix) {
            const Diameter d = *std::exchange(m_pending, std::nullopt);
            return GiveDiameter(role, d);
        }
        return true;
    }

    bool ThreadClass(bool inch)
    {
        // -6H, -6g (metric), -2B, -3A (inch): accepted and left out of the meaning.
        const size_t at = m_i;
        const Token& w = At(m_i + 2);
        bool ok = IsInt(m_i + 1) && w.type == Tk::Word && !w.blankBefore && !At(m_i + 1).blankBefore && w.len == 1;
        if (ok) {
            const double grade = At(m_i + 1).value;
            const char16_t letter = m_text[w.pos].unicode();
            ok = inch ? (grade >= 1 && grade <= 3 && (letter == u'A' || letter == u'B'))
                      : (grade >= 3 && grade <= 9 &&
                         QStringView(u"GHefgh").contains(QChar(letter)));
        }
        if (!ok)
            return Fail("not a thread's tolerance class", at, std::min(at + 2, m_t.size() - 2));
        m_i += 3;
        return true;
    }

    bool TakeThread(const ThreadCallout& thread, size_t first)
    {
        if (m_thread)
            return Fail("a second thread", first, m_i - 1);
        m_thread = thread;
        m_part[kThread].named = true;
        Mention(m_part[kThread], first, m_i - 1);
        m_current = kThread;
        return true;
    }

    bool MetricThread()
    {
        const size_t first = m_i;
        ThreadCallout th;
        th.nominal = At(m_i + 1).value;
        m_i += 2;
        if (At(m_i).type == Tk::Times && At(m_i + 1).type == Tk::Num) {
            th.pitch = At(m_i + 1).value;
            th.pitchGiven = true;
            m_i += 2;
        }
        const size_t last = m_i - 1;
        if (At(m_i).type == Tk::Dash && !ThreadClass(false))
            return false;
        const MetricSize* size = FindMetric(th.nominal);
        if (!size)
            return Fail("no ISO metric thread of that size", first, first + 1);
        if (th.pitchGiven) {
            const bool known = Same(th.pitch, size->coarse) ||
                               std::any_of(size->fine.begin(), size->fine.end(),
                                           [&](double f) { return f > 0 && Same(f, th.pitch); });
            if (!known)
                return Fail("no ISO metric thread of that pitch", first, last);
        } else {
            if (size->coarse <= 0)
                return Fail("a thread of that size has no coarse pitch, and no pitch is given", first, last);
            th.pitch = size->coarse;
        }
        th.designation = QLatin1Char('M') + Short(th.nominal);
        if (th.pitchGiven)
            th.designation += QLatin1Char('x') + Short(th.pitch);
        return TakeThread(th, first);
    }

    // #10-32 UNF, 1/4-20 UNC: the size is read, m_i stands on the dash before the threads per inch.
    bool InchThread(const InchSize* size, const QString& sizeText, size_t first)
    {
        if (At(m_i).type != Tk::Dash || !IsInt(m_i + 1))
            return Fail("an inch thread without its threads per inch", first, m_i);
        const double tpi = At(m_i + 1).value;
        m_i += 2;
        size_t last = m_i - 1;
        QString series;
        if (At(m_i).type == Tk::Word) {
            const QString w = m_text.sliced(At(m_i).pos, At(m_i).len).toString().toUpper();
            if (w == QLatin1String("UNC") || w == QLatin1String("UNF") || w == QLatin1String("UNEF")) {
                series = w;
                last = m_i++;
            }
        }
        if (At(m_i).type == Tk::Dash && !ThreadClass(true))
            return false;
        if (!size)
            return Fail("no unified inch thread of that size", first, last);
        QString found;
        if (tpi > 0 && Same(tpi, size->unc))
            found = QStringLiteral("UNC");
        else if (tpi > 0 && Same(tpi, size->unf))
            found = QStringLiteral("UNF");
        else if (tpi > 0 && Same(tpi, size->unef))
            found = QStringLiteral("UNEF");
        if (found.isEmpty())
            return Fail("no unified inch thread of that size and threads per inch", first, last);
        if (!series.isEmpty() && series != found)
            return Fail(QStringLiteral("the threads per inch are those of %1").arg(found), first, last);
        ThreadCallout th;
        th.inch = true;
        th.nominal = size->inches * 25.4;
        th.pitch = 25.4 / tpi;
        th.pitchGiven = true;
        th.designation = sizeText + QLatin1Char('-') + Short(tpi) + QLatin1Char(' ') + found;
        return TakeThread(th, first);
    }

    bool NumberedThread()
    {
        const size_t first = m_i;
        if (!IsInt(m_i + 1) || At(m_i + 1).blankBefore)
            return Fail("'#' without a thread's number", first, first);
        const double number = At(m_i + 1).value;
        m_i += 2;
        const InchSize* size = nullptr;
        for (const InchSize& s : kInch)
            if (s.number >= 0 && Same(s.number, number))
                size = &s;
        return InchThread(size, QLatin1Char('#') + Short(number), first);
    }

    bool FractionThread()
    {
        const size_t first = m_i;
        if (!IsInt(m_i) || !IsInt(m_i + 2) || At(m_i + 2).blankBefore)
            return Fail("not an inch thread's size", first, m_i + 2);
        const double num = At(m_i).value, den = At(m_i + 2).value;
        m_i += 3;
        if (At(m_i).type == Tk::InchMark)
            ++m_i;
        const InchSize* size = nullptr;
        for (const InchSize& s : kInch)
            if (s.number < 0 && Same(s.num, num) && Same(s.den, den))
                size = &s;
        return InchThread(size, Short(num) + QLatin1Char('/') + Short(den), first);
    }

    bool Item()
    {
        const Token& t = At(m_i);
        const size_t at = m_i;
        switch (t.type) {
        case Tk::Mark: {
            Diameter d;
            if (!ReadDiameter(d) || !ResolvePending())
                return false;
            m_pending = d;
            return true;
        }
        case Tk::Word:
            if (t.len == 1 && m_text[t.pos] == u'M' && At(m_i + 1).type == Tk::Num && !At(m_i + 1).blankBefore)
                return ResolvePending() && MetricThread();
            return Fail("not a part of a hole callout", at, at);
        case Tk::Hash:
            return ResolvePending() && NumberedThread();
        case Tk::Num: {
            const Token& next = At(m_i + 1);
            if (next.type == Tk::Slash && !next.blankBefore)
                return ResolvePending() && FractionThread();
            if (next.type == Tk::DegreeSign || (next.type == Tk::Key && next.key == Key::Degree)) {
                m_i += 2;
                return ResolvePending() && SetAngle(at, at, at + 1);
            }
            if (next.type == Tk::Key && next.key == Key::Places) {
                m_i += 2;
                if (IsKey(m_i, Key::Typ)) {
                    m_typ = true;
                    ++m_i;
                }
                return SetCount(at, at, at + 1);
            }
            if (next.type == Tk::Key && next.key == Key::Deep) {
                m_i += 2;
                return ResolvePending() && SetDepth(at, at);
            }
            return Fail("a number that belongs to no part of the callout", at, at);
        }
        case Tk::Times:
            if (At(m_i + 1).type == Tk::Num &&
                (At(m_i + 2).type == Tk::DegreeSign || IsKey(m_i + 2, Key::Degree))) {
                m_i += 3;
                return ResolvePending() && SetAngle(at + 1, at, at + 2);
            }
            return Fail("'×' that joins nothing this reader knows", at, std::min(at + 1, m_t.size() - 2));
        case Tk::LParen:
            if (IsInt(m_i + 1) && At(m_i + 2).type == Tk::RParen) {
                m_i += 3;
                return SetCount(at + 1, at, at + 2);
            }
            return Fail("not a part of a hole callout", at, at);
        case Tk::Key:
            return KeyItem(t.key);
        case Tk::Bad:
            return Fail(t.why, at, at);
        default:
            return Fail("not a part of a hole callout", at, at);
        }
    }

    bool KeyItem(Key key)
    {
        const size_t at = m_i;
        switch (key) {
        case Key::Drill:
        case Key::Ream:
            ++m_i;
            (key == Key::Drill ? m_drillWord : m_reamWord) = true;
            if (key == Key::Ream)
                m_ream.from = m_ream.to = at;
            if (m_pending) {
                const Diameter d = *std::exchange(m_pending, std::nullopt);
                if (!GiveDiameter(kHole, d))
                    return false;
            }
            m_current = kHole;
            return true;
        case Key::Thru: {
            ++m_i;
            if (!ResolvePending())
                return false;
            if (m_current == kCbore || m_current == kCsk)
                return Fail(QStringLiteral("%1 cannot be through").arg(QString::fromUtf8(RoleName(m_current))), at, at);
            Part& p = m_part[m_current];
            if (p.depth)
                return Fail(QStringLiteral("%1 is both through and to a depth").arg(QString::fromUtf8(RoleName(m_current))),
                            at, at);
            Mention(p, at, at);
            p.through = true;
            return true;
        }
        case Key::Depth:
        case Key::Deep:
            if (At(m_i + 1).type != Tk::Num)
                return Fail("a depth word without its depth", at, at);
            m_i += 2;
            return ResolvePending() && SetDepth(at + 1, at);
        case Key::CboreDepth:
            if (!FeatureWord(kCbore))
                return false;
            if (At(m_i).type == Tk::Num) {
                ++m_i;
                return SetDepth(m_i - 1, at);
            }
            return true;
        case Key::Cbore: return FeatureWord(kCbore);
        case Key::Csk: return FeatureWord(kCsk);
        case Key::TapDrill: return FeatureWord(kTapDrill);
        case Key::Tap:
            ++m_i;
            m_tapWord = true;
            m_tap.from = m_tap.to = at;
            if (!ResolvePending())
                return false;
            m_current = kThread;
            return true;
        case Key::Back: {
            const Token& next = At(m_i + 1);
            if (!(next.type == Tk::Key && (next.key == Key::Cbore || next.key == Key::CboreDepth || next.key == Key::Csk)))
                return Fail("'裏' that names no counterbore or countersink", at, at);
            m_back = true;
            ++m_i;
            return true;
        }
        case Key::Mm:
            if (at > 0 && At(at - 1).type == Tk::Num) {
                ++m_i;
                return true;
            }
            return Fail("'mm' after no number", at, at);
        case Key::Typ:
            if (IsInt(m_i + 1) && IsKey(m_i + 2, Key::Places)) {
                m_i += 3;
                m_typ = true;
                return SetCount(at + 1, at, at + 2);
            }
            m_typ = true;
            m_typPart.from = m_typPart.to = at;
            ++m_i;
            return true;
        case Key::Places:
        case Key::Degree:
        case Key::None:
            break;
        }
        return Fail("a word out of its place", at, at);
    }

    bool Finish(HoleCallout& out)
    {
        Part& hole = m_part[kHole];
        Part& thread = m_part[kThread];
        Part& cbore = m_part[kCbore];
        Part& csk = m_part[kCsk];
        Part& drill = m_part[kTapDrill];
        if (m_typ && !m_countGiven)
            return Fail(QStringLiteral("TYP without a count of the holes"), m_typPart);
        out.count = m_count;
        out.countGiven = m_countGiven;
        out.backSide = cbore.back || csk.back;

        if (m_thread) {
            if (!m_fit.isEmpty())
                return Fail("a fit class on a thread", m_fitAt, m_fitAt + 1);
            if (m_reamWord)
                return Fail(QStringLiteral("a reamed hole with a thread"), m_ream);
            if (cbore.named || csk.named)
                return Fail(QStringLiteral("a counterbore or countersink on a tapped hole is not read"),
                            cbore.named ? cbore : csk);
            // ASME gives the tap drill first and bare: "⌀6.8 ↧20 M8×1.25 ↧15".
            if (hole.dia || hole.depth || hole.through || m_drillWord) {
                if (drill.named)
                    return Fail(QStringLiteral("the tap drill is given twice"), drill);
                drill = hole;
            }
            if (thread.depth && drill.through)
                return Fail(QStringLiteral("a thread to a depth in a hole drilled through is not read"), drill);
            if (drill.depth && !thread.depth)
                return Fail(QStringLiteral("a depth for the tap drill, and none for the thread"), drill);
            if (drill.depth && *drill.depth <= *thread.depth)
                return Fail(QStringLiteral("the tap drill (%1) is no deeper than the thread (%2)")
                                .arg(Short(*drill.depth), Short(*thread.depth)),
                            drill);
            // A drill at or above the nominal size leaves nothing to cut; one far below the minor
            // diameter breaks the tap.
            if (drill.dia && (*drill.dia >= m_thread->nominal || *drill.dia < m_thread->nominal - 1.25 * m_thread->pitch))
                return Fail(QStringLiteral("a tap drill of %1 mm does not fit %2")
                                .arg(Short(*drill.dia), m_thread->designation),
                            drill);
            out.kind = CalloutKind::Tapped;
            out.thread = m_thread;
            out.through = !thread.depth;
            out.depth = thread.depth;
            out.tapDrillDia = drill.dia;
            out.tapDrillDepth = drill.depth;
            return true;
        }

        if (m_tapWord)
            return Fail(QStringLiteral("a tap without a thread size"), m_tap);
        if (drill.named)
            return Fail(QStringLiteral("a tap drill belongs only to a thread"), drill);
        const bool reamed = !m_fit.isEmpty() || m_reamWord;
        if (!m_fit.isEmpty() && m_drillWord && !m_reamWord)
            return Fail("a fit class asks for a reamed hole, and the callout for a drilled one", m_fitAt, m_fitAt + 1);
        out.kind = reamed ? CalloutKind::Reamed : CalloutKind::Drilled;
        if (cbore.named && csk.named)
            return Fail(QStringLiteral("both a counterbore and a countersink"), csk.from > cbore.from ? csk : cbore);
        for (const size_t role : {kCbore, kCsk}) {
            const Part& p = m_part[role];
            if (!p.named)
                continue;
            const QString name = QString::fromUtf8(RoleName(role));
            if (!p.dia)
                return Fail(QStringLiteral("%1 without its diameter").arg(name), p);
            if (hole.dia && *p.dia <= *hole.dia)
                return Fail(QStringLiteral("%1 (%2) no larger than the hole (%3)").arg(name, Short(*p.dia), Short(*hole.dia)),
                            p);
            if (reamed)
                return Fail(QStringLiteral("a reamed hole with %1 is not read").arg(name), p);
            out.kind = role == kCbore ? CalloutKind::Counterbore : CalloutKind::Countersink;
        }
        if (cbore.named && hole.depth && cbore.depth && *hole.depth <= *cbore.depth)
            return Fail(QStringLiteral("the hole (%1 deep) no deeper than its counterbore (%2)")
                            .arg(Short(*hole.depth), Short(*cbore.depth)),
                        cbore);
        if ((out.kind == CalloutKind::Drilled || out.kind == CalloutKind::Reamed) && !hole.dia)
            return Fail(QStringLiteral("no diameter for the hole"), hole);
        out.dia = hole.dia.value_or(0.0);
        out.fit = m_fit;
        // キリ alone means a drill through; with a depth it is a blind drilled hole.
        out.through = hole.through || (m_drillWord && !hole.depth);
        out.depth = hole.depth;
        if (cbore.named) {
            out.counterboreDia = cbore.dia;
            out.counterboreDepth = cbore.depth;
        }
        if (csk.named) {
            out.countersinkDia = csk.dia;
            out.countersinkAngle = csk.angle.value_or(90.0);
        }
        return true;
    }

    QStringView m_text;
    const std::vector<Token>& m_t;
    size_t m_i = 0;
    int m_count = 1;
    bool m_countGiven = false;
    bool m_typ = false;
    bool m_back = false;
    bool m_drillWord = false, m_reamWord = false, m_tapWord = false;
    QString m_fit;
    size_t m_fitAt = 0;
    Part m_ream, m_tap, m_typPart; // where the words stand, for messages
    size_t m_current = kHole;
    std::optional<Diameter> m_pending;
    std::array<Part, kRoles> m_part{};
    std::optional<ThreadCallout> m_thread;
};

} // namespace

QString NormaliseCalloutText(QStringView text)
{
    const QString nfkc = text.toString().normalized(QString::NormalizationForm_KC);
    const qsizetype n = nfkc.size();
    QString s;
    s.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = nfkc[i].unicode();
        if (c == u'%' && i + 2 < n && nfkc[i + 1] == u'%' && (nfkc[i + 2] == u'c' || nfkc[i + 2] == u'C')) {
            s += QChar(kMark);
            i += 2;
        } else if (IsMarkChar(c)) {
            s += QChar(kMark);
        } else if (IsDashChar(c) || (c == u'ー' && (i == 0 || !IsKana(nfkc[i - 1].unicode())))) {
            s += QLatin1Char('-');
        } else if (QChar::isSpace(c)) {
            if (!s.isEmpty() && s.back() != u' ')
                s += QLatin1Char(' ');
        } else {
            s += QChar(c);
        }
    }
    // × x X * as one sign between a count or size and a number, a mark, a thread or '#'.
    QString out;
    out.reserve(s.size());
    const qsizetype m = s.size();
    for (qsizetype i = 0; i < m; ++i) {
        if (IsMultiplierChar(s[i].unicode())) {
            qsizetype p = out.size() - 1;
            if (p >= 0 && out[p] == u' ')
                --p;
            qsizetype q = i + 1;
            if (q < m && s[q] == u' ')
                ++q;
            const bool before = p >= 0 && IsDigit(out[p].unicode());
            bool after = false;
            if (q < m) {
                const char16_t d = s[q].unicode();
                after = IsDigit(d) || d == kMark || d == u'#' || (d == u'M' && q + 1 < m && IsDigit(s[q + 1].unicode()));
            }
            if (before && after) {
                if (out.back() == u' ')
                    out.chop(1);
                out += QChar(kTimes);
                i = q - 1;
                continue;
            }
        }
        out += s[i];
    }
    if (out.endsWith(u' '))
        out.chop(1);
    return out;
}

double CoarsePitch(double nominal)
{
    const MetricSize* size = FindMetric(nominal);
    return size ? size->coarse : 0.0;
}

CalloutParse ParseHoleCallout(QStringView text)
{
    CalloutParse result;
    const QString normal = NormaliseCalloutText(text);
    const std::vector<Token> tokens = Tokenise(normal);
    if (!LooksLikeCallout(normal, tokens))
        return result;
    Parser parser(normal, tokens);
    if (parser.Run(result.callout)) {
        result.status = CalloutParse::Status::Understood;
    } else {
        result.status = CalloutParse::Status::NotUnderstood;
        result.callout = HoleCallout();
        result.problem = parser.problem;
    }
    return result;
}
