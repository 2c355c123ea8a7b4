// The .xlsx layer's pieces on small XML: a sheet part or a table part goes in, the exact XML
// that the save writes comes out.
#include "platform/xlsx/Names.h"
#include "platform/xlsx/Package.h"
#include "platform/xlsx/SaveSteps.h"
#include "platform/xlsx/SheetIndex.h"
#include "platform/xlsx/SheetWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace xlsx;

const std::string kOpen = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
const std::string kClose = "</worksheet>";

SheetIndex Sheet(const std::string& body)
{
    return SheetIndex(QStringLiteral("book.xlsx"), QStringLiteral("Data"), ParseXml(QStringLiteral("book.xlsx"), "xl/worksheets/sheet1.xml", kOpen + body + kClose));
}

std::string Saved(SheetIndex& sheet)
{
    sheet.UpdateDimension();
    std::string xml = SheetWriter(sheet).Worksheet();
    EXPECT_TRUE(xml.starts_with(kOpen) && xml.ends_with(kClose)) << xml;
    return xml.substr(kOpen.size(), xml.size() - kOpen.size() - kClose.size());
}

struct CellCase {
    const char* text;
    const char* xml; // the sheet's body after the text went into B2
};

TEST(SheetWriterTest, WritesOneCellOfEachKind)
{
    const CellCase cases[] = {
        {"5.000", R"(<dimension ref="B2"/><sheetData><row r="2"><c r="B2"><v>5</v></c></row></sheetData>)"},
        {"-3.250", R"(<dimension ref="B2"/><sheetData><row r="2"><c r="B2"><v>-3.25</v></c></row></sheetData>)"},
        {"a<b", R"(<dimension ref="B2"/><sheetData><row r="2"><c r="B2" t="inlineStr"><is><t>a&lt;b</t></is></c></row></sheetData>)"},
        {" x", R"(<dimension ref="B2"/><sheetData><row r="2"><c r="B2" t="inlineStr"><is><t xml:space="preserve"> x</t></is></c></row></sheetData>)"},
        {"", R"(<dimension ref="A1"/><sheetData/>)"},
    };
    for (const CellCase& c : cases) {
        SheetIndex sheet = Sheet("<sheetData/>");
        sheet.SetValue(2, 2, QString::fromUtf8(c.text));
        EXPECT_EQ(Saved(sheet), c.xml) << c.text;
    }
}

TEST(SheetWriterTest, NewCellsGoInOrderBesideTheOldOnesAndTakeTheColumnsFormat)
{
    SheetIndex sheet = Sheet(R"(<dimension ref="A1"/><cols><col min="2" max="3" style="4"/></cols><sheetData><row r="1" spans="1:1"><c r="A1" s="1" t="s"><v>0</v></c></row><row r="3"><c r="C3"><v>7</v></c></row></sheetData>)");
    sheet.SetValue(3, 2, QStringLiteral("1"));
    sheet.SetValue(1, 3, QStringLiteral("2"));
    sheet.SetValue(2, 1, QStringLiteral("3"));
    sheet.SetValue(1, 1, QStringLiteral("R")); // over a shared string
    EXPECT_EQ(Saved(sheet),
              R"(<dimension ref="A1:C3"/><cols><col min="2" max="3" style="4"/></cols><sheetData><row r="1" spans="1:3"><c r="A1" s="1" t="inlineStr"><is><t>R</t></is></c><c r="C1" s="4"><v>2</v></c></row><row r="2"><c r="A2"><v>3</v></c></row><row r="3"><c r="B3" s="4"><v>1</v></c><c r="C3"><v>7</v></c></row></sheetData>)");
    EXPECT_EQ(sheet.OverwrittenSharedStrings(), 1);
}

// Elements of a row other than cells (extensions of other programs) keep their place among the
// old cells; the new cells go in column order, and before the row's extLst, which stays last.
TEST(SheetWriterTest, NewCellsGoInColumnOrderAroundOtherElementsOfTheRow)
{
    SheetIndex sheet = Sheet(R"(<sheetData><row r="2"><x/><c r="B2"><v>1</v></c><y/><c r="E2"><v>5</v></c><extLst><ext uri="{A}"/></extLst></row><row r="3"><x/><c><v>1</v></c></row></sheetData>)");
    for (const uint32_t column : {6u, 4u, 3u, 1u})
        sheet.SetValue(2, column, QString::number(column));
    sheet.SetValue(3, 2, QStringLiteral("2"));
    sheet.SetValue(3, 3, QStringLiteral("3"));
    EXPECT_EQ(Saved(sheet),
              R"(<dimension ref="A2:F3"/><sheetData><row r="2"><x/><c r="A2"><v>1</v></c><c r="B2"><v>1</v></c><y/><c r="C2"><v>3</v></c><c r="D2"><v>4</v></c><c r="E2"><v>5</v></c><c r="F2"><v>6</v></c><extLst><ext uri="{A}"/></extLst></row><row r="3"><x/><c r="A3"><v>1</v></c><c r="B3"><v>2</v></c><c r="C3"><v>3</v></c></row></sheetData>)");
}

