// The .xlsx automation layer on its own: how values are stored, cells in any order, saving
// again, and the failures of Open and Save.
#include "XlsxTestSupport.h"

#include "platform/Spreadsheet.h"
#include "platform/TextFile.h"
#include "platform/xlsx/Package.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <stdexcept>
#include <string>
#include <variant>

namespace {

class SpreadsheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.path() + QStringLiteral("/book.xlsx");
        ASSERT_TRUE(QFile::copy(QStringLiteral(BORVANE_DEFAULT_WORKBOOK), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }
    QJsonObject DataCells() const
    {
        return ReadWorkbook(path)[QLatin1String("sheets")][QLatin1String("Data")].toObject();
    }

    QTemporaryDir dir;
    QString path;
};

struct StoredValue {
    const char* text;
    std::variant<double, const char*, std::monostate> stored; // number, string, no value
};

// A text becomes a number only when all of it is a plain decimal number; anything the
// spreadsheet would read with a format, a separator or a unit stays the text it was.
const StoredValue kValues[] = {
    {"5.000", 5.0},
    {"-3.250", -3.25},
    {"+.5", 0.5},
    {" 7 ", 7.0},
    {"1e3", 1000.0},
    {"2.5E-1", 0.25},
    {"0.1234567890123456789", 0.123456789012346}, // 15 significant digits
    {"-0.000", 0.0},
    {"000123.4500", 123.45},
    {"-.0001", -0.0001},
    {"12345678901234567890", 1.23456789012346e19},
    {"1,000", "1,000"},
    {"5.000mm", "5.000mm"},
    {"1.2.3", "1.2.3"},
    {"e5", "e5"},
    {"=1+1", "=1+1"},
    {"TRUE", "TRUE"},
    {"a & <b> \"c\"", "a & <b> \"c\""},
    {"  two blanks", "  two blanks"},
    {"穴 φ5", "穴 φ5"},
    {"", std::monostate{}},
};

TEST_F(SpreadsheetTest, StoresPlainDecimalNumbersAsNumbersAndOtherTextsAsStrings)
{
    {
        SpreadsheetApplication app;
        SpreadsheetWorksheet& sheet = app.Workbooks().Open(path).Worksheets().Item(QStringLiteral("Data"));
        int row = 2;
        for (const StoredValue& v : kValues)
            sheet.Cells(row++, 5).SetValue(QString::fromUtf8(v.text));
        app.Workbooks().Open(path); // a second workbook object does not disturb the first
        EXPECT_EQ(app.Workbooks().Count(), 2);
        app.Quit();
    }
    // Quit does not save.
    EXPECT_EQ(DataCells().keys(), QStringList({"A1", "B1", "C1"}));

    SpreadsheetApplication app;
    SpreadsheetWorkbook& book = app.Workbooks().Open(path);
    SpreadsheetWorksheet& sheet = book.Worksheets().Item(QStringLiteral("Data"));
    int row = 2;
    for (const StoredValue& v : kValues)
        sheet.Cells(row++, 5).SetValue(QString::fromUtf8(v.text));
    book.Save();

    const QJsonObject cells = DataCells();
    row = 2;
    for (const StoredValue& v : kValues) {
        const QString name = QStringLiteral("E%1").arg(row++);
        const QJsonObject c = cells.value(name).toObject();
        SCOPED_TRACE(v.text);
        if (const double* number = std::get_if<double>(&v.stored)) {
            EXPECT_NE(c.value(QLatin1String("type")).toString(), QStringLiteral("str"));
            EXPECT_DOUBLE_EQ(c.value(QLatin1String("value")).toDouble(), *number);
        } else if (const char* const* text = std::get_if<const char*>(&v.stored)) {
            EXPECT_EQ(c.value(QLatin1String("type")).toString(), QStringLiteral("str"));
            EXPECT_EQ(c.value(QLatin1String("value")).toString(), QString::fromUtf8(*text));
        } else {
            EXPECT_FALSE(cells.contains(name)); // no cell is made for no value
        }
    }
}

TEST_F(SpreadsheetTest, CellsWrittenInAnyOrderAreStoredInOrderAndSavedAgain)
{
    SpreadsheetApplication app;
    SpreadsheetWorkbook& book = app.Workbooks().Open(path);
    SpreadsheetWorksheet& sheet = book.Worksheets().Item(QStringLiteral("data")); // names compare without case
    EXPECT_EQ(sheet.Name(), QStringLiteral("Data"));
    sheet.Cells(10, 3).SetValue(QStringLiteral("10.3"));
    sheet.Cells(5, 2).SetValue(QStringLiteral("5.2"));
    sheet.Cells(10, 1).SetValue(QStringLiteral("10.1"));
    sheet.Cells(1, 4).SetValue(QStringLiteral("beside the headings"));
    sheet.Cells(5, 2).SetValue(QStringLiteral("5.25")); // written again before saving
    sheet.Cells(1, 2).SetValue(QStringLiteral("X!"));   // over a heading
    book.Save();
    sheet.Cells(3, 28).SetValue(QStringLiteral("3.28"));
    book.Save();

    const QJsonObject workbook = ReadWorkbook(path); // fails unless rows and cells ascend
    const QJsonObject cells = workbook[QLatin1String("sheets")][QLatin1String("Data")].toObject();
    EXPECT_DOUBLE_EQ(cells[QLatin1String("C10")][QLatin1String("value")].toDouble(), 10.3);
    EXPECT_DOUBLE_EQ(cells[QLatin1String("A10")][QLatin1String("value")].toDouble(), 10.1);
    EXPECT_DOUBLE_EQ(cells[QLatin1String("B5")][QLatin1String("value")].toDouble(), 5.25);
    EXPECT_DOUBLE_EQ(cells[QLatin1String("AB3")][QLatin1String("value")].toDouble(), 3.28);
    EXPECT_EQ(cells[QLatin1String("D1")][QLatin1String("value")].toString(), QStringLiteral("beside the headings"));
    EXPECT_EQ(cells[QLatin1String("B1")][QLatin1String("value")].toString(), QStringLiteral("X!"));
    EXPECT_TRUE(cells[QLatin1String("B1")][QLatin1String("bold")].toBool()); // the heading's style stays
    EXPECT_EQ(workbook[QLatin1String("dimensions")][QLatin1String("xl/worksheets/sheet1.xml")].toString(), QStringLiteral("A1:AB10"));
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("book.xlsx")});
}

