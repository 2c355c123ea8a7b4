// The shop's tool table: what it reads, in which encodings and layouts, and every table it refuses.

#include "features/ToolTable.h"

#include "tests/support/QtPrinting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iconv.h>

namespace {

using Problem = ToolTableError::Problem;

const QString kDefaultTable = QStringLiteral(BORVANE_DEFAULT_TOOLS);
const char* const kHeader = "kind,dia,pitch,predrill,T,H,cycle,depth,R,Q,P,S,F,name\n";
const char* const kDrill5 = "drill,5,,,8,8,G83,through,3,1.5,,1800,180,ドリル φ5\n";

// Text as Excel saves it on a Japanese desktop (CP932, Microsoft's Shift_JIS).
QByteArray ShiftJis(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    iconv_t cd = iconv_open("CP932", "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    QByteArray out(utf8.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = static_cast<size_t>(utf8.size());
    char* outPtr = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    EXPECT_NE(iconv(cd, &in, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1));
    iconv_close(cd);
    out.resize(out.size() - static_cast<qsizetype>(outLeft));
    return out;
}

// Every field of a row but its line, to compare rows read from different files.
std::string Fields(const ToolRow& r)
{
    const auto opt = [](const std::optional<double>& v) { return v ? std::to_string(*v) : std::string("-"); };
    return ToolKindName(r.kind).toStdString() + " dia=" + std::to_string(r.dia) + "/" + std::to_string(r.diaMilli) +
           " pitch=" + opt(r.pitch) + " predrill=" + opt(r.predrill) + "/" +
           (r.predrillMilli ? std::to_string(*r.predrillMilli) : "-") + " T=" + std::to_string(r.T) +
           " H=" + std::to_string(r.H) + " " + CycleName(r.cycle).toStdString() +
           " depth=" + (r.through ? std::string("through") : std::to_string(r.depth)) + " R=" + std::to_string(r.R) +
           " Q=" + opt(r.Q) + " P=" + opt(r.P) + " S=" + std::to_string(r.S) + " F=" + opt(r.F) +
           " name=" + r.name.toStdString();
}

std::vector<std::string> AllFields(const ToolTable& table)
{
    std::vector<std::string> out;
    for (const ToolRow& row : table.rows)
        out.push_back(Fields(row));
    return out;
}

TEST(ToolTable, RefusesABadTableNamingTheLineAndTheColumn)
{
    struct Case {
        const char* name;
        std::string text;
        Problem problem;
        int line;
        const char* column;
        const char* value;
    };
    const std::string h = kHeader;
    const std::string d5 = kDrill5;
    const Case cases[] = {
        {"unknown kind after a comment", "# tools\n" + h + d5 + "dril,6,,,9,9,G83,through,3,2,,1500,150,x\n",
         Problem::UnknownKind, 4, "kind", "dril"},
        {"the header's spelling names the column", "KIND,Dia,pitch,predrill,T,H,cycle,depth,R,Q,P,S,F,name\nspot drill,10,,,3,3,G81,-2,3,,,1000,100,\n",
         Problem::UnknownKind, 2, "KIND", "spot drill"},
        {"a diameter that is no number", h + "drill,5.5.5,,,8,8,G83,through,3,1.5,,1800,180,\n", Problem::BadNumber, 2,
         "dia", "5.5.5"},
        {"a decimal comma, quoted", h + "drill,\"5,5\",,,8,8,G83,through,3,1.5,,1800,180,\n", Problem::BadNumber, 2, "dia",
         "5,5"},
        {"a zero diameter", h + "drill,0,,,8,8,G83,through,3,1.5,,1800,180,\n", Problem::BadNumber, 2, "dia", "0"},
        {"a speed with a unit", h + "drill,5,,,8,8,G83,through,3,1.5,,1800rpm,180,\n", Problem::BadNumber, 2, "S",
         "1800rpm"},
        {"a bottom above the surface", h + "drill,5,,,8,8,G83,2,3,1.5,,1800,180,\n", Problem::BadNumber, 2, "depth", "2"},
        {"a depth that is neither", h + "drill,5,,,8,8,G83,thru,3,1.5,,1800,180,\n", Problem::BadNumber, 2, "depth",
         "thru"},
        {"an R point below the bottom", h + "spot,10,,,3,3,G81,-2,-3,,,1000,100,\n", Problem::BadNumber, 2, "R", "-3"},
        {"a pitch on a drill", h + "drill,5,0.8,,8,8,G83,through,3,1.5,,1800,180,\n", Problem::BadNumber, 2, "pitch",
         "0.8"},
        {"a predrill on a drill", h + "drill,5,,4,8,8,G83,through,3,1.5,,1800,180,\n", Problem::BadNumber, 2,
         "predrill", "4"},
        {"a predrill wider than the tool", h + "drill,12,,,8,8,G83,through,3,1.5,,800,80,\ncounterbore,11,,12,14,14,G82,-6.5,3,,300,700,70,\n",
         Problem::BadNumber, 3, "predrill", "12"},
        {"a predrill without its drill row", h + d5 + "counterbore,11,,6.6,14,14,G82,-6.5,3,,300,700,70,ザグリ\n",
         Problem::MissingPredrill, 3, "predrill", "6.6"},
        {"a predrill a hundredth off", h + "drill,6.6,,,9,9,G83,through,3,2,,1500,150,\ncounterbore,11,,6.61,14,14,G82,-6.5,3,,300,700,70,\n",
         Problem::MissingPredrill, 3, "predrill", "6.61"},
        {"a reamer is no drill", h + d5 + "drill,5.8,,,24,24,G83,through,3,1.5,,1500,150,\nreamer,6,,5.8,31,31,G85,through,3,,,400,80,\n"
                                          "countersink,8.4,,6,33,33,G82,-4.2,3,,200,600,60,\n",
         Problem::MissingPredrill, 5, "predrill", "6"},
        {"a tap without pitch", h + d5 + "tap,6,,5,20,20,G84,-12,5,,,500,,タップ M6\n", Problem::TapWithoutPitch, 3,
         "pitch", ""},
        {"a tap without a pitch column", std::string("kind,dia,predrill,T,H,cycle,depth,R,Q,P,S,F,name\n") +
                                             "drill,5,,8,8,G83,through,3,1.5,,1800,180,\ntap,6,5,20,20,G84,-12,5,,,500,,\n",
         Problem::TapWithoutPitch, 3, "pitch", ""},
        {"a tap on G81", h + d5 + "tap,6,1.0,5,20,20,G81,-12,5,,,500,,\n", Problem::TapNotG84, 3, "cycle", "G81"},
        {"a drill on G84", h + "drill,5,,,8,8,G84,-10,3,,,1800,180,\n", Problem::TapNotG84, 2, "cycle", "G84"},
        {"two drills of one size", h + d5 + "drill,5.000,,,9,9,G83,through,3,1.5,,1800,180,\n", Problem::Duplicate, 3,
         "dia", "5.000"},
        {"two taps of one size and pitch", h + d5 + "drill,8.8,,,10,10,G83,through,3,2,,1000,100,\n"
                                                    "tap,10,1.5,8.5,22,22,G84,-20,5,,,320,,\ntap,10,1.5,8.8,24,24,G84,-20,5,,,320,,\n",
         Problem::Duplicate, 5, "dia", "10"},
        {"one T on two rows", h + d5 + "drill,6.6,,,8,9,G83,through,3,2,,1500,150,\n", Problem::DuplicateT, 3, "T", "8"},
        {"T zero", h + "drill,5,,,0,8,G83,through,3,1.5,,1800,180,\n", Problem::TOutOfRange, 2, "T", "0"},
        {"H past 9999", h + "drill,5,,,8,10000,G83,through,3,1.5,,1800,180,\n", Problem::TOutOfRange, 2, "H", "10000"},
        {"a negative T", h + "drill,5,,,-8,8,G83,through,3,1.5,,1800,180,\n", Problem::TOutOfRange, 2, "T", "-8"},
        {"a T that is no whole number", h + "drill,5,,,T8,8,G83,through,3,1.5,,1800,180,\n", Problem::BadNumber, 2, "T",
         "T8"},
        {"an unknown cycle", h + "drill,5,,,8,8,G80,through,3,1.5,,1800,180,\n", Problem::UnknownCycle, 2, "cycle", "G80"},
        {"G83 without a peck", h + "drill,5,,,8,8,G83,through,3,,,1800,180,\n", Problem::MissingValue, 2, "Q", ""},
        {"G82 without a dwell", h + d5 + "counterbore,8,,5,26,26,G82,-4.4,3,,,1000,100,\n", Problem::MissingValue, 3, "P",
         ""},
        {"a drill without feed", h + "drill,5,,,8,8,G83,through,3,1.5,,1800,,\n", Problem::MissingValue, 2, "F", ""},
        {"an empty T", h + "drill,5,,,,8,G83,through,3,1.5,,1800,180,\n", Problem::MissingValue, 2, "T", ""},
        {"a short row", h + "drill,5,,,8,8,G83\n", Problem::MissingValue, 2, "depth", ""},
        {"a header without cycle", "kind,dia,pitch,predrill,T,H,depth,R,Q,P,S,F,name\n" + d5, Problem::MissingColumn, 1,
         "cycle", ""},
        {"a counterbore without a predrill column", "kind,dia,T,H,cycle,depth,R,Q,P,S,F\ndrill,5,8,8,G83,through,3,1.5,,1800,180\n"
                                                    "counterbore,8,26,26,G82,-4.4,3,,300,1000,100\n",
         Problem::MissingColumn, 3, "predrill", ""},
        {"an unknown column", "kind,diam,pitch,predrill,T,H,cycle,depth,R,Q,P,S,F,name\n" + d5, Problem::UnknownColumn, 1,
         "diam", "diam"},
        {"a column named twice", "kind,dia,pitch,predrill,T,H,cycle,depth,R,Q,P,S,F,name,T\n" + d5,
         Problem::DuplicateColumn, 1, "T", "T"},
        {"a value past the named columns", h + "drill,5,,,8,8,G83,through,3,1.5,,1800,180,ドリル,余り\n",
         Problem::ExtraValue, 2, "", "余り"},
        {"a quote never closed", h + "drill,5,,,8,8,G83,through,3,1.5,,1800,180,\"ドリル φ5\n" + d5,
         Problem::UnclosedQuote, 2, "name", ""},
        {"only comments and the header", "# nothing yet\n" + h + "\n,,,,\n", Problem::Empty, 0, "", ""},
        {"an empty file", "", Problem::Empty, 0, "", ""},
        {"a byte-order mark and nothing else", "\xEF\xBB\xBF", Problem::Empty, 0, "", ""},
    };
    const QString path = QStringLiteral("/shop/tools.csv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ParseToolTable(QByteArray::fromStdString(c.text), path);
            ADD_FAILURE() << "accepted";
        } catch (const ToolTableError& e) {
            EXPECT_EQ(e.problem(), c.problem) << e.message().toStdString();
            EXPECT_EQ(e.line(), c.line) << e.message().toStdString();
            EXPECT_EQ(e.column(), QString::fromUtf8(c.column)) << e.message().toStdString();
            EXPECT_EQ(e.value, QString::fromUtf8(c.value));
            EXPECT_EQ(e.path(), path);
            EXPECT_EQ(e.kind(), ErrorKind::BadValue);
            // The message names the file, the line and the column it blames.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("The tool table /shop/tools.csv"))) << e.message().toStdString();
            if (c.line > 0) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("line %1").arg(c.line))) << e.message().toStdString();
            }
            if (*c.column) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("\"%1\"").arg(QString::fromUtf8(c.column))))
                    << e.message().toStdString();
            }
        }
    }
}

