// Hole callouts read to what they mean: every written form a drawing uses, the texts that are no
// callout, and the callouts refused whole because a part of them is not understood.

#include "features/HoleCallout.h"

#include "tests/support/QtPrinting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

QString N(double v)
{
    return QString::number(v);
}

// The meaning in one line, so a table row states all of it and a failure shows all of it.
std::string Describe(const HoleCallout& c)
{
    QStringList p;
    if (c.countGiven)
        p << N(c.count) + QLatin1Char('x');
    static const char* const kKinds[] = {"drilled", "reamed", "counterbore", "countersink", "tapped"};
    p << QString::fromLatin1(kKinds[static_cast<int>(c.kind)]);
    if (c.dia > 0)
        p << QStringLiteral("φ") + N(c.dia);
    if (!c.fit.isEmpty())
        p << c.fit;
    if (c.thread)
        p << (c.thread->inch ? QStringLiteral("inch ") : QString()) + c.thread->designation + QLatin1Char('(') +
                 N(c.thread->nominal) + QLatin1Char('/') + N(c.thread->pitch) +
                 (c.thread->pitchGiven ? QString() : QStringLiteral("c")) + QLatin1Char(')');
    if (c.through)
        p << QStringLiteral("thru");
    if (c.depth)
        p << QStringLiteral("↧") + N(*c.depth);
    if (c.tapDrillDia || c.tapDrillDepth)
        p << QStringLiteral("drill") + (c.tapDrillDia ? QStringLiteral("φ") + N(*c.tapDrillDia) : QString()) +
                 (c.tapDrillDepth ? QStringLiteral("↧") + N(*c.tapDrillDepth) : QString());
    if (c.counterboreDia || c.counterboreDepth)
        p << QStringLiteral("⌴") + (c.counterboreDia ? QStringLiteral("φ") + N(*c.counterboreDia) : QString()) +
                 (c.counterboreDepth ? QStringLiteral("↧") + N(*c.counterboreDepth) : QString());
    if (c.countersinkDia)
        p << QStringLiteral("⌵φ") + N(*c.countersinkDia) + QStringLiteral("×") + N(c.countersinkAngle);
    if (c.backSide)
        p << QStringLiteral("back");
    return p.join(QLatin1Char(' ')).toStdString();
}

struct Meaning {
    const char* text;
    const char* meaning;
};

