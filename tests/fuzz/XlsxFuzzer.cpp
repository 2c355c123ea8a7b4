// The .xlsx layer on workbooks whose XML parts come from the input: the harness zips them with
// fixed parts into a package, opens it as the workbook writer does, fills cells of "Data",
// saves, and opens the saved workbook again. The input holds the parts in this order,
// separated by NUL bytes (which no XML part may hold): the sheet, the workbook, the shared
// strings, the workbook's relationships, the styles, the sheet's relationships, a table over
// the sheet; a part left out or empty is the fixed one below.
#include "platform/BorvaneError.h"
#include "platform/Spreadsheet.h"
#include "tests/fuzz/FuzzCheck.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <zip.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

constexpr const char* kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
    R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)"
    R"(<Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(<Override PartName="/xl/tables/table1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml"/>)"
    R"(</Types>)";

constexpr const char* kPackageRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";

constexpr const char* kCalcChain =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<calcChain xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><c r="D1" i="1"/></calcChain>)";

// Another sheet, whose formulas lose their cached results when the workbook is saved.
constexpr const char* kOtherSheet =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
    R"(<row r="1"><c r="A1"><f>Data!B2*2</f><v>10</v></c></row></sheetData></worksheet>)";

// The parts the input may replace, with the fixed ones.
struct Part {
    const char* name;
    const char* fixed;
};
constexpr std::array<Part, 7> kParts{{
    {"xl/worksheets/sheet1.xml",
     R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
     R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
     R"(<dimension ref="A1:D1"/><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c>)"
     R"(<c r="D1"><f>SUM(B2:B9)</f><v>0</v></c></row></sheetData></worksheet>)"},
    {"xl/workbook.xml",
     R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
     R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
     R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
     R"(<sheets><sheet name="Data" sheetId="1" r:id="rId1"/><sheet name="Other" sheetId="2" r:id="rId5"/></sheets>)"
     R"(<calcPr calcId="191029"/></workbook>)"},
    {"xl/sharedStrings.xml",
     R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
     R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="1" uniqueCount="1">)"
     R"(<si><t>X</t></si></sst>)"},
    {"xl/_rels/workbook.xml.rels",
     R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
     R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
     R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
     R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
     R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
     R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain" Target="calcChain.xml"/>)"
     R"(<Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/>)"
     R"(</Relationships>)"},
    {"xl/styles.xml",
     R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
     R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
     R"(<fonts count="1"><font><sz val="11"/></font></fonts><fills count="1"><fill><patternFill patternType="none"/></fill></fills>)"
     R"(<borders count="1"><border/></borders><cellStyleXfs count="1"><xf/></cellStyleXfs>)"
     R"(<cellXfs count="2"><xf/><xf numFmtId="2" applyNumberFormat="1"/></cellXfs></styleSheet>)"},
    {"xl/worksheets/_rels/sheet1.xml.rels",
     R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
     R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
     R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/table" Target="../tables/table1.xml"/>)"
     R"(</Relationships>)"},
    {"xl/tables/table1.xml",
     R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
     R"(<table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" id="1" name="Holes" displayName="Holes" ref="A1:D2">)"
     R"(<autoFilter ref="A1:D2"/><tableColumns count="4"><tableColumn id="1" name="R"/><tableColumn id="2" name="X"/>)"
     R"(<tableColumn id="3" name="Y"/><tableColumn id="4" name="S"><calculatedColumnFormula>Holes[[#This Row],[X]]*2)"
     R"(</calculatedColumnFormula></tableColumn></tableColumns></table>)"},
}};

// The cells the workbook writer's kind of fill puts: numbers, texts, an empty text (clears),
// a header cell over a shared string, a formula's cell, and the last cell of a sheet.
struct Fill {
    int row, column;
    const char* text;
};
constexpr Fill kFills[] = {
    {2, 1, "R2.500"}, {2, 2, "5.000"}, {2, 3, "-3.250"}, {3, 2, "1e3"},  {3, 3, ""},
    {1, 1, "\xE7\xA9\xB4"}, {1, 4, "7"}, {9, 2, "+.5"},  {1048576, 16384, "x"},
};

QString Folder()
{
    static const QString folder = [] {
        // A memory file system where there is one: every input is written and read back.
        QByteArray pattern = QDir(access("/dev/shm", W_OK) == 0 ? QStringLiteral("/dev/shm") : QDir::tempPath())
                                 .filePath(QStringLiteral("borvane-fuzz-xlsx-XXXXXX"))
                                 .toLocal8Bit();
        FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
        static const std::string remove = pattern.toStdString();
        std::atexit([] { QDir(QString::fromStdString(remove)).removeRecursively(); });
        return QString::fromLocal8Bit(pattern);
    }();
    return folder;
}

bool WritePackage(const QString& path, const std::array<std::string_view, kParts.size()>& parts)
{
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    FUZZ_CHECK(zip != nullptr);
    const auto add = [zip](const char* name, std::string_view data) {
        zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
        FUZZ_CHECK(source != nullptr);
        const zip_int64_t index = zip_file_add(zip, name, source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        FUZZ_CHECK(index >= 0);
        // Stored, not deflated: the time goes into the code under test.
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    };
    add("[Content_Types].xml", kContentTypes);
    add("_rels/.rels", kPackageRels);
    add("xl/calcChain.xml", kCalcChain);
    add("xl/worksheets/sheet2.xml", kOtherSheet);
    for (size_t i = 0; i < kParts.size(); ++i)
        add(kParts[i].name, parts[i]);
    return zip_close(zip) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::array<std::string_view, kParts.size()> parts;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    size_t given = 0;
    for (bool more = true; more && given < kParts.size(); ++given) {
        const size_t end = rest.find('\0');
        more = end != std::string_view::npos;
        const std::string_view part = rest.substr(0, end);
        parts[given] = part.empty() ? std::string_view(kParts[given].fixed) : part;
        rest.remove_prefix(more ? end + 1 : rest.size());
    }
    for (size_t i = given; i < kParts.size(); ++i)
        parts[i] = kParts[i].fixed;
    const QString path = Folder() + QStringLiteral("/Circle.xlsx");
    FUZZ_CHECK(WritePackage(path, parts));

    // A damaged workbook is refused with a message; a workbook that opened and was saved
    // opens again.
    bool saved = false;
    try {
        SpreadsheetApplication excel;
        SpreadsheetWorkbook& workbook = excel.Workbooks().Open(path);
        SpreadsheetWorksheet& sheet = workbook.Worksheets().Item(QStringLiteral("Data"));
        for (const Fill& fill : kFills)
            sheet.Cells(fill.row, fill.column).SetValue(QString::fromUtf8(fill.text));
        workbook.Save();
        saved = true;
        excel.Quit();
    } catch (const BorvaneError& error) {
        if (std::getenv("BORVANE_FUZZ_VERBOSE"))
            std::fprintf(stderr, "refused: %s\n", error.what());
    }
    if (saved) {
        try {
            SpreadsheetApplication excel;
            excel.Workbooks().Open(path).Worksheets().Item(QStringLiteral("Data")).Cells(2, 2).SetValue(QStringLiteral("1"));
        } catch (const BorvaneError& error) {
            std::fprintf(stderr, "the saved workbook does not open again: %s\n", error.what());
            FUZZ_CHECK(false);
        }
    }
    return 0;
}
