#include "platform/Spreadsheet.h"

#include "platform/AtomicFile.h"
#include "platform/xlsx/Names.h"
#include "platform/xlsx/Package.h"
#include "platform/xlsx/SaveSteps.h"
#include "platform/xlsx/SheetIndex.h"
#include "platform/xlsx/SheetWriter.h"
#include "platform/xlsx/XmlNames.h"

#include <zlib.h>

#include <map>
#include <optional>
#include <string>

using namespace xlsx;
using Kind = WorkbookError::Kind;

struct SpreadsheetWorksheet::Impl {
    Impl(SpreadsheetWorkbook::Impl& owner, std::unique_ptr<SheetIndex> index)
        : book(&owner), sheet(std::move(index)), name(sheet->Name()), part(sheet->Part().name)
    {
    }
    // The index, read again from the saved file after a save that wrote rows of a block (the
    // index does not hold them).
    SheetIndex& Index();

    SpreadsheetWorkbook::Impl* book;
    std::unique_ptr<SheetIndex> sheet; // none after a save that wrote a block, until used again
    QString name;
    std::string part;
    int unmerged = 0;
};

struct SpreadsheetWorkbook::Impl {
    QString path;
    // The package as it was read, or (after a save, when asked for) as the file now holds it.
    const QByteArray& Bytes()
    {
        if (!loaded) {
            bytes = ReadWorkbookFile(path);
            loaded = true;
        }
        return bytes;
    }
    QByteArray bytes;
    bool loaded = false;
    XmlPart workbook;
    XmlPart workbookRels;
    std::string mainContentType;
    std::map<QString, std::unique_ptr<SpreadsheetWorksheet>> sheets; // by the name asked for, folded

    [[noreturn]] void Fail(Kind kind, const QString& what, const QString& detail) const
    {
        throw WorkbookError(kind, QStringLiteral("The workbook %1 %2").arg(path, what), path, detail)
            .WithDamage(WorkbookError::Damage::BadSheet);
    }
    // The parts the workbook's relationships of a type lead to.
    std::vector<std::string> RelatedParts(std::string_view type) const;
};

std::vector<std::string> SpreadsheetWorkbook::Impl::RelatedParts(std::string_view type) const
{
    std::vector<std::string> parts;
    for (pugi::xml_node rel = workbookRels.doc->document_element().first_child(); rel; rel = rel.next_sibling())
        if (IsElement(rel, kPackageRelNs, "Relationship") && EndsWith(rel.attribute("Type").value(), type)
            && !EqualsNoCase(rel.attribute("TargetMode").value(), "External"))
            parts.push_back(ResolveTarget(workbook.name, rel.attribute("Target").value()));
    return parts;
}

// ---------------------------------------------------------------------------------------------
// Opening