const Meaning kUnderstood[] = {
    // Drilled through, every count form and diameter mark, full width, MTEXT line breaks.
    {"4-φ6.6キリ", "4x drilled φ6.6 thru"},
    {"4×φ6.6 通し", "4x drilled φ6.6 thru"},
    {"4X Ø6.6 THRU", "4x drilled φ6.6 thru"},
    {"4x ⌀6.6 thru", "4x drilled φ6.6 thru"},
    {"4 X\n%%c6.6\nTHRU", "4x drilled φ6.6 thru"},
    {"(4) ∅6.6 THRU", "4x drilled φ6.6 thru"},
    {"%%C6.6 THRU 4 PLCS", "4x drilled φ6.6 thru"},
    {"ø6.6 THRU TYP 4 PLCS", "4x drilled φ6.6 thru"},
    {"TYP 4 PLCS Φ6.6 THRU", "4x drilled φ6.6 thru"},
    {"ϕ6.6キリ 4か所", "4x drilled φ6.6 thru"},
    {"φ6.6キリ　4ヶ所", "4x drilled φ6.6 thru"},
    {"4箇所 φ6.6キリ", "4x drilled φ6.6 thru"},
    {"4-φ6.6キリ 4か所", "4x drilled φ6.6 thru"},
    {"４－φ６．６キリ", "4x drilled φ6.6 thru"},
    {"４ー%%c6.6ｷﾘ", "4x drilled φ6.6 thru"},
    {"φ6.6 貫通", "drilled φ6.6 thru"},
    {"φ6.6mm THRU", "drilled φ6.6 thru"},
    {"φ6.6", "drilled φ6.6"}, // neither through nor a depth: the callout leaves it open
    // Blind drilled holes.
    {"φ5 深さ10", "drilled φ5 ↧10"},
    {"φ5深10", "drilled φ5 ↧10"},
    {"Ø5 ↧10", "drilled φ5 ↧10"},
    {"φ5 DP10", "drilled φ5 ↧10"},
    {"φ5 DEEP 10", "drilled φ5 ↧10"},
    {"φ5 10 DEEP", "drilled φ5 ↧10"},
    {"φ5キリ 深さ10mm", "drilled φ5 ↧10"},
    {"φ5 深さ10 深さ10", "drilled φ5 ↧10"},
    // Counterbores.
    {"4-φ6.6キリ φ11深ザグリ6.5", "4x counterbore φ6.6 thru ⌴φ11↧6.5"},
    {"4-φ6.6キリφ11深ザグリ6.5", "4x counterbore φ6.6 thru ⌴φ11↧6.5"},
    {"φ6.6 ⌴φ11 ↧6.5", "counterbore φ6.6 ⌴φ11↧6.5"},
    {"φ9キリ φ14ザグリ深さ8.6", "counterbore φ9 thru ⌴φ14↧8.6"},
    {"φ9キリ φ14座ぐり深さ8.6", "counterbore φ9 thru ⌴φ14↧8.6"},
    {"φ6.6キリ ザグリφ11 深さ6.5", "counterbore φ6.6 thru ⌴φ11↧6.5"},
    {"φ6.6 CBORE φ11 DP6.5", "counterbore φ6.6 ⌴φ11↧6.5"},
    {"4X ⌀6.6 THRU\n⌴⌀11 ↧6.5", "4x counterbore φ6.6 thru ⌴φ11↧6.5"},
    {"φ5 ↧15 ⌴φ9 ↧5", "counterbore φ5 ↧15 ⌴φ9↧5"},
    // Countersinks.
    {"φ6.6キリ 皿φ13", "countersink φ6.6 thru ⌵φ13×90"},
    {"φ6.6皿φ13", "countersink φ6.6 ⌵φ13×90"},
    {"φ6.6 ⌵φ13×90°", "countersink φ6.6 ⌵φ13×90"},
    {"皿モミ φ13", "countersink ⌵φ13×90"},
    {"φ6.6 CSK φ13 X 90°", "countersink φ6.6 ⌵φ13×90"},
    {"φ6.6キリ 皿φ13 82°", "countersink φ6.6 thru ⌵φ13×82"},
    {"φ4.5キリ 皿φ9 90度", "countersink φ4.5 thru ⌵φ9×90"},
    // Back side.
    {"裏ザグリ φ11 深さ6.5", "counterbore ⌴φ11↧6.5 back"},
    {"φ6.6キリ 裏座ぐりφ11深さ6.5", "counterbore φ6.6 thru ⌴φ11↧6.5 back"},
    {"4-φ6.6キリ 裏皿φ13", "4x countersink φ6.6 thru ⌵φ13×90 back"},
    // Reamed: a fit class or a reamer word.
    {"2-φ8H7", "2x reamed φ8 H7"},
    {"φ8H7 リーマ", "reamed φ8 H7"},
    {"φ8 H7 通し", "reamed φ8 H7 thru"},
    {"φ8H7 深さ10", "reamed φ8 H7 ↧10"},
    {"φ8 リーマ", "reamed φ8"},
    {"φ8 リーマー 通し", "reamed φ8 thru"},
    {"Ø8 REAM THRU", "reamed φ8 thru"},
    {"φ10JS7 THRU", "reamed φ10 JS7 thru"},
    // Metric threads: a bare one is through; coarse pitch unless given; the class left out.
    {"4-M6", "4x tapped M6(6/1c) thru"},
    {"４－Ｍ６", "4x tapped M6(6/1c) thru"},
    {"4X M6", "4x tapped M6(6/1c) thru"},
    {"M6 通し", "tapped M6(6/1c) thru"},
    {"M6×1.0", "tapped M6x1(6/1) thru"},
    {"M6 x 1", "tapped M6x1(6/1) thru"},
    {"M10X1.25", "tapped M10x1.25(10/1.25) thru"},
    {"M6-6H", "tapped M6(6/1c) thru"},
    {"M1.6", "tapped M1.6(1.6/0.35c) thru"},
    {"M6 タップ 4か所", "4x tapped M6(6/1c) thru"},
    {"M6 深さ12", "tapped M6(6/1c) ↧12"},
    {"M6-6H ↧12", "tapped M6(6/1c) ↧12"},
    {"M8×1.25 深15 下穴φ6.8 深20", "tapped M8x1.25(8/1.25) ↧15 drillφ6.8↧20"},
    {"M8 タップ深さ15 下穴深さ20", "tapped M8(8/1.25c) ↧15 drill↧20"},
    {"M8 下穴φ6.8 通し", "tapped M8(8/1.25c) thru drillφ6.8"},
    {"4X ⌀6.8 ↧20\nM8×1.25-6H ↧15", "4x tapped M8x1.25(8/1.25) ↧15 drillφ6.8↧20"},
    // Inch threads, the series word optional.
    {"#10-32 UNF", "tapped inch #10-32 UNF(4.826/0.79375) thru"},
    {"#10-32", "tapped inch #10-32 UNF(4.826/0.79375) thru"},
    {"1/4-20 UNC", "tapped inch 1/4-20 UNC(6.35/1.27) thru"},
    {"4X 1/4-20UNC-2B", "4x tapped inch 1/4-20 UNC(6.35/1.27) thru"},
    {"5/16-18 UNC 深さ12", "tapped inch 5/16-18 UNC(7.9375/1.41111) ↧12"},
    {"1/2-28 UNEF ↧10", "tapped inch 1/2-28 UNEF(12.7/0.907143) ↧10"},
};