// A block of rows handed over whole must come out as the same cells set one by one would: the
// same XML byte for byte, the same merged ranges split, the same shared strings let go, the same
// table grown. Each case is a sheet and a table of texts from row 2, column 1 (the block).
struct BlockCase {
    const char* name;
    const char* body;
    std::vector<std::vector<const char*>> rows;
    const char* table = nullptr; // a table part over the sheet, grown by both
};

const BlockCase kBlockCases[] = {
    {"empty sheet, column formats", R"(<cols><col min="2" max="3" style="4"/></cols><sheetData/>)",
     {{"5.000", "10.000", "20.000"}, {"12.500", "-3.250", "0.000"}, {".500", "1.000", "2.000"}}},
    {"no cell table", R"(<sheetPr/><dimension ref="A1"/><pageMargins/>)", {{"1", "2"}, {"3", "4"}}},
    {"rows of the part in and after the block",
     R"(<sheetData><row r="1" spans="1:1"><c r="A1" s="1" t="s"><v>0</v></c></row><row r="3" spans="2:2" s="7" customFormat="1"><c r="B3" t="s"><v>1</v></c><extLst><ext uri="{A}"/></extLst></row><row r="9"><c r="A9"><v>9</v></c></row></sheetData>)",
     {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}}},
    {"texts, blanks and empty cells", R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>)",
     {{"a<b", " x", "1e3"}, {"穴 φ5", "", "=1+1"}, {"-0.000", "_x0041_", "2"}}},
    {"merged ranges crossed and beside",
     R"(<sheetData><row r="3"><c r="A3" s="2"/></row></sheetData><mergeCells count="3"><mergeCell ref="A3:C3"/><mergeCell ref="E1:F1"/><mergeCell ref="B1:B2"/></mergeCells>)",
     {{"1", "2", "3"}, {"4", "5", "6"}}},
    {"a table with a calculated column",
     R"(<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row><row r="2"><c r="D2" s="5"><f>HoleTable[[#This Row],[R]]*2</f></c></row></sheetData>)",
     {{"21", "22", "23"}, {"31", "32", "33"}, {"41", "42", "43"}},
     R"(<table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ref="A1:D2"><tableColumns count="4"><tableColumn id="1" name="R"/><tableColumn id="2" name="X"/><tableColumn id="3" name="Y"/><tableColumn id="4" name="D"><calculatedColumnFormula>HoleTable[[#This Row],[R]]*2</calculatedColumnFormula></tableColumn></tableColumns></table>)"},
};

struct SavedSheet {
    std::string xml, table;
    int unmerged = 0, sharedStrings = 0;
};

// The save's steps on one sheet, in the order the workbook's save takes them.
SavedSheet SaveSteps(SheetIndex& sheet, const char* tableXml)
{
    SavedSheet saved;
    saved.unmerged = sheet.UnmergeWrittenRanges();
    if (tableXml) {
        XmlPart table = ParseXml(QStringLiteral("book.xlsx"), "t.xml", tableXml);
        EXPECT_TRUE(GrowTable(table.doc->document_element(), sheet));
        saved.table = SerializePart(table);
    }
    sheet.ApplyBlockToIndexedRows();
    StripCachedFormulaValues(sheet.Root());
    sheet.UpdateDimension();
    saved.xml = SheetWriter(sheet).Worksheet();
    saved.sharedStrings = sheet.OverwrittenSharedStrings();
    return saved;
}