SpreadsheetWorkbook::SpreadsheetWorkbook(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
SpreadsheetWorkbook::~SpreadsheetWorkbook() = default;

const QString& SpreadsheetWorkbook::FullName() const
{
    return m_impl->path;
}

bool SpreadsheetWorkbook::MacroEnabled() const
{
    return IsMacroEnabledType(m_impl->mainContentType);
}

SpreadsheetWorkbook& SpreadsheetWorkbooks::Open(const QString& path)
{
    auto impl = std::make_unique<SpreadsheetWorkbook::Impl>();
    impl->path = path;
    const PackageReader package(path, impl->Bytes());
    // The workbook part is the target of the package's officeDocument relationship.
    const XmlPart rootRels = package.ParsePart("_rels/.rels", false);
    std::string workbookPart;
    if (rootRels.doc) {
        const pugi::xml_node relationships = rootRels.doc->document_element();
        for (pugi::xml_node rel = relationships.first_child(); rel; rel = rel.next_sibling()) {
            if (IsElement(rel, kPackageRelNs, "Relationship") && EndsWith(rel.attribute("Type").value(), "/officeDocument")
                && !EqualsNoCase(rel.attribute("TargetMode").value(), "External")) {
                workbookPart = ResolveTarget("", rel.attribute("Target").value());
                break;
            }
        }
    }
    if (workbookPart.empty() || !package.Has(workbookPart))
        throw WorkbookError(Kind::NotAWorkbook, QStringLiteral("The file %1 is not an Excel workbook: it has no workbook part.").arg(path),
                            path);
    // Every part is read through once: what is copied raw on saving must be sound.
    package.VerifyParts();
    impl->workbook = package.ParsePart(workbookPart, true);
    if (!IsElement(impl->workbook.doc->document_element(), kMainNs, "workbook"))
        throw WorkbookError(Kind::NotAWorkbook, QStringLiteral("The file %1 is not an Excel workbook: its main part %2 is no workbook.")
                                                    .arg(path, QString::fromStdString(impl->workbook.name)),
                            path);
    impl->workbookRels = package.ParsePart(RelationshipsPartOf(impl->workbook.name), true);
    const XmlPart types = package.ParsePart("[Content_Types].xml", false);
    if (types.doc)
        impl->mainContentType = ContentTypeOf(types.doc->document_element(), impl->workbook.name);

    m_open.push_back(std::unique_ptr<SpreadsheetWorkbook>(new SpreadsheetWorkbook(std::move(impl))));
    return *m_open.back();
}

SpreadsheetWorksheet& SpreadsheetWorksheets::Item(const QString& name)
{
    SpreadsheetWorkbook::Impl& book = *m_workbook.m_impl;
    const QString key = name.toCaseFolded();
    if (const auto found = book.sheets.find(key); found != book.sheets.end())
        return *found->second;

    pugi::xml_node workbook = book.workbook.doc->document_element();
    const pugi::xml_node sheets = ChildElement(workbook, kMainNs, "sheets");
    pugi::xml_node sheet;
    for (pugi::xml_node s = sheets.first_child(); s; s = s.next_sibling())
        if (IsElement(s, kMainNs, "sheet") && QString::fromUtf8(s.attribute("name").value()).toCaseFolded() == key) {
            sheet = s;
            break;
        }
    if (!sheet)
        book.Fail(Kind::NoSheet, QStringLiteral("has no sheet \"%1\".").arg(name), name);
    const std::string id = NamespacedAttribute(sheet, kRelNs, "id").value();
    std::string target;
    for (pugi::xml_node rel = book.workbookRels.doc->document_element().first_child(); rel; rel = rel.next_sibling())
        if (IsElement(rel, kPackageRelNs, "Relationship") && id == rel.attribute("Id").value()
            && !EqualsNoCase(rel.attribute("TargetMode").value(), "External")) {
            target = ResolveTarget(book.workbook.name, rel.attribute("Target").value());
            break;
        }
    if (id.empty() || target.empty())
        book.Fail(Kind::Damaged, QStringLiteral("is damaged: the sheet \"%1\" has no part.").arg(name), name);

    XmlPart part = PackageReader(book.path, book.Bytes()).ParsePart(target, true);
    if (!IsElement(part.doc->document_element(), kMainNs, "worksheet"))
        book.Fail(Kind::NoSheet, QStringLiteral("has no worksheet \"%1\": that sheet is of another kind.").arg(name), name);
    auto index = std::make_unique<SheetIndex>(book.path, QString::fromUtf8(sheet.attribute("name").value()), std::move(part));
    auto sheetObject = std::unique_ptr<SpreadsheetWorksheet>(
        new SpreadsheetWorksheet(std::make_unique<SpreadsheetWorksheet::Impl>(book, std::move(index))));
    SpreadsheetWorksheet& result = *sheetObject;
    book.sheets.emplace(key, std::move(sheetObject));
    return result;
}

SheetIndex& SpreadsheetWorksheet::Impl::Index()
{
    if (!sheet) {
        XmlPart xml = PackageReader(book->path, book->Bytes()).ParsePart(part, true);
        sheet = std::make_unique<SheetIndex>(book->path, name, std::move(xml));
    }
    return *sheet;
}

// ---------------------------------------------------------------------------------------------
// Saving: libzip rewrites the package straight into the new file (PackageOutput), entries that
// did not change copied as they are, compressed data and all; a written sheet is produced and
// deflated a piece at a time while it goes in (SheetStream, StreamedSource), so neither the
// sheet nor the package is ever held whole.

namespace {

// The new package being put together, with the old one to read parts from.
class PackageEditor {
public:
    PackageEditor(AtomicFileWriter& file, const QString& source, const QByteArray& bytes)
        : reader(source, bytes), m_file(file), m_bytes(bytes), m_output(bytes, file)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* package = m_output.Source(&error);
        zip_t* zip = package ? zip_open_from_source(package, 0, &error) : nullptr;
        if (!zip) {
            if (package)
                zip_source_free(package);
            const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
            zip_error_fini(&error);
            throw WorkbookError(Kind::OutputFailed, QStringLiteral("Cannot write the file %1: %2").arg(file.path(), text), file.path());
        }
        zip_error_fini(&error);
        m_zip.reset(zip);
    }

    void Replace(const std::string& name, const std::string& data)
    {
        Put(name, DeflatedSource(m_zip.get(), data, DeflateLevel(data.size())));
    }
    void Replace(const XmlPart& part) { Replace(part.name, SerializePart(part)); }
    // A part produced while the archive is written: see StreamedSource.
    void ReplaceStreamed(const std::string& name, std::function<bool(std::string&)> next)
    {
        Put(name, StreamedSource(m_zip.get(), std::move(next), &m_output.Failure()));
    }
    void Delete(const std::string& name)
    {
        if (const zip_int64_t index = zip_name_locate(m_zip.get(), name.c_str(), ZIP_FL_NOCASE); index >= 0)
            zip_delete(m_zip.get(), static_cast<zip_uint64_t>(index));
    }
    // Writes the archive into the file.
    void Close()
    {
        if (zip_close(m_zip.get()) != 0) {
            if (const std::exception_ptr failure = m_output.Failure())
                Rethrow(failure);
            Fail();
        }
        m_zip.release();
        if (!m_output.Written()) // nothing changed: the package as it was
            WriteOut([&] { m_file.write(std::string_view(m_bytes.constData(), static_cast<size_t>(m_bytes.size()))); });
    }

    PackageReader reader;

private:
    void Put(const std::string& name, zip_source_t* source)
    {
        const zip_int64_t index = zip_name_locate(m_zip.get(), name.c_str(), ZIP_FL_NOCASE);
        const bool ok = source
            && (index >= 0 ? zip_file_replace(m_zip.get(), static_cast<zip_uint64_t>(index), source, 0) == 0
                           : zip_file_add(m_zip.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8) >= 0);
        if (!ok) {
            if (source)
                zip_source_free(source);
            Fail();
        }
    }
    // A failure of the file as the workbook's failure of its kind; any other as it is.
    [[noreturn]] static void Rethrow(const std::exception_ptr& failure)
    {
        try {
            std::rethrow_exception(failure);
        } catch (const WorkbookError&) {
            throw;
        } catch (const BorvaneError& e) {
            if (e.kind() != ErrorKind::CannotWrite)
                throw;
            throw WorkbookError::FromOutputError(e);
        }
    }
    template <class Write>
    static void WriteOut(const Write& write)
    {
        try {
            write();
        } catch (...) {
            Rethrow(std::current_exception());
        }
    }
    [[noreturn]] void Fail() const
    {
        const zip_error_t* error = zip_get_error(m_zip.get());
        const int system = zip_error_code_system(error);
        const bool bySystem = zip_error_system_type(error) == ZIP_ET_SYS;
        throw WorkbookError(WorkbookError::OutputKind(bySystem ? system : 0),
                            QStringLiteral("Cannot write the file %1: %2").arg(m_file.path(), QString::fromLocal8Bit(zip_strerror(m_zip.get()))),
                            m_file.path(), QString(), bySystem ? SystemErrorText(system) : QString(), bySystem ? system : 0);
    }
    AtomicFileWriter& m_file;
    const QByteArray& m_bytes;
    PackageOutput m_output; // declared before the archive, which reads and writes through it until it goes
    ZipPtr m_zip;
};

// The workbook part with recalculation on load; the calculation chain goes, with its
// relationship and content type; a template's main content type becomes a workbook's.
void SaveWorkbookParts(SpreadsheetWorkbook::Impl& book, PackageEditor& editor)
{
    SetFullCalcOnLoad(book.workbook.doc->document_element());
    editor.Replace(book.workbook);
    const std::vector<std::string> chains = RemoveCalcChainRelationships(book.workbookRels.doc->document_element(), book.workbook.name);
    if (!chains.empty()) {
        editor.Replace(book.workbookRels);
        for (const std::string& chain : chains)
            editor.Delete(chain);
    }
    XmlPart types = editor.reader.ParsePart("[Content_Types].xml", false);
    if (types.doc) {
        const bool overrides = RemoveContentTypeOverrides(types.doc->document_element(), chains);
        const bool form = TemplateTypeToWorkbookType(types.doc->document_element(), book.workbook.name);
        if (overrides || form)
            editor.Replace(types);
    }
}

// The tables over a sheet grow with its written rows.
void SaveTables(SheetIndex& sheet, PackageEditor& editor)
{
    const XmlPart rels = editor.reader.ParsePart(RelationshipsPartOf(sheet.Part().name), false);
    if (!rels.doc)
        return;
    for (pugi::xml_node rel = rels.doc->document_element().first_child(); rel; rel = rel.next_sibling()) {
        if (!IsElement(rel, kPackageRelNs, "Relationship") || !EndsWith(rel.attribute("Type").value(), "/table")
            || EqualsNoCase(rel.attribute("TargetMode").value(), "External"))
            continue;
        XmlPart table = editor.reader.ParsePart(ResolveTarget(sheet.Part().name, rel.attribute("Target").value()), false);
        if (table.doc && IsElement(table.doc->document_element(), kMainNs, "table") && GrowTable(table.doc->document_element(), sheet))
            editor.Replace(table);
    }
}

// A written sheet: merged ranges split where cells were written, tables grown, no cached
// formula results, a true dimension.
int SaveWrittenSheet(SheetIndex& sheet, PackageEditor& editor)
{
    const int unmerged = sheet.UnmergeWrittenRanges();
    SaveTables(sheet, editor);
    sheet.ApplyBlockToIndexedRows();
    StripCachedFormulaValues(sheet.Root());
    sheet.UpdateDimension();
    // The part is written while the archive is: the sheet must stay as it is until then.
    auto stream = std::make_shared<SheetStream>(sheet);
    uint64_t size = 0;
    editor.ReplaceStreamed(sheet.Part().name, [stream, &sheet, size](std::string& out) mutable {
        const size_t before = out.size();
        const bool more = stream->Next(out);
        size += out.size() - before;
        if (size > kLargestPart)
            throw WorkbookError(Kind::TooLarge,
                                QStringLiteral("Cannot write the workbook %1: the sheet \"%2\" would hold more than %3 bytes.")
                                    .arg(sheet.File(), sheet.Name())
                                    .arg(kLargestPart),
                                sheet.File(), sheet.Name());
        return more;
    });
    return unmerged;
}

// Every other worksheet loses the cached results of its formulas.
void SaveOtherSheets(const SpreadsheetWorkbook::Impl& book, const std::vector<std::string>& written, PackageEditor& editor)
{
    for (const std::string& name : book.RelatedParts("/worksheet")) {
        bool done = false;
        for (const std::string& w : written)
            done = done || EqualsNoCase(w, name);
        if (done || !editor.reader.Has(name))
            continue;
        XmlPart part = editor.reader.ParsePart(name, false);
        if (part.doc && StripCachedFormulaValues(part.doc->document_element()))
            editor.Replace(part);
    }
}

void SaveSharedStrings(const SpreadsheetWorkbook::Impl& book, int fewer, PackageEditor& editor)
{
    if (fewer <= 0)
        return;
    for (const std::string& name : book.RelatedParts("/sharedStrings")) {
        XmlPart part = editor.reader.ParsePart(name, false);
        if (part.doc && CorrectSharedStringCount(part.doc->document_element(), fewer))
            editor.Replace(part);
    }
}

} // namespace