TEST(HoleCallout, ReadsEveryForm)
{
    for (const Meaning& row : kUnderstood) {
        const CalloutParse r = ParseHoleCallout(QString::fromUtf8(row.text));
        EXPECT_EQ(r.status, CalloutParse::Status::Understood) << row.text << ": " << r.problem.toStdString();
        EXPECT_EQ(Describe(r.callout), row.meaning) << row.text;
    }
}

// Texts that look like a callout and are refused whole; the reason quotes the part at fault.
struct Refusal {
    const char* text;
    const char* inProblem;
};

const Refusal kRefused[] = {
    // Parts not read.
    {"φ6.6キリ ナニカ", "'ナニカ'"},
    {"φ6.6 THRU FOO", "'FOO'"},
    {"φ6.6 +0.1/0 THRU", "'+'"},
    {"M6 深さ", "depth word without its depth: '深さ'"},
    {"4-φ", "diameter mark without its size"},
    {"φ6.6 5", "belongs to no part of the callout: '5'"},
    {"10-32 UNF", "'32'"},
    {"φ13×90", "'×90'"},
    {"裏 φ6.6", "'裏'"},
    // Numbers: a comma is never a decimal point; no bare point; sizes within reason.
    {"φ6,6", "comma is never a decimal point here: '6,6'"},
    {"φ6.6キリ, φ11ザグリ", "comma"},
    {"φ.5 THRU", "leading zero: '.5'"},
    {"φ6. THRU", "ending in a point: '6.'"},
    {"φ0 THRU", "above 0"},
    {"φ1200 THRU", "at most 1000"},
    {"φ5 深さ0", "above 0"},
    {"0-φ6.6キリ", "count of holes"},
    // Threads no tap is made for.
    {"M7x0.3", "no ISO metric thread of that pitch: 'M7×0.3'"},
    {"M6.5", "no ISO metric thread of that size: 'M6.5'"},
    {"M15", "no coarse pitch"},
    {"M6-6X", "tolerance class"},
    {"1/4-21 UNC", "threads per inch"},
    {"1/4-28 UNC", "those of UNF"},
    {"3/32-48", "no unified inch thread of that size"},
    // Contradictions.
    {"φ5 THRU 深さ10", "both through and to a depth"},
    {"M6 通し 深さ12", "both through and to a depth"},
    {"φ5 深さ10 深さ12", "second depth"},
    {"φ6.6 ⌴φ11 ↧6.5 ↧8", "second depth"},
    {"φ6.6 φ8 THRU", "second diameter"},
    {"4-φ6.6キリ 6か所", "second count"},
    {"φ6.6 THRU TYP", "TYP without a count"},
    {"φ8h7", "shaft's fit"},
    {"φ8H7キリ", "fit class asks for a reamed hole"},
    {"φ5H7 M6", "fit class on a thread"},
    {"M6 リーマ", "reamed hole with a thread"},
    {"φ6.6 皿", "countersink without its diameter"},
    {"φ6.6 ⌴ ↧6.5", "counterbore without its diameter"},
    {"φ11 ⌴φ6.6 ↧3", "no larger than the hole"},
    {"φ5 ↧5 ⌴φ9 ↧5", "no deeper than its counterbore"},
    {"φ6.6 ⌴φ11 ⌵φ13", "both a counterbore and a countersink"},
    {"φ6.6 ⌵φ13 深さ3", "depth for a countersink"},
    {"φ6.6 ⌴φ11 THRU", "counterbore cannot be through"},
    {"φ6.6キリ ⌵φ13×90° ⌵φ14", "countersink named twice"},
    {"φ6.6 ⌴φ11 90°", "angle for something that is no countersink"},
    {"M6 ⌴φ11 ↧6", "on a tapped hole"},
    {"タップ 深さ10", "tap without a thread size"},
    {"φ6.6 下穴φ5", "tap drill belongs only to a thread"},
    {"M8 下穴φ8.5", "does not fit M8"},
    {"M8 下穴φ5", "does not fit M8"},
    {"M8 深15 下穴深12", "no deeper than the thread"},
    {"M8 下穴φ6.8 深20", "none for the thread"},
    {"φ5 THRU M6 ↧12", "hole drilled through"},
    {"M6 M8", "second thread"},
};

