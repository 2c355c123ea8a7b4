#include "util/Utility.h"

#include "tests/support/QtPrinting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

QString Q(const char16_t* text) { return QString::fromUtf16(text); }

struct FindCase {
    const char16_t* text;
    const char16_t* pattern;
    int expected;
};

TEST(FindText, FindsTheFirstOccurrenceFromZero)
{
    const FindCase cases[] = {
        {u"abcabc", u"bc", 1}, {u"abc", u"", 0},    {u"", u"", 0},       {u"", u"x", -1},
        {u"ab", u"abc", -1},   {u"aXa", u"x", -1},  {u"R2.5 R3", u"R", 0}, {u"a\u3000b", u"\u3000", 1},
    };
    for (const FindCase& c : cases)
        EXPECT_EQ(FindText(Q(c.text), Q(c.pattern)), c.expected) << QString(Q(c.text)).toStdString();
}

struct ReplaceCase {
    const char16_t* text;
    const char16_t* pattern;
    const char16_t* replacement;
    const char16_t* expected;
};

TEST(ReplaceFirst, ReplacesOnlyTheLeftmostOccurrence)
{
    const ReplaceCase cases[] = {
        {u"R5.000 X1 R", u"R", u"Z", u"Z5.000 X1 R"},
        {u"abc", u"x", u"y", u"abc"},
        {u"abc", u"", u">", u">abc"},
        {u"aaa", u"aa", u"b", u"ba"},
        {u"", u"x", u"y", u""},
    };
    for (const ReplaceCase& c : cases)
        EXPECT_EQ(ReplaceFirst(Q(c.text), Q(c.pattern), Q(c.replacement)), Q(c.expected));
}

TEST(ReplaceAll, GivesTheFixedPointOfRepeatedReplacement)
{
    const ReplaceCase cases[] = {
        {u"  2.500", u" ", u"0", u"002.500"},
        {u"aaa", u"aa", u"a", u"a"},
        {u"a,b,,c", u",", u"", u"abc"},
        {u"", u"x", u"y", u""},
        {u"abc", u"x", u"y", u"abc"},
        // A replacement that forms a new occurrence with its neighbours is replaced again.
        {u"aabb", u"ab", u"", u""},
        {u"xaabbx", u"ab", u"b", u"xbbx"},
        {u"abab", u"ab", u"ba", u"bbaa"},
        {u"R1 R2", u"R", u"R", u"R1 R2"},
    };
    for (const ReplaceCase& c : cases)
        EXPECT_EQ(ReplaceAll(Q(c.text), Q(c.pattern), Q(c.replacement)), Q(c.expected))
            << QString(Q(c.text)).toStdString();
}

// The definition, word for word: replace the first occurrence until nothing changes.
QString RepeatedReplaceFirst(const QString& text, const QString& pattern, const QString& replacement)
{
    QString current = text;
    QString previous;
    while (current != previous) {
        previous = current;
        current = ReplaceFirst(previous, pattern, replacement);
    }
    return current;
}

std::vector<QString> AllTexts(const QString& alphabet, int maxLength)
{
    std::vector<QString> texts{QString()};
    for (size_t begin = 0; begin < texts.size(); ++begin)
        if (texts[begin].size() < maxLength)
            for (const QChar c : alphabet)
                texts.push_back(texts[begin] + c);
    return texts;
}

TEST(ReplaceAll, AgreesWithTheDefinitionOnEveryShortText)
{
    const std::vector<QString> texts = AllTexts(QStringLiteral("ab"), 9);
    const std::vector<QString> patterns = AllTexts(QStringLiteral("ab"), 3);
    int compared = 0;
    for (const QString& pattern : patterns) {
        if (pattern.isEmpty())
            continue;
        for (const QString& replacement : patterns) {
            // Only arguments for which the repetition settles: shorter replacements, and
            // same-length ones that move a letter b to the left.
            const bool shorter = replacement.size() < pattern.size();
            const bool swap = pattern == QLatin1String("ab") && replacement == QLatin1String("ba");
            if (!shorter && !swap)
                continue;
            for (const QString& text : texts) {
                ASSERT_EQ(ReplaceAll(text, pattern, replacement), RepeatedReplaceFirst(text, pattern, replacement))
                    << "text " << text.toStdString() << " pattern " << pattern.toStdString() << " replacement "
                    << replacement.toStdString();
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 10000);
}

TEST(ReplaceAll, ArgumentsThatWouldNeverSettleStillReturn)
{
    EXPECT_EQ(ReplaceAll(QStringLiteral("abc"), QString(), QString()), QStringLiteral("abc"));
    EXPECT_FALSE(ReplaceAll(QStringLiteral("abc"), QString(), QStringLiteral("x")).isEmpty());
    EXPECT_FALSE(ReplaceAll(QStringLiteral("abc"), QStringLiteral("b"), QStringLiteral("bb")).isEmpty());
}

TEST(RemoveBlanks, RemovesSpacesIdeographicSpacesAndTabsOnly)
{
    EXPECT_EQ(RemoveBlanks(Q(u" R 2.5\u3000X\t1 ")), QStringLiteral("R2.5X1"));
    EXPECT_EQ(RemoveBlanks(Q(u" \u3000\t  ")), QString());
    EXPECT_EQ(RemoveBlanks(Q(u"a\r\nb\u00a0c")), Q(u"a\r\nb\u00a0c"));
    EXPECT_EQ(RemoveBlanks(QString(100000, u' ') + u'x'), QStringLiteral("x"));
}

struct SubCase {
    const char16_t* text;
    int start;
    int count;
    const char16_t* expected;
};

TEST(SubText, TakesAtMostCountCharactersFromAOneBasedStart)
{
    const SubCase cases[] = {
        {u"abcdef", 2, 3, u"bcd"},  {u"abcdef", 0, 2, u"ab"},  {u"abcdef", -7, 2, u"ab"},
        {u"abcdef", 5, 100, u"ef"}, {u"abcdef", 7, 1, u""},    {u"abcdef", 6, 1, u"f"},
        {u"abcdef", 1, 0, u""},     {u"abcdef", 1, -1, u""},   {u"", 1, 1, u""},
        {u"abc", 1, 2147483647, u"abc"},
    };
    for (const SubCase& c : cases)
        EXPECT_EQ(SubText(Q(c.text), c.start, c.count), Q(c.expected)) << c.start << " " << c.count;
}

struct SplitCase {
    const char16_t* text;
    const char16_t* delimiters;
    std::vector<QString> expected;
};

TEST(SplitText, CutsAtRunsOfDelimitersAndNeverGivesAnEmptyItem)
{
    const SplitCase cases[] = {
        {u"R5.000 X10.000 Y20.000", u" ", {"R5.000", "X10.000", "Y20.000"}},
        {u"  a   b ", u" ", {"a", "b"}},
        {u"", u" ", {}},
        {u"a b", u"", {"a b"}},
        {u"", u"", {}},
        {u"a,b;c", u",;", {"a", "b", "c"}},
        {u",;,", u",;", {}},
        {u"\\\\Server\\Share\\\\x", u"\\", {"Server", "Share", "x"}},
    };
    for (const SplitCase& c : cases) {
        const QStringList items = SplitText(Q(c.text), Q(c.delimiters));
        EXPECT_EQ(std::vector<QString>(items.begin(), items.end()), c.expected) << QString(Q(c.text)).toStdString();
    }
}

} // namespace
