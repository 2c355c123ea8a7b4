// Thread designations: metric (M6, M10x1.25) and unified inch (#10-32 UNF, 1/4-20 UNC), with
// the pitches a tap exists for.

#include "features/CalloutParser.h"

namespace callout {

namespace {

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

} // namespace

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

bool Parser::ThreadClass(bool inch)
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

bool Parser::TakeThread(const ThreadCallout& thread, size_t first)
{
    if (m_thread)
        return Fail("a second thread", first, m_i - 1);
    m_thread = thread;
    m_part[kThread].named = true;
    Mention(m_part[kThread], first, m_i - 1);
    m_current = kThread;
    return true;
}

bool Parser::MetricThread()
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

bool Parser::InchThread(const InchSize* size, const QString& sizeText, size_t first)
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

bool Parser::NumberedThread()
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

bool Parser::FractionThread()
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

} // namespace callout

using namespace callout;

double CoarsePitch(double nominal)
{
    const MetricSize* size = FindMetric(nominal);
    return size ? size->coarse : 0.0;
}