// Rows handed over whole are written while the package is, straight into the file: the sheet
// comes out byte for byte as the same cells set one by one, past a mebibyte (where it is
// compressed for speed) too; the workbook then goes on as the saved file.
TEST_F(SpreadsheetTest, RowsHandedOverWholeSaveAsTheSameCellsSetOneByOne)
{
    constexpr size_t kRows = 9000;
    const auto text = [](size_t r, size_t k) { return std::to_string(r % 997) + "." + std::to_string((r * 7 + k) % 1000) + "0"; };
    const QString byCells = dir.path() + QStringLiteral("/cells.xlsx");
    const QString byRows = dir.path() + QStringLiteral("/rows.xlsx");
    {
        SpreadsheetApplication app;
        SpreadsheetWorkbook& book = app.Workbooks().Open(path);
        SpreadsheetWorksheet& sheet = book.Worksheets().Item(QStringLiteral("Data"));
        for (size_t r = 0; r < kRows; ++r)
            for (size_t k = 0; k < 3; ++k)
                sheet.Cells(static_cast<int>(r) + 2, static_cast<int>(k) + 1).SetValue(QString::fromStdString(text(r, k)));
        book.SaveAs(byCells);
    }
    SpreadsheetApplication app;
    SpreadsheetWorkbook& book = app.Workbooks().Open(path);
    SpreadsheetWorksheet& sheet = book.Worksheets().Item(QStringLiteral("Data"));
    std::string values[3];
    sheet.SetRows(2, 1, kRows, 3, [&](size_t r, std::string_view* texts) {
        for (size_t k = 0; k < 3; ++k)
            texts[k] = values[k] = text(r, k);
    });
    book.SaveAs(byRows);
    const auto sheetPart = [](const QString& file) {
        return xlsx::PackageReader(file, xlsx::ReadWorkbookFile(file)).ReadPart("xl/worksheets/sheet1.xml", true);
    };
    const std::string expected = sheetPart(byCells);
    ASSERT_GT(expected.size(), size_t(1) << 20);
    EXPECT_TRUE(sheetPart(byRows) == expected);

    sheet.Cells(1, 5).SetValue(QStringLiteral("after"));
    book.Save();
    const QJsonObject workbook = ReadWorkbook(byRows); // fails unless local headers agree with the directory
    const QJsonObject cells = workbook[QLatin1String("sheets")][QLatin1String("Data")].toObject();
    EXPECT_EQ(cells[QLatin1String("E1")][QLatin1String("value")].toString(), QStringLiteral("after"));
    EXPECT_DOUBLE_EQ(cells[QLatin1String("C9001")][QLatin1String("value")].toDouble(), std::stod(text(kRows - 1, 2)));
    EXPECT_EQ(workbook[QLatin1String("dimensions")][QLatin1String("xl/worksheets/sheet1.xml")].toString(), QStringLiteral("A1:E9001"));
    EXPECT_EQ(FolderEntries(dir.path()), (QStringList{QStringLiteral("book.xlsx"), QStringLiteral("cells.xlsx"), QStringLiteral("rows.xlsx")}));
}

