// The callout's text made plain (NFKC, one mark, one dash, one multiplier sign) and cut into
// numbers, signs and words.

#include "features/CalloutTokens.h"

#include <string_view>

namespace callout {

namespace {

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

} // namespace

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

} // namespace callout

using namespace callout;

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