TEST(ToolTable, MessagesReadAsSentences)
{
    const std::string text = std::string("# tools\n# of the shop\n") + kHeader + "dril,6,,,9,9,G83,through,3,2,,1500,150,\n";
    try {
        ParseToolTable(QByteArray::fromStdString(text), QStringLiteral("/x/tools.csv"));
        FAIL() << "accepted";
    } catch (const ToolTableError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The tool table /x/tools.csv, line 4, column \"kind\": \"dril\" is no tool "
                                              "kind (spot, drill, reamer, counterbore, countersink, tap)."));
    }
    try {
        ParseToolTable(QByteArray("kind,dia,T,H,depth,R,S\n"), QStringLiteral("/x/tools.csv"));
        FAIL() << "accepted";
    } catch (const ToolTableError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("The tool table /x/tools.csv, line 1: the line naming the columns has no column \"cycle\"."));
    }
}

// One table in every form a shop may save it: the rows read are the same.
TEST(ToolTable, ReadsUtf8WithAndWithoutAMarkAndShiftJis)
{
    const QString text = QStringLiteral("# 工具表（ソ表①）\r\n"
                                        "kind,dia,pitch,predrill,T,H,cycle,depth,R,Q,P,S,F,name\r\n"
                                        "drill,5,,,8,8,G83,through,3,1.5,,1800,180,ドリル φ5 ソ表①\r\n"
                                        "tap,6,1.0,5,20,20,G84,-12,5,,,500,,タップ M6～\r\n");
    const QByteArray forms[] = {text.toUtf8(), QByteArray("\xEF\xBB\xBF") + text.toUtf8(), ShiftJis(text)};
    ASSERT_NE(forms[2], forms[0]);
    for (const QByteArray& bytes : forms) {
        const ToolTable table = ParseToolTable(bytes, QStringLiteral("tools.csv"));
        ASSERT_EQ(table.rows.size(), 2u);
        EXPECT_EQ(table.rows[0].name, QStringLiteral("ドリル φ5 ソ表①"));
        EXPECT_EQ(table.rows[1].name, QStringLiteral("タップ M6～"));
        EXPECT_EQ(table.rows[0].line, 3);
        EXPECT_EQ(table.rows[1].line, 4);
        EXPECT_EQ(table.path, QStringLiteral("tools.csv"));
    }
}