void SpreadsheetWorkbook::Save()
{
    bool changed = false;
    for (const auto& entry : m_impl->sheets)
        changed = changed || (entry.second->m_impl->sheet && entry.second->m_impl->sheet->Dirty());
    if (!changed)
        return; // nothing to write: the file is the workbook as it stands
    SaveAs(m_impl->path);
}

void SpreadsheetWorkbook::SaveAs(const QString& path, const std::function<void()>& beforeReplace)
{
    Impl& book = *m_impl;
    // The place is taken first, so that a place that cannot be written fails before the work.
    // A link there is replaced as it stands, as the old workbook goes to the trash as it stands.
    std::optional<AtomicFileWriter> file;
    try {
        file.emplace(path, AtomicFileWriter::Link::Replace);
    } catch (const BorvaneError& e) {
        throw WorkbookError::FromOutputError(e);
    }
    {
        PackageEditor editor(*file, book.path, book.Bytes());
        SaveWorkbookParts(book, editor);
        std::vector<std::string> written;
        int sharedStrings = 0;
        for (const auto& entry : book.sheets) {
            SpreadsheetWorksheet::Impl& sheet = *entry.second->m_impl;
            if (!sheet.sheet || !sheet.sheet->Dirty())
                continue;
            sheet.unmerged = SaveWrittenSheet(*sheet.sheet, editor);
            sharedStrings += sheet.sheet->OverwrittenSharedStrings();
            written.push_back(sheet.sheet->Part().name);
        }
        SaveOtherSheets(book, written, editor);
        SaveSharedStrings(book, sharedStrings, editor);
        editor.Close();
    }
    try {
        file->commit(beforeReplace);
    } catch (const WorkbookError&) {
        throw;
    } catch (const BorvaneError& e) {
        if (e.kind() != ErrorKind::CannotWrite)
            throw;
        throw WorkbookError::FromOutputError(e);
    }
    // The package is not kept: it is read from the file again if it is needed.
    book.bytes = QByteArray();
    book.loaded = false;
    book.path = path;
    for (const auto& entry : book.sheets) {
        SpreadsheetWorksheet::Impl& sheet = *entry.second->m_impl;
        if (!sheet.sheet)
            continue;
        sheet.sheet->SetDirty(false);
        if (sheet.sheet->Block().rows > 0)
            sheet.sheet.reset(); // its rows are in the file only
    }
}