// A failure while the rows are written (here the rows' own) ends the save with that failure and
// leaves no file, not even the temporary one.
TEST_F(SpreadsheetTest, AFailureWhileTheRowsAreWrittenLeavesNoFile)
{
    SpreadsheetApplication app;
    SpreadsheetWorkbook& book = app.Workbooks().Open(path);
    std::string value;
    book.Worksheets().Item(QStringLiteral("Data")).SetRows(2, 1, 100000, 2, [&](size_t r, std::string_view* texts) {
        if (r == 60000)
            throw std::runtime_error("no row 60000");
        value = std::to_string(r);
        texts[0] = texts[1] = value;
    });
    try {
        book.SaveAs(dir.path() + QStringLiteral("/out.xlsx"));
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no row 60000");
    }
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("book.xlsx")});
}

TEST_F(SpreadsheetTest, RefusesCellsOutsideTheSheet)
{
    SpreadsheetApplication app;
    SpreadsheetWorksheet& sheet = app.Workbooks().Open(path).Worksheets().Item(QStringLiteral("Data"));
    for (const auto& [row, column] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{1048577, 1}, std::pair{1, 16385}})
        EXPECT_THROW(sheet.Cells(row, column), BorvaneError) << row << "," << column;
    EXPECT_NO_THROW(sheet.Cells(1048576, 16384).SetValue(QStringLiteral("1")));
    EXPECT_EQ(SpreadsheetWorksheet::CellName(1048576, 16384), QStringLiteral("XFD1048576"));
}

// Save writes beside the workbook and puts the result in its place only when it is whole:
// when the place cannot be taken, the error names the file and no temporary file stays.
TEST_F(SpreadsheetTest, ASaveThatCannotReplaceTheFileLeavesNothingBehind)
{
    SpreadsheetApplication app;
    SpreadsheetWorkbook& book = app.Workbooks().Open(path);
    book.Worksheets().Item(QStringLiteral("Data")).Cells(2, 1).SetValue(QStringLiteral("1"));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(path));
    ASSERT_TRUE(QFile(path + QStringLiteral("/inside")).open(QIODevice::WriteOnly));
    try {
        book.Save();
        FAIL() << "no error";
    } catch (const BorvaneError& e) {
        EXPECT_TRUE(e.message().contains(path)) << e.what();
    }
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("book.xlsx")});
    EXPECT_EQ(FolderEntries(path), QStringList{QStringLiteral("inside")});
}

TEST_F(SpreadsheetTest, OpenNamesTheFileThatIsNoWorkbook)
{
    const QString empty = dir.path() + QStringLiteral("/empty.xlsx");
    ASSERT_TRUE(QFile(empty).open(QIODevice::WriteOnly));
    const QString missing = dir.path() + QStringLiteral("/missing.xlsx");
    const QString zipWithoutWorkbook = dir.path() + QStringLiteral("/plain.zip");
    MakeFixture("plainzip", zipWithoutWorkbook);
    for (const auto& [file, says] : {std::pair{empty, "empty"}, std::pair{missing, "no such file"},
                                     std::pair{zipWithoutWorkbook, "no workbook part"}, std::pair{dir.path(), "not a file"}}) {
        SpreadsheetApplication app;
        try {
            app.Workbooks().Open(file);
            ADD_FAILURE() << "no error for " << file.toStdString();
        } catch (const BorvaneError& e) {
            EXPECT_TRUE(e.message().contains(file)) << e.what();
            EXPECT_TRUE(e.message().contains(QLatin1String(says))) << e.what();
        }
    }
}

} // namespace