TEST(ToolTable, ReadsExcelsQuotingCommentsAndAnyColumnOrder)
{
    // As documented: one drill and the tap it serves.
    const std::string plain = std::string(kHeader) + "drill,6.6,,,9,9,G83,through,3,2,,1500,150,\"ドリル φ6.6, 貫通 \"\"深\"\"\"\n" +
                              "tap,8,1.25,6.6,21,21,G84,-16,5,,,400,,タップ M8\n";
    const ToolTable expected = ParseToolTable(QByteArray::fromStdString(plain), QString());
    ASSERT_EQ(expected.rows.size(), 2u);
    EXPECT_EQ(expected.rows[0].name, QStringLiteral("ドリル φ6.6, 貫通 \"深\""));

    // Another order, every cell quoted, Excel's padding of short rows, comments of every kind,
    // blank and empty rows, mixed line ends, words in capitals.
    const std::string excel =
        "  # a comment after blanks, with \"a stray quote\n"
        "\"# a comment Excel quoted for its commas: kind, dia, …\",,,,,,\r\n"
        "# a padded comment,,,,,,,,,,,,,,,\r\n"
        "\r\n"
        "name,S,F,T,H,kind,cycle,depth,R,Q,P,dia,pitch,predrill,,\r\n"
        ",,,,,,,,,,,,,,,\r\n"
        "\"ドリル φ6.6, 貫通 \"\"深\"\"\",\"1500\",\"150\",\"9\",\"9\",\"Drill\",\"g83\",\"THROUGH\",\"3\",\"2\",,\"6.6\",,,,\r\n"
        "\n"
        "タップ M8,400,,21,21,tap,G84,-16,5,,,8,1.25,6.600,,\r\n";
    const ToolTable table = ParseToolTable(QByteArray::fromStdString(excel), QString());
    EXPECT_EQ(AllFields(table), AllFields(expected));
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.rows[0].line, 7);
    EXPECT_EQ(table.rows[1].line, 9);

    // A quoted name over two lines: the next row keeps its own line number.
    const std::string multiline = std::string(kHeader) + "drill,6.6,,,9,9,G83,through,3,2,,1500,150,\"ドリル\nφ6.6\"\n" +
                                  "tap,8,1.25,6.6,21,21,G84,-16,5,,,400,,\n" + "dril,5,,,8,8,G83,through,3,1.5,,1800,180,\n";
    try {
        ParseToolTable(QByteArray::fromStdString(multiline), QString());
        FAIL() << "accepted";
    } catch (const ToolTableError& e) {
        EXPECT_EQ(e.line(), 5);
    }
}

