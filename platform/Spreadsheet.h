#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

// A small spreadsheet-automation interface in the manner of an office suite's object model:
// application -> workbooks -> workbook -> worksheets -> worksheet -> cell. Its implementation
// edits the .xlsx package directly (libzip for the package, pugixml for the parts); no
// spreadsheet program runs.
//
// What changes on Save: the cells set through the interface, the sheet's <dimension>, full
// recalculation on load in the workbook part, and the calculation chain (part, content-type
// override and relationship), which goes so that formulas elsewhere are recalculated when the
// workbook is next opened; the cached results of formula cells go too, so that readers which
// do not recalculate on load show nothing stale. Tables over the written rows grow down to the
// last of them, merged ranges that hold a written cell are split, and the shared strings'
// count stays true. Every other part stays byte for byte as it was.
//
// A value put as text is stored as a number when the whole text, blanks around it aside, is a
// plain decimal number: an optional sign, digits with an optional decimal point (a point,
// whatever the locale) and an optional exponent ("5.000", "-3.250", "+.5", "1e3"); the number
// keeps 15 significant digits, as the spreadsheet programs keep it. Any other text (thousands
// separators, currency, percent, dates, "TRUE", a leading "=") is stored as a string, so that
// nothing is guessed. An empty text clears the cell's value and keeps its style.
//
// Every failure throws WorkbookError (a BorvaneError with a kind) with a message that names the
// file (and the part or cell where one is at fault). Objects handed out by reference live as long as the application object or until
// Quit.

class SpreadsheetWorkbook;
class SpreadsheetWorksheet;

class SpreadsheetCell {
public:
    SpreadsheetCell(SpreadsheetWorksheet& sheet, int row, int column) : m_sheet(&sheet), m_row(row), m_column(column) {}
    void SetValue(const QString& text);
    int Row() const { return m_row; }
    int Column() const { return m_column; }

private:
    SpreadsheetWorksheet* m_sheet;
    int m_row;
    int m_column;
};

class SpreadsheetWorksheet {
public:
    ~SpreadsheetWorksheet();
    SpreadsheetWorksheet(const SpreadsheetWorksheet&) = delete;
    SpreadsheetWorksheet& operator=(const SpreadsheetWorksheet&) = delete;

    // Row first, then column, both from 1. Throws for a position outside the sheet.
    SpreadsheetCell Cells(int row, int column);

    // Rows handed over whole, for a fill too large to keep cell by cell: the cells of the rows
    // firstRow .. firstRow + count - 1 and the columns firstColumn .. firstColumn + width - 1
    // take the texts that values(index, texts) puts into texts[0 .. width) for the row `index`
    // (0: the first), each stored as SetValue stores it (an empty text leaves its cell as
    // SetValue leaves it). The save asks for the rows in order while it writes them straight
    // into the file, and asks again for a row that meets a row the sheet already holds; so the
    // texts must stay valid until the save, and each only until the next call. One block per
    // sheet and save: a new one takes the place of the last. Cells set one by one stay as they
    // are where the block does not cover them. Throws for rows or columns outside the sheet.
    using RowValues = std::function<void(size_t index, std::string_view* texts)>;
    void SetRows(int firstRow, int firstColumn, size_t count, int width, RowValues values);
    QString Name() const;

    // The cell's address as the user sees it ("A1"), for messages.
    static QString CellName(int row, int column);
    // How many merged ranges the last save split because written cells stood in them.
    int UnmergedRanges() const;

private:
    friend class SpreadsheetCell;
    friend class SpreadsheetWorksheets;
    friend class SpreadsheetWorkbook;
    struct Impl;
    explicit SpreadsheetWorksheet(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

class SpreadsheetWorksheets {
public:
    // The worksheet of that name (compared without regard to case, as the spreadsheet programs
    // compare sheet names). Throws when the workbook has none.
    SpreadsheetWorksheet& Item(const QString& name);

private:
    friend class SpreadsheetWorkbook;
    explicit SpreadsheetWorksheets(SpreadsheetWorkbook& workbook) : m_workbook(workbook) {}
    SpreadsheetWorkbook& m_workbook;
};

class SpreadsheetWorkbook {
public:
    ~SpreadsheetWorkbook();
    SpreadsheetWorkbook(const SpreadsheetWorkbook&) = delete;
    SpreadsheetWorkbook& operator=(const SpreadsheetWorkbook&) = delete;

    SpreadsheetWorksheets& Worksheets() { return m_worksheets; }
    // Writes the workbook back to the file it was opened from: beside it first, then in its
    // place, so a failure leaves the file as it was.
    void Save();
    // Writes the workbook to another file (beside it first, then in its place) and goes on as
    // that file. beforeReplace runs when the new file is complete, just before it takes the
    // place: the moment to move an old file there away.
    void SaveAs(const QString& path, const std::function<void()>& beforeReplace = {});
    const QString& FullName() const;
    // Whether the workbook is of the macro-enabled form (.xlsm): a plain name would not open.
    bool MacroEnabled() const;

    struct Impl; // the package behind the workbook, in Spreadsheet.cpp

private:
    friend class SpreadsheetWorkbooks;
    friend class SpreadsheetWorksheets;
    explicit SpreadsheetWorkbook(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
    SpreadsheetWorksheets m_worksheets{*this};
};

class SpreadsheetWorkbooks {
public:
    // Opens an .xlsx workbook. Throws when the file is not a regular file, cannot be read, is a
    // compound file (encrypted or .xls), is not a zip archive, has no workbook part, a part with
    // a bad checksum or a part that is not well-formed XML.
    SpreadsheetWorkbook& Open(const QString& path);
    int Count() const { return static_cast<int>(m_open.size()); }

private:
    friend class SpreadsheetApplication;
    SpreadsheetWorkbooks() = default;
    std::vector<std::unique_ptr<SpreadsheetWorkbook>> m_open;
};

class SpreadsheetApplication {
public:
    SpreadsheetApplication() = default;
    SpreadsheetApplication(const SpreadsheetApplication&) = delete;
    SpreadsheetApplication& operator=(const SpreadsheetApplication&) = delete;

    // Nothing is shown on screen; kept so the calls of an automation session read as they do
    // against a spreadsheet program.
    void SetVisible(bool visible) { m_visible = visible; }
    bool Visible() const { return m_visible; }
    SpreadsheetWorkbooks& Workbooks() { return m_workbooks; }
    // Closes every workbook without saving it.
    void Quit() { m_workbooks.m_open.clear(); }

private:
    bool m_visible = false;
    SpreadsheetWorkbooks m_workbooks;
};