TEST(HoleCallout, RefusesWholeWhatItCannotRead)
{
    for (const Refusal& row : kRefused) {
        const CalloutParse r = ParseHoleCallout(QString::fromUtf8(row.text));
        EXPECT_EQ(r.status, CalloutParse::Status::NotUnderstood) << row.text << " read as " << Describe(r.callout);
        EXPECT_TRUE(r.problem.contains(QString::fromUtf8(row.inProblem)))
            << row.text << ": " << r.problem.toStdString();
    }
}

TEST(HoleCallout, LeavesOtherTextsAlone)
{
    for (const char* text : {"", "  \n ", "材質 SS400", "A部詳細", "12.5", "4か所", "4X", "SCALE 1:2", "R5", "C0.5",
                             "NOTE: BREAK ALL EDGES", "指示なき角部は糸面取り", "SUM6", "DEPTH"}) {
        const CalloutParse r = ParseHoleCallout(QString::fromUtf8(text));
        EXPECT_EQ(r.status, CalloutParse::Status::NotACallout) << text << ": " << r.problem.toStdString();
    }
}

TEST(HoleCallout, NormalisesTheText)
{
    const std::pair<const char*, const char*> rows[] = {
        {"４－Ｍ６", "4-M6"},
        {"%%c6.6 %%C6.6 Ø6.6 ø6.6 ⌀6.6 ∅6.6 Φ6.6 ϕ6.6", "φ6.6 φ6.6 φ6.6 φ6.6 φ6.6 φ6.6 φ6.6 φ6.6"},
        {"4X Ø6.6", "4×φ6.6"},
        {"M6 x 1.0", "M6×1.0"},
        {"φ13 X 90°", "φ13×90°"},
        {"4*M6 2x#10-32", "4×M6 2×#10-32"},
        {"MAX 10 BOX 5", "MAX 10 BOX 5"},
        {"4ーφ6 4−φ6 4–φ6 4—φ6 4‐φ6", "4-φ6 4-φ6 4-φ6 4-φ6 4-φ6"},
        {"φ8 リーマー", "φ8 リーマー"},
        {"  φ6.6\u3000\n\n キリ ", "φ6.6 キリ"},
        {"ｷﾘ ｻﾞｸﾞﾘ", "キリ ザグリ"},
    };
    for (const auto& [text, canonical] : rows)
        EXPECT_EQ(NormaliseCalloutText(QString::fromUtf8(text)), QString::fromUtf8(canonical)) << text;
}

TEST(HoleCallout, CoarsePitches)
{
    EXPECT_EQ(CoarsePitch(1.6), 0.35);
    EXPECT_EQ(CoarsePitch(6), 1.0);
    EXPECT_EQ(CoarsePitch(8), 1.25);
    EXPECT_EQ(CoarsePitch(10), 1.5);
    EXPECT_EQ(CoarsePitch(12), 1.75);
    EXPECT_EQ(CoarsePitch(64), 6.0);
    // Sizes with fine pitches alone, and no size at all.
    EXPECT_EQ(CoarsePitch(15), 0.0);
    EXPECT_EQ(CoarsePitch(0.5), 0.0);
    EXPECT_EQ(CoarsePitch(6.5), 0.0);
    EXPECT_EQ(CoarsePitch(70), 0.0);
}

} // namespace