TEST(ToolTable, ReadsTheRowsValuesAsWritten)
{
    const std::string text = std::string(kHeader) + kDrill5 + "drill,6.6,,,9,9,G83,through,3,2,,1500,150,ドリル φ6.6\n" +
                             "counterbore,11,,6.6,14,14,G82,-6.5,3,,300,700,70,ザグリ φ11\n" +
                             "tap,6,1.0,5,20,20,G84,-12,5,,,500,,タップ M6\n" + "spot,10,,,3,3,G81,-2,3,,,1000,100,\n";
    const ToolTable table = ParseToolTable(QByteArray::fromStdString(text), QString());
    ASSERT_EQ(table.rows.size(), 5u);
    const ToolRow& drill = table.rows[1];
    EXPECT_EQ(drill.diaMilli, 6600);
    EXPECT_TRUE(drill.through);
    EXPECT_DOUBLE_EQ(drill.BottomZ(10), -(10 + 0.3 * 6.6 + 1.0));
    EXPECT_EQ(drill.Q, 2.0);
    EXPECT_FALSE(drill.P);
    const ToolRow& counterbore = table.rows[2];
    EXPECT_EQ(counterbore.predrillMilli, 6600);
    EXPECT_DOUBLE_EQ(counterbore.BottomZ(10), -6.5);
    EXPECT_EQ(counterbore.P, 300.0);
    const ToolRow& tap = table.rows[3];
    EXPECT_EQ(tap.kind, ToolKind::Tap);
    EXPECT_EQ(tap.cycle, CannedCycle::G84);
    EXPECT_FALSE(tap.F);
    EXPECT_DOUBLE_EQ(tap.Feed(), 500.0);
    EXPECT_EQ(tap.T, 20);
    EXPECT_EQ(tap.H, 20);
    EXPECT_EQ(table.rows[4].name, QString());
    EXPECT_TRUE(table.NeedsThickness());
    EXPECT_EQ(table.Find(ToolKind::Tap, 6000), &table.rows[3]);
    EXPECT_EQ(table.Find(ToolKind::Drill, 6000), nullptr);

    // Sizes are the thousandths the report writes: 6.6004 is a φ6.600 drill's hole.
    const std::string near = std::string(kHeader) + "drill,6.6,,,9,9,G81,-10,3,,,1500,150,\n" +
                             "counterbore,11,,6.6004,14,14,G82,-6.5,3,,300,700,70,\n";
    const ToolTable nearTable = ParseToolTable(QByteArray::fromStdString(near), QString());
    EXPECT_EQ(nearTable.rows[1].predrillMilli, 6600);
    EXPECT_FALSE(nearTable.NeedsThickness());
}