// ---------------------------------------------------------------------------------------------
// Worksheets and cells

SpreadsheetWorksheet::SpreadsheetWorksheet(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
SpreadsheetWorksheet::~SpreadsheetWorksheet() = default;

QString SpreadsheetWorksheet::Name() const
{
    return m_impl->name;
}

int SpreadsheetWorksheet::UnmergedRanges() const
{
    return m_impl->unmerged;
}

QString SpreadsheetWorksheet::CellName(int row, int column)
{
    return ColumnName(static_cast<uint32_t>(column)) + QString::number(row);
}

SpreadsheetCell SpreadsheetWorksheet::Cells(int row, int column)
{
    if (row < 1 || row > static_cast<int>(kMaxRows) || column < 1 || column > static_cast<int>(kMaxColumns))
        throw WorkbookError(Kind::TooLarge, QStringLiteral("The sheet \"%1\" of the workbook %2 has no cell at row %3, column %4.")
                                                .arg(m_impl->name, m_impl->book->path)
                                                .arg(row)
                                                .arg(column),
                            m_impl->book->path);
    return SpreadsheetCell(*this, row, column);
}

void SpreadsheetWorksheet::SetRows(int firstRow, int firstColumn, size_t count, int width, RowValues values)
{
    SheetIndex& sheet = m_impl->Index();
    const auto fits = [](auto value, uint32_t most) { return value >= 0 && static_cast<uint64_t>(value) <= most; };
    if (!fits(firstRow, kMaxRows) || !fits(firstColumn, kMaxColumns) || !fits(width, kMaxColumns) || count > kMaxRows)
        throw WorkbookError(Kind::TooLarge, QStringLiteral("The sheet \"%1\" of the workbook %2 has no room for %3 rows of %4 cells from row %5, column %6.")
                                                .arg(m_impl->name, m_impl->book->path)
                                                .arg(count)
                                                .arg(width)
                                                .arg(firstRow)
                                                .arg(firstColumn),
                            m_impl->book->path, m_impl->name);
    SheetIndex::RowBlock block;
    block.firstRow = static_cast<uint32_t>(firstRow);
    block.firstColumn = static_cast<uint32_t>(firstColumn);
    block.rows = static_cast<uint32_t>(count);
    block.columns = static_cast<uint32_t>(width);
    block.values = std::move(values);
    sheet.SetRows(std::move(block));
}

void SpreadsheetCell::SetValue(const QString& text)
{
    m_sheet->m_impl->Index().SetValue(static_cast<uint32_t>(m_row), static_cast<uint32_t>(m_column), text);
}