TEST(SheetStreamTest, ABlockOfRowsComesOutAsTheSameCellsSetOneByOne)
{
    for (const BlockCase& c : kBlockCases) {
        const size_t width = c.rows.front().size();
        SheetIndex oneByOne = Sheet(c.body);
        for (size_t r = 0; r < c.rows.size(); ++r)
            for (size_t k = 0; k < width; ++k)
                oneByOne.SetValue(static_cast<uint32_t>(r + 2), static_cast<uint32_t>(k + 1), QString::fromUtf8(c.rows[r][k]));
        SheetIndex block = Sheet(c.body);
        size_t asked = 0;
        block.SetRows({2, 1, static_cast<uint32_t>(c.rows.size()), static_cast<uint32_t>(width), [&](size_t index, std::string_view* texts) {
                           ++asked;
                           for (size_t k = 0; k < width; ++k)
                               texts[k] = c.rows[index][k];
                       }});
        const SavedSheet expected = SaveSteps(oneByOne, c.table);
        const SavedSheet got = SaveSteps(block, c.table);
        EXPECT_EQ(got.xml, expected.xml) << c.name;
        EXPECT_EQ(got.table, expected.table) << c.name;
        EXPECT_EQ(got.unmerged, expected.unmerged) << c.name;
        EXPECT_EQ(got.sharedStrings, expected.sharedStrings) << c.name;
        EXPECT_GE(asked, c.rows.size()) << c.name;
    }
}

// Pieces of the stream add up to the whole part, whatever their number; the block is asked
// for its rows in order, once each where no row of the part stands.
TEST(SheetStreamTest, TheStreamAsksForEachRowOnceInOrder)
{
    SheetIndex sheet = Sheet(R"(<sheetData><row r="1"><c r="A1"><v>0</v></c></row></sheetData>)");
    std::vector<size_t> asked;
    std::string text;
    sheet.SetRows({2, 2, 1000, 2, [&](size_t index, std::string_view* texts) {
                       asked.push_back(index);
                       text = std::to_string(index);
                       texts[0] = text;
                       texts[1] = "x";
                   }});
    sheet.UpdateDimension();
    std::string whole;
    size_t pieces = 0;
    SheetStream stream(sheet);
    while (stream.Next(whole))
        ++pieces;
    EXPECT_GT(pieces, 1000u);
    ASSERT_EQ(asked.size(), 1000u);
    for (size_t i = 0; i < asked.size(); ++i)
        ASSERT_EQ(asked[i], i);
    EXPECT_NE(whole.find(R"(<dimension ref="A1:C1001"/>)"), std::string::npos);
    EXPECT_TRUE(whole.ends_with(R"(<row r="1001"><c r="B1001"><v>999</v></c><c r="C1001" t="inlineStr"><is><t>x</t></is></c></row></sheetData></worksheet>)"))
        << whole.substr(whole.size() - 200);
}

// A block that reaches past the sheet's last row or column is refused before anything is saved.
TEST(SheetStreamTest, ABlockOutsideTheSheetIsRefused)
{
    SheetIndex sheet = Sheet("<sheetData/>");
    const auto none = [](size_t, std::string_view*) {};
    EXPECT_THROW(sheet.SetRows({2, 1, kMaxRows, 3, none}), WorkbookError);
    EXPECT_THROW(sheet.SetRows({1, kMaxColumns, 1, 2, none}), WorkbookError);
    EXPECT_NO_THROW(sheet.SetRows({1, 1, kMaxRows, 3, none}));
}

TEST(SaveStepsTest, FormulaCellsLoseTheirCachedResults)
{
    SheetIndex sheet = Sheet(R"(<sheetData><row r="1"><c r="A1"><f>SUM(B:B)</f><v>3</v></c><c r="B1" t="str"><f>"a"&amp;"b"</f><v>ab</v></c><c r="C1"><v>9</v></c></row></sheetData>)");
    EXPECT_TRUE(StripCachedFormulaValues(sheet.Root()));
    EXPECT_EQ(Saved(sheet), R"(<dimension ref="A1:C1"/><sheetData><row r="1"><c r="A1"><f>SUM(B:B)</f></c><c r="B1" t="str"><f>"a"&amp;"b"</f></c><c r="C1"><v>9</v></c></row></sheetData>)");
    EXPECT_FALSE(StripCachedFormulaValues(sheet.Root()));
}