TEST(ToolTable, TheDefaultTableHoldsTheCommonSizes)
{
    const ToolTable table = LoadToolTable(kDefaultTable);
    EXPECT_EQ(table.path, kDefaultTable);
    // The tap sizes M3 to M12 with their pitches, each with its tap drill in the table.
    const std::pair<Milli, double> taps[] = {{3000, 0.5},  {4000, 0.7}, {5000, 0.8}, {6000, 1.0},
                                             {8000, 1.25}, {10000, 1.5}, {12000, 1.75}};
    for (const auto& [dia, pitch] : taps) {
        const ToolRow* tap = table.Find(ToolKind::Tap, dia);
        ASSERT_NE(tap, nullptr) << dia;
        EXPECT_EQ(tap->pitch, pitch);
        EXPECT_FALSE(tap->F);
        EXPECT_NE(table.Find(ToolKind::Drill, *tap->predrillMilli), nullptr);
    }
    for (const Milli through : {3400, 4500, 5500, 6600, 9000, 11000, 14000})
        EXPECT_NE(table.Find(ToolKind::Drill, through), nullptr) << through;
    for (const Milli counterbore : {8000, 9500, 11000, 14000, 17500})
        EXPECT_NE(table.Find(ToolKind::Counterbore, counterbore), nullptr) << counterbore;
    int spots = 0, reamers = 0, countersinks = 0;
    for (const ToolRow& row : table.rows) {
        spots += row.kind == ToolKind::Spot;
        reamers += row.kind == ToolKind::Reamer;
        countersinks += row.kind == ToolKind::Countersink;
    }
    EXPECT_GE(spots, 1);
    EXPECT_GE(reamers, 1);
    EXPECT_GE(countersinks, 1);

    // The example rows of the feature mode stand in it as they are.
    const std::string examples = std::string(kHeader) + "spot,10,,,3,3,G81,-2,3,,,1000,100,センタードリル φ10\n" +
                                 "drill,5,,,8,8,G83,through,3,1.5,,1800,180,ドリル φ5\n" +
                                 "drill,6.6,,,9,9,G83,through,3,2,,1500,150,ドリル φ6.6\n" +
                                 "counterbore,11,,6.6,14,14,G82,-6.5,3,,300,700,70,ザグリ φ11\n" +
                                 "tap,6,1.0,5,20,20,G84,-12,5,,,500,,タップ M6\n";
    for (const ToolRow& example : ParseToolTable(QByteArray::fromStdString(examples), QString()).rows) {
        const ToolRow* row = table.Find(example.kind, example.diaMilli);
        ASSERT_NE(row, nullptr) << Fields(example);
        EXPECT_EQ(Fields(*row), Fields(example));
    }
}

