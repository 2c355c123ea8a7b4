#include "nc/Ncword.h"
#include "nc/Ncxyz.h"
#include "nc/Vlist.h"

#include "tests/support/QtPrinting.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

QString Q(const char16_t* text) { return QString::fromUtf16(text); }

TEST(qDoubleList, ANewListAnswersNoValueForEveryIndex)
{
    qDoubleList list;
    EXPECT_EQ(list.Count(), 0);
    for (const int index : {0, -5, 7})
        EXPECT_EQ(list.Item(index), NoValue);
    EXPECT_EQ(NoValue, -99991.999);
}

TEST(qDoubleList, ClampsTheIndexIntoRange)
{
    qDoubleList list;
    EXPECT_EQ(list.Add(1.5), 1);
    EXPECT_EQ(list.Add(2.5), 2);
    EXPECT_EQ(list.Add(3.5), 3);
    const std::pair<int, double> cases[] = {{0, 1.5}, {1, 2.5}, {2, 3.5}, {-1, 1.5}, {-2147483647 - 1, 1.5},
                                            {3, 3.5}, {100, 3.5}, {2147483647, 3.5}};
    for (const auto& [index, value] : cases)
        EXPECT_EQ(list.Item(index), value) << index;
    // The marker is a value like any other for the list itself.
    EXPECT_EQ(list.Add(NoValue), 4);
    EXPECT_EQ(list.Item(3), NoValue);
}

TEST(qDoubleList, KeepsManyValuesInOrder)
{
    // Held through the base, as the owners of words do; the destructor is virtual.
    std::unique_ptr<qDoubleList> list = std::make_unique<qNcWord>(QStringLiteral("X"));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(list->Add(i), i + 1);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(list->Item(i), i);
}

struct ValueTextCase {
    const char16_t* letter;
    const char16_t* block;
    const char16_t* expected;
};

TEST(qNcWord, ValueTextTakesTheNumberTextAfterTheLetter)
{
    const ValueTextCase cases[] = {
        {u"X", u"X10.5Y20", u"10.5"},
        {u"X", u"X-3.25 Y1", u"-3.25"},
        {u"X", u"X+.5", u"+.5"},
        {u"X", u"X1.2.3", u"1.2"},
        {u"X", u"X 12", u""},
        {u"X", u"X$abc def", u"$abc def"},
        {u"X", u"123 Y5", u"123"},        // no X: from the start of the block
        {u"X", u"Y5", u""},
        {u"X", u"", u""},
        {u"X", u"X", u""},
        {u"X", u"X--5", u"-"},
        {u"X", u"X.", u"."},
        {u"X", u"X..5", u"."},
        {u"X", u"X12A", u"12"},
        {u"X", u"X1e5", u"1"},
        {u"X", u"X1+2", u"1"},
        {u"X", u"X\uff11", u""},          // a fullwidth digit ends the scan
        {u"X", u"X1 X2", u"1"},
        {u"X", u"x10", u""},
        {u"Z", u"Z5.000 X10.000 Y20.000", u"5.000"},
        {u"Y", u"Z5.000 X10.000 Y20.000", u"20.000"},
        {u"X", u"AX$", u"$"},
    };
    for (const ValueTextCase& c : cases) {
        const qNcWord word(Q(c.letter));
        EXPECT_EQ(word.ValueText(Q(c.block)), Q(c.expected)) << QString(Q(c.block)).toStdString();
        EXPECT_EQ(word.Count(), 0);
    }
}

struct ReadCase {
    const char16_t* block;
    double value;
    const char16_t* text;
};

TEST(qNcWord, ReadAppendsOneValueAndOneText)
{
    const ReadCase cases[] = {
        {u"Z5.000 X10.000 Y20.000", 10.0, u"X10.000"},
        {u"X1 X2", 1.0, u"X1"},
        {u"Y5", NoValue, u""},
        {u"x10", NoValue, u""},
        {u"X--5", 0.0, u"X-"},
        {u"X.", 0.0, u"X."},
        {u"X12A", 12.0, u"X12"},
        {u"X1e5", 1.0, u"X1"},
        {u"X$12", 0.0, u"X$12"},
        {u"", NoValue, u""},
        {u"X+.5", 0.5, u"X+.5"},
        {u"-7 Y1", -7.0, u"X-7"},
    };
    qNcWord word(QStringLiteral("X"));
    EXPECT_EQ(word.LastText(), QString());
    EXPECT_EQ(word.Count(), 0);
    int read = 0;
    for (const ReadCase& c : cases) {
        EXPECT_EQ(word.Read(Q(c.block)), ++read);
        EXPECT_EQ(word.Count(), read);
        EXPECT_EQ(word.TextCount(), read);
        EXPECT_EQ(word.Item(read - 1), c.value) << QString(Q(c.block)).toStdString();
        EXPECT_EQ(word.LastText(), Q(c.text)) << QString(Q(c.block)).toStdString();
    }
    // Every entry stays where it was read.
    for (int i = 0; i < read; ++i)
        EXPECT_EQ(word.Text(i), Q(cases[i].text)) << i;
    EXPECT_EQ(word.Text(-1), QString());
    EXPECT_EQ(word.Text(read), QString());
}