TEST(SaveStepsTest, MergedRangesHoldingWrittenCellsAreSplit)
{
    const std::string data = R"(<sheetData><row r="1"><c r="A1" s="2"/></row></sheetData>)";
    {
        SheetIndex sheet = Sheet(data + R"(<mergeCells count="3"><mergeCell ref="A2:C2"/><mergeCell ref="E1:F1"/><mergeCell ref="B3:B4"/></mergeCells>)");
        sheet.SetValue(2, 2, QStringLiteral("1"));
        sheet.SetValue(4, 2, QStringLiteral("2"));
        EXPECT_EQ(sheet.UnmergeWrittenRanges(), 2);
        EXPECT_EQ(Saved(sheet), R"(<dimension ref="A1:B4"/><sheetData><row r="1"><c r="A1" s="2"/></row><row r="2"><c r="B2"><v>1</v></c></row><row r="4"><c r="B4"><v>2</v></c></row></sheetData><mergeCells count="1"><mergeCell ref="E1:F1"/></mergeCells>)");
    }
    {
        // The last range gone, the empty list goes too.
        SheetIndex sheet = Sheet(data + R"(<mergeCells count="1"><mergeCell ref="A1:C1"/></mergeCells>)");
        sheet.SetValue(1, 3, QStringLiteral("1"));
        EXPECT_EQ(sheet.UnmergeWrittenRanges(), 1);
        EXPECT_EQ(Saved(sheet), R"(<dimension ref="A1:C1"/><sheetData><row r="1"><c r="A1" s="2"/><c r="C1"><v>1</v></c></row></sheetData>)");
    }
}

std::string Serialized(const XmlPart& part)
{
    return SerializePart(part);
}