TEST(ToolTable, FormatReadsBackAsTheSameTable)
{
    ToolTable table = LoadToolTable(kDefaultTable);
    // Names that need quoting, and values that are no short decimals.
    table.rows[0].name = QStringLiteral("センタ, \"90°\"\nφ10");
    table.rows[1].Q = 2.0 / 3.0;
    table.rows[1].S = 1234.5678901234;
    const QByteArray bytes = FormatToolTable(table);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF" "kind,dia,pitch,predrill,T,H,cycle,depth,R,Q,P,S,F,name,angle,chamfer\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_FALSE(bytes.contains("e+")) << "no exponents";
    const ToolTable back = ParseToolTable(bytes, QStringLiteral("saved.csv"));
    EXPECT_EQ(AllFields(back), AllFields(table));
    EXPECT_EQ(back.rows[0].name, table.rows[0].name);
    EXPECT_EQ(back.rows[1].Q, table.rows[1].Q);
    EXPECT_EQ(back.rows[1].S, table.rows[1].S);
    EXPECT_EQ(FormatToolTable(back), bytes);
    EXPECT_TRUE(bytes.contains("\r\nspot,10,,,3,3,G81,-2,3,,,1000,100,\"センタ, \"\"90°\"\"\nφ10\",,\r\n"));
    EXPECT_TRUE(bytes.contains("\r\ntap,6,1,5,20,20,G84,-12,5,,,500,,タップ M6,,\r\n"));
}

TEST(ToolTable, AFileThatCannotBeReadIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString& path : {dir.filePath(QStringLiteral("missing.csv")), dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        try {
            LoadToolTable(path);
            ADD_FAILURE() << "read";
        } catch (const ToolTableError& e) {
            EXPECT_EQ(e.problem(), Problem::CannotRead);
            EXPECT_EQ(e.kind(), ErrorKind::CannotRead);
            EXPECT_EQ(e.path(), path);
            EXPECT_FALSE(e.systemReason().isEmpty());
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot read the tool table ") + path + u':'))
                << e.message().toStdString();
        }
    }
}

} // namespace