// A "$" text is kept whole, with a NUL and characters beyond ASCII in it, and the texts
// read after it keep their own places.
TEST(qNcWord, DollarTextKeepsEveryCharacter)
{
    const QString dollar = QStringLiteral("$a") + QChar(0) + Q(u"\u7a74b");
    qNcWord word(QStringLiteral("X"));
    word.Read(QStringLiteral("X") + dollar);
    word.Read(QStringLiteral("X1.5"));
    EXPECT_EQ(word.Text(0), QStringLiteral("X") + dollar);
    EXPECT_EQ(word.Text(0).size(), 6);
    EXPECT_EQ(word.Text(1), QStringLiteral("X1.5"));
}

struct BlockRow {
    const char16_t* block;
    int returns;
    double x;
    const char16_t* xText;
    double y;
    const char16_t* yText;
    double z;
    const char16_t* zText;
};

void ExpectRows(const BlockRow* rows, int count)
{
    qNcXYZ reader;
    EXPECT_EQ(reader.BlockCount, 0);
    for (int i = 0; i < count; ++i) {
        const BlockRow& r = rows[i];
        SCOPED_TRACE(QString(Q(r.block)).toStdString());
        EXPECT_EQ(reader.ReadBlock(Q(r.block)), r.returns);
        EXPECT_EQ(reader.BlockCount, r.returns);
        EXPECT_EQ(reader.XWord->Item(i), r.x);
        EXPECT_EQ(reader.XWord->LastText(), Q(r.xText));
        EXPECT_EQ(reader.YWord->Item(i), r.y);
        EXPECT_EQ(reader.YWord->LastText(), Q(r.yText));
        EXPECT_EQ(reader.ZWord->Item(i), r.z);
        EXPECT_EQ(reader.ZWord->LastText(), Q(r.zText));
        for (const qNcWord* word : {reader.XWord.get(), reader.YWord.get(), reader.ZWord.get()}) {
            EXPECT_EQ(word->Count(), r.returns);
            EXPECT_EQ(word->TextCount(), r.returns);
        }
    }
}

TEST(qNcXYZ, AMissingWordRepeatsItsPreviousValue)
{
    const BlockRow table[] = {
        {u"Z5.000 X10.000 Y20.000", 1, 10.0, u"X10.000", 20.0, u"Y20.000", 5.0, u"Z5.000"},
        {u"Z5.000 X30.000", 2, 30.0, u"X30.000", 20.0, u"Y20.000", 5.0, u"Z5.000"},
        {u"Y40 Z3", 3, 30.0, u"X30.000", 40.0, u"Y40", 3.0, u"Z3"},
        {u"X1 Y2 Z", 4, 1.0, u"X1", 2.0, u"Y2", 3.0, u"Z3"},
    };
    ExpectRows(table, 4);
}

TEST(qNcXYZ, AWordIsNoValueUntilItFirstAppears)
{
    const BlockRow table[] = {
        {u"Y5", 1, NoValue, u"", 5.0, u"Y5", NoValue, u""},
        {u"X1", 2, 1.0, u"X1", 5.0, u"Y5", NoValue, u""},
        {u"X 12 Y3", 3, 1.0, u"X1", 3.0, u"Y3", NoValue, u""},
        {u"Z$7", 4, 1.0, u"X1", 3.0, u"Y3", 0.0, u"Z$7"},
        {u"", 5, 1.0, u"X1", 3.0, u"Y3", 0.0, u"Z$7"},
    };
    ExpectRows(table, 5);
}

TEST(qNcXYZ, ReadsTheCircleTableWithItsRadiusAsZ)
{
    qNcXYZ reader;
    reader.ReadBlock(u"Z.400 X-1.000 Y2.000");
    reader.ReadBlock(u"Z2.500 X10.000 Y20.000");
    reader.ReadBlock(u"Z12.000 X0.000 Y-3.500");
    EXPECT_EQ(reader.ZWord->Item(0), 0.4);
    EXPECT_EQ(reader.XWord->Item(0), -1.0);
    EXPECT_EQ(reader.YWord->Item(2), -3.5);
    // The index is clamped: index 5 of three blocks gives block 2.
    EXPECT_EQ(reader.ZWord->Item(5), 12.0);
    EXPECT_EQ(reader.XWord->Item(-1), -1.0);
}

TEST(qNcXY, ReadsXAndYOnly)
{
    qNcXY reader;
    EXPECT_EQ(reader.XWord->Item(0), NoValue);
    EXPECT_EQ(reader.ReadBlock(u"Z9 X1"), 1);
    EXPECT_EQ(reader.ReadBlock(u"Y2"), 2);
    EXPECT_EQ(reader.XWord->Item(1), 1.0);
    EXPECT_EQ(reader.YWord->Item(0), NoValue);
    EXPECT_EQ(reader.YWord->Item(1), 2.0);
    EXPECT_EQ(reader.XWord->Count(), 2);
    // Held through its base class, the block reader is destroyed whole.
    std::unique_ptr<qNcXY> owned = std::make_unique<qNcXYZ>();
    EXPECT_EQ(owned->ReadBlock(u"X1 Y2 Z3"), 1);
}

TEST(qNcXYZ, ReadThroughItsBaseClassKeepsZ)
{
    qNcXYZ reader;
    qNcXY& base = reader;
    base.Reserve(2, 16);
    EXPECT_EQ(base.ReadBlock(u"X1 Y2 Z3"), 1);
    EXPECT_EQ(base.ReadBlock(u"X4"), 2);
    EXPECT_EQ(reader.ZWord->Count(), 2);
    EXPECT_EQ(reader.ZWord->Item(0), 3.0);
    EXPECT_EQ(reader.ZWord->Item(1), 3.0); // repeated, as X and Y are
}

} // namespace