TEST(SaveStepsTest, ATableOverTheWrittenRowsGrowsWithThemAndFillsItsCalculatedColumn)
{
    SheetIndex sheet = Sheet(R"(<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row><row r="2"><c r="D2" s="5"><f>HoleTable[[#This Row],[R]]*2</f></c></row></sheetData>)");
    for (uint32_t row = 2; row <= 4; ++row)
        for (uint32_t column = 1; column <= 3; ++column)
            sheet.SetValue(row, column, QString::number(row * 10 + column));
    XmlPart table = ParseXml(QStringLiteral("book.xlsx"), "xl/tables/table1.xml",
                             R"(<table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" id="1" name="HoleTable" displayName="HoleTable" ref="A1:D2"><autoFilter ref="A1:D2"/><tableColumns count="4"><tableColumn id="1" name="R"/><tableColumn id="2" name="X"/><tableColumn id="3" name="Y"/><tableColumn id="4" name="D"><calculatedColumnFormula>HoleTable[[#This Row],[R]]*2</calculatedColumnFormula></tableColumn></tableColumns></table>)");
    ASSERT_TRUE(GrowTable(table.doc->document_element(), sheet));
    EXPECT_EQ(Serialized(table),
              R"(<table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" id="1" name="HoleTable" displayName="HoleTable" ref="A1:D4"><autoFilter ref="A1:D4"/><tableColumns count="4"><tableColumn id="1" name="R"/><tableColumn id="2" name="X"/><tableColumn id="3" name="Y"/><tableColumn id="4" name="D"><calculatedColumnFormula>HoleTable[[#This Row],[R]]*2</calculatedColumnFormula></tableColumn></tableColumns></table>)");
    EXPECT_EQ(Saved(sheet),
              R"(<dimension ref="A1:D4"/><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row><row r="2"><c r="A2"><v>21</v></c><c r="B2"><v>22</v></c><c r="C2"><v>23</v></c><c r="D2" s="5"><f>HoleTable[[#This Row],[R]]*2</f></c></row><row r="3"><c r="A3"><v>31</v></c><c r="B3"><v>32</v></c><c r="C3"><v>33</v></c><c r="D3" s="5"><f>HoleTable[[#This Row],[R]]*2</f></c></row><row r="4"><c r="A4"><v>41</v></c><c r="B4"><v>42</v></c><c r="C4"><v>43</v></c><c r="D4" s="5"><f>HoleTable[[#This Row],[R]]*2</f></c></row></sheetData>)");
}

TEST(SaveStepsTest, TablesAwayFromTheWrittenRowsStayAsTheyAre)
{
    SheetIndex sheet = Sheet("<sheetData/>");
    sheet.SetValue(2, 1, QStringLiteral("1"));
    sheet.SetValue(5, 1, QStringLiteral("1"));
    for (const char* ref : {"F1:G2", "A1:C9", "A3:C4"}) { // beside, already longer, below the header rows
        XmlPart table = ParseXml(QStringLiteral("book.xlsx"), "t.xml",
                                 std::string(R"(<table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ref=")") + ref + R"("/>)");
        EXPECT_FALSE(GrowTable(table.doc->document_element(), sheet)) << ref;
    }
    XmlPart totals = ParseXml(QStringLiteral("book.xlsx"), "t.xml",
                              R"(<table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ref="A1:C3" totalsRowCount="1"/>)");
    EXPECT_FALSE(GrowTable(totals.doc->document_element(), sheet));
}

TEST(SaveStepsTest, SharedStringCountStaysTrue)
{
    const char* cases[][2] = {
        {R"(<sst xmlns="m" count="6" uniqueCount="3"/>)", R"(<sst xmlns="m" count="4" uniqueCount="3"/>)"},
        {R"(<sst xmlns="m" count="1" uniqueCount="3"/>)", R"(<sst xmlns="m" uniqueCount="3"/>)"},
        {R"(<sst xmlns="m" count="x" uniqueCount="3"/>)", R"(<sst xmlns="m" uniqueCount="3"/>)"},
    };
    for (const auto& c : cases) {
        XmlPart part = ParseXml(QStringLiteral("book.xlsx"), "xl/sharedStrings.xml", c[0]);
        EXPECT_TRUE(CorrectSharedStringCount(part.doc->document_element(), 2));
        EXPECT_EQ(Serialized(part), c[1]);
    }
}

TEST(PackageTest, RefusesDuplicateAttributesAndKeepsAByteOrderMark)
{
    try {
        ParseXml(QStringLiteral("/t/Circle.xlsx"), "xl/styles.xml", R"(<a><b x="1" y="2" x="3"/></a>)");
        FAIL() << "no error";
    } catch (const WorkbookError& e) {
        EXPECT_EQ(e.kind(), WorkbookError::Kind::Damaged);
        EXPECT_EQ(e.message(), QStringLiteral("The workbook /t/Circle.xlsx is damaged: its part xl/styles.xml is not well-formed XML "
                                              "(the element <b> has an attribute twice)."));
    }
    const std::u16string text = u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?><a x=\"1\"/>";
    const std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    XmlPart part = ParseXml(QStringLiteral("book.xlsx"), "xl/workbook.xml", bytes);
    part.doc->document_element().attribute("x").set_value("2");
    const std::string saved = SerializePart(part);
    EXPECT_EQ(saved.substr(0, 2), std::string("\xFF\xFE", 2));
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(saved.data() + 2), static_cast<qsizetype>(saved.size() / 2 - 1)),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a x=\"2\"/>"));
}

TEST(NamesTest, RangesAndTargets)
{
    CellRange range;
    ASSERT_TRUE(ParseRange("$B$3:A1", range));
    EXPECT_EQ(RangeText(range), "A1:B3");
    ASSERT_TRUE(ParseRange("XFD1048576", range));
    EXPECT_EQ(RangeText(range), "XFD1048576");
    EXPECT_FALSE(ParseRange("A0", range));
    EXPECT_FALSE(ParseRange("XFE1", range));
    EXPECT_EQ(ResolveTarget("xl/workbook.xml", "worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(ResolveTarget("xl/worksheets/sheet1.xml", "../tables/table1.xml"), "xl/tables/table1.xml");
    EXPECT_EQ(ResolveTarget("xl/workbook.xml", "/xl/styles.xml"), "xl/styles.xml");
    EXPECT_EQ(RelationshipsPartOf("xl/worksheets/sheet1.xml"), "xl/worksheets/_rels/sheet1.xml.rels");
}

} // namespace

namespace {

// A workbook made from a template (.xltx, .xltm) is a workbook: its main part says so, or
// Excel refuses the file under a workbook's name.
TEST(SaveStepsTest, ATemplatesMainPartBecomesAWorkbooksAndMacrosAreRecognised)
{
    const std::string types = R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.ms-excel.template.macroEnabled.main+xml"/></Types>)";
    XmlPart part = ParseXml(QStringLiteral("book.xlsx"), "[Content_Types].xml", types);
    const pugi::xml_node root = part.doc->document_element();
    EXPECT_TRUE(IsMacroEnabledType(ContentTypeOf(root, "xl/workbook.xml")));
    EXPECT_EQ(ContentTypeOf(root, "xl/styles.xml"), "application/xml");
    ASSERT_TRUE(TemplateTypeToWorkbookType(root, "xl/workbook.xml"));
    EXPECT_EQ(ContentTypeOf(root, "xl/workbook.xml"), "application/vnd.ms-excel.sheet.macroEnabled.main+xml");
    EXPECT_FALSE(TemplateTypeToWorkbookType(root, "xl/workbook.xml"));
    EXPECT_FALSE(IsMacroEnabledType("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"));
}

} // namespace
