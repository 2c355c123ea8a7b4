#include "platform/Spreadsheet.h"

#include "platform/TextFile.h"

#include <QFile>
#include <QFileInfo>

#include <pugixml.hpp>
#include <zip.h>
#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace {

constexpr uint32_t kMaxRows = 1048576;
constexpr uint32_t kMaxColumns = 16384;

constexpr const char* kMainNs[] = {"http://schemas.openxmlformats.org/spreadsheetml/2006/main",
                                   "http://purl.oclc.org/ooxml/spreadsheetml/main"};
constexpr const char* kRelNs[] = {"http://schemas.openxmlformats.org/officeDocument/2006/relationships",
                                  "http://purl.oclc.org/ooxml/officeDocument/relationships"};
constexpr const char* kPackageRelNs[] = {"http://schemas.openxmlformats.org/package/2006/relationships"};
constexpr const char* kContentTypesNs[] = {"http://schemas.openxmlformats.org/package/2006/content-types"};

// Parts are kept as they were read: whitespace, comments and line ends included, so that a
// rewritten part differs from the original only where it was changed.
constexpr unsigned kParseFlags = (pugi::parse_full | pugi::parse_ws_pcdata) & ~pugi::parse_eol;
constexpr unsigned kSaveFlags = pugi::format_raw | pugi::format_no_declaration;

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

bool EndsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// ---------------------------------------------------------------------------------------------
// Namespaces: the parts may bind the namespaces to any prefix, or to none.

std::string_view PrefixOf(std::string_view qname)
{
    const size_t colon = qname.find(':');
    return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

std::string_view LocalNameOf(std::string_view qname)
{
    const size_t colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

std::string_view NamespaceOfPrefix(pugi::xml_node node, std::string_view prefix)
{
    if (prefix == "xml")
        return "http://www.w3.org/XML/1998/namespace";
    std::string attribute = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
    for (pugi::xml_node n = node; n; n = n.parent()) {
        if (n.type() != pugi::node_element)
            continue;
        if (const pugi::xml_attribute a = n.attribute(attribute.c_str()))
            return a.value();
    }
    return {};
}

template <size_t N>
bool InNamespace(std::string_view uri, const char* const (&uris)[N])
{
    for (const char* u : uris)
        if (uri == u)
            return true;
    return false;
}

template <size_t N>
bool IsElement(pugi::xml_node node, const char* const (&uris)[N], std::string_view local)
{
    if (node.type() != pugi::node_element)
        return false;
    const std::string_view name = node.name();
    return LocalNameOf(name) == local && InNamespace(NamespaceOfPrefix(node, PrefixOf(name)), uris);
}

template <size_t N>
pugi::xml_node ChildElement(pugi::xml_node parent, const char* const (&uris)[N], std::string_view local)
{
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (IsElement(child, uris, local))
            return child;
    return {};
}

// The name to give a new element so that it lands in the same namespace as its parent.
std::string QualifiedLike(pugi::xml_node sibling, std::string_view local)
{
    const std::string_view prefix = PrefixOf(sibling.name());
    return prefix.empty() ? std::string(local) : std::string(prefix) + ":" + std::string(local);
}

// An attribute in one of the given namespaces (unprefixed attributes have none).
template <size_t N>
pugi::xml_attribute NamespacedAttribute(pugi::xml_node node, const char* const (&uris)[N], std::string_view local)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view name = a.name();
        const std::string_view prefix = PrefixOf(name);
        if (!prefix.empty() && prefix != "xmlns" && LocalNameOf(name) == local
            && InNamespace(NamespaceOfPrefix(node, prefix), uris))
            return a;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Part names

std::string PartFolder(std::string_view part)
{
    const size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// A relationship's target, relative to the folder of its source part, as a part name without
// the leading slash.
std::string ResolveTarget(std::string_view sourcePart, std::string_view target)
{
    std::string joined = target.starts_with('/') ? std::string(target.substr(1)) : PartFolder(sourcePart) + std::string(target);
    std::vector<std::string> segments;
    size_t begin = 0;
    while (begin <= joined.size()) {
        size_t end = joined.find('/', begin);
        if (end == std::string::npos)
            end = joined.size();
        const std::string segment = joined.substr(begin, end - begin);
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        begin = end + 1;
    }
    std::string out;
    for (const std::string& s : segments)
        out += (out.empty() ? "" : "/") + s;
    return out;
}

std::string RelationshipsPartOf(std::string_view part)
{
    const size_t slash = part.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
    const std::string_view name = slash == std::string_view::npos ? part : part.substr(slash + 1);
    return std::string(folder) + "_rels/" + std::string(name) + ".rels";
}

// ---------------------------------------------------------------------------------------------
// Cells

QString ColumnName(uint32_t column)
{
    QString letters;
    while (column > 0) {
        const uint32_t d = (column - 1) % 26;
        letters.prepend(QChar(u'A' + static_cast<char16_t>(d)));
        column = (column - 1) / 26;
    }
    return letters;
}

// "A1" into buffer; returns its length.
size_t CellReference(char* buffer, uint32_t row, uint32_t column)
{
    char letters[4];
    int n = 0;
    while (column > 0) {
        letters[n++] = static_cast<char>('A' + (column - 1) % 26);
        column = (column - 1) / 26;
    }
    size_t len = 0;
    while (n > 0)
        buffer[len++] = letters[--n];
    const auto r = std::to_chars(buffer + len, buffer + len + 12, row);
    *r.ptr = '\0';
    return static_cast<size_t>(r.ptr - buffer);
}

bool ParseCellReference(std::string_view ref, uint32_t& row, uint32_t& column)
{
    size_t i = 0;
    uint32_t col = 0;
    while (i < ref.size() && i < 3 && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
        const char c = static_cast<char>(ref[i] & ~0x20);
        col = col * 26 + static_cast<uint32_t>(c - 'A' + 1);
        ++i;
    }
    if (col == 0 || col > kMaxColumns || i == ref.size())
        return false;
    uint32_t r = 0;
    const auto result = std::from_chars(ref.data() + i, ref.data() + ref.size(), r);
    if (result.ec != std::errc() || result.ptr != ref.data() + ref.size() || r == 0 || r > kMaxRows)
        return false;
    row = r;
    column = col;
    return true;
}

bool ParseUnsigned(std::string_view text, uint32_t& value)
{
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// The stored form of a number: 15 significant digits, written in the shortest form that reads
// back as the same double.
size_t NumberText(char* buffer, double value)
{
    if (value == 0.0) {
        buffer[0] = '0';
        buffer[1] = '\0';
        return 1;
    }
    auto r = std::to_chars(buffer, buffer + 40, value, std::chars_format::general, 15);
    double rounded = value;
    std::from_chars(buffer, r.ptr, rounded);
    r = std::to_chars(buffer, buffer + 40, rounded);
    for (char* p = buffer; p != r.ptr; ++p)
        if (*p == 'e')
            *p = 'E';
    *r.ptr = '\0';
    return static_cast<size_t>(r.ptr - buffer);
}

// When the whole text, blanks around it aside, is a plain decimal number (see Spreadsheet.h),
// writes its stored form into out (48 bytes) and returns its length; otherwise returns 0.
size_t StoredNumber(QStringView text, char* out)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    if (end - begin > 64 || begin == end)
        return 0;
    char buffer[72];
    size_t n = 0;
    qsizetype i = begin;
    bool negative = false;
    if (text[i] == u'+' || text[i] == u'-')
        negative = text[i++] == u'-';
    auto digit = [&](qsizetype k) { return k < end && text[k] >= u'0' && text[k] <= u'9'; };
    const size_t integerBegin = n;
    while (digit(i))
        buffer[n++] = static_cast<char>(text[i++].unicode());
    const size_t integerEnd = n;
    size_t fractionBegin = n, fractionEnd = n;
    if (i < end && text[i] == u'.') {
        buffer[n++] = '.';
        ++i;
        fractionBegin = n;
        while (digit(i))
            buffer[n++] = static_cast<char>(text[i++].unicode());
        fractionEnd = n;
    }
    if (integerEnd == integerBegin && fractionEnd == fractionBegin)
        return 0;
    bool exponent = false;
    if (i < end && (text[i] == u'e' || text[i] == u'E')) {
        exponent = true;
        buffer[n++] = 'e';
        ++i;
        if (i < end && (text[i] == u'+' || text[i] == u'-'))
            buffer[n++] = static_cast<char>(text[i++].unicode());
        if (!digit(i))
            return 0;
        while (digit(i))
            buffer[n++] = static_cast<char>(text[i++].unicode());
    }
    if (i != end)
        return 0;

    if (!exponent) {
        // Up to 15 digits the decimal text itself, without padding zeros, is the stored form.
        size_t ib = integerBegin, fe = fractionEnd;
        while (ib < integerEnd && buffer[ib] == '0')
            ++ib;
        while (fe > fractionBegin && buffer[fe - 1] == '0')
            --fe;
        if ((integerEnd - ib) + (fe - fractionBegin) <= 15) {
            size_t length = 0;
            if (ib == integerEnd && fe == fractionBegin) {
                out[length++] = '0';
            } else {
                if (negative)
                    out[length++] = '-';
                if (ib == integerEnd)
                    out[length++] = '0';
                for (size_t k = ib; k < integerEnd; ++k)
                    out[length++] = buffer[k];
                if (fe > fractionBegin) {
                    out[length++] = '.';
                    for (size_t k = fractionBegin; k < fe; ++k)
                        out[length++] = buffer[k];
                }
            }
            out[length] = '\0';
            return length;
        }
    }
    double parsed = 0;
    const auto r = std::from_chars(buffer, buffer + n, parsed);
    if (r.ec != std::errc() || r.ptr != buffer + n || !std::isfinite(parsed))
        return 0;
    return NumberText(out, negative ? -parsed : parsed);
}

// Characters that XML cannot carry are written as _xHHHH_, as the spreadsheet programs write
// them; an underscore that would read as the start of such an escape is escaped itself.
std::string CellStringText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    std::string out;
    out.reserve(static_cast<size_t>(utf8.size()));
    auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        char escape[8];
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            || (c == '_' && i + 6 < utf8.size() + 0 && utf8[i + 1] == 'x' && isHex(utf8[i + 2]) && isHex(utf8[i + 3])
                && isHex(utf8[i + 4]) && isHex(utf8[i + 5]) && utf8[i + 6] == '_')) {
            std::snprintf(escape, sizeof escape, "_x%04X_", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

class StringWriter : public pugi::xml_writer {
public:
    explicit StringWriter(std::string& out) : m_out(out) {}
    void write(const void* data, size_t size) override { m_out.append(static_cast<const char*>(data), size); }

private:
    std::string& m_out;
};

// ---------------------------------------------------------------------------------------------
// The package

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A copy of the package in a new file beside the workbook; removed unless committed, when it
// replaces the workbook.
class TemporaryPackage {
public:
    TemporaryPackage(const QString& target, const QByteArray& bytes) : m_target(target)
    {
        if (QFileInfo(target).isDir())
            throw BorvaneError(QStringLiteral("Cannot write the file %1: a folder of that name exists.").arg(target));
        QByteArray pattern = QFile::encodeName(target) + ".tmp-XXXXXX";
        const int fd = mkstemp(pattern.data());
        if (fd < 0)
            throw BorvaneError(QStringLiteral("Cannot write the file %1: %2").arg(target, ErrnoText(errno)));
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
        path = QFile::decodeName(pattern);
        m_live = true;
        const char* data = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                const int error = n < 0 ? errno : EIO;
                ::close(fd);
                throw BorvaneError(QStringLiteral("Cannot write the file %1: %2").arg(target, ErrnoText(error)));
            }
            data += n;
            left -= n;
        }
        if (::close(fd) != 0)
            throw BorvaneError(QStringLiteral("Cannot write the file %1: %2").arg(target, ErrnoText(errno)));
    }
    ~TemporaryPackage()
    {
        if (m_live)
            QFile::remove(path);
    }
    TemporaryPackage(const TemporaryPackage&) = delete;
    TemporaryPackage& operator=(const TemporaryPackage&) = delete;

    // Puts the finished package in the workbook's place; returns its bytes.
    QByteArray Commit()
    {
        QFile file(path);
        QByteArray bytes;
        int error = 0;
        if (!file.open(QIODevice::ReadOnly))
            error = EIO;
        else {
            bytes = file.readAll();
            if (file.error() != QFileDevice::NoError || fsync(file.handle()) != 0)
                error = errno ? errno : EIO;
            file.close();
        }
        if (!error && std::rename(QFile::encodeName(path).constData(), QFile::encodeName(m_target).constData()) != 0)
            error = errno;
        if (error)
            throw BorvaneError(QStringLiteral("Cannot write the file %1: %2").arg(m_target, ErrnoText(error)));
        m_live = false;
        return bytes;
    }

    QString path;

private:
    QString m_target;
    bool m_live = false;
};

// A part compressed here rather than by libzip, which would compress it at its slowest level:
// handed to libzip as data already deflated, with its size and checksum.
class DeflatedPart {
public:
    static zip_source_t* Create(zip_t* zip, std::string_view data, int level)
    {
        auto part = std::make_unique<DeflatedPart>();
        part->m_size = data.size();
        part->m_crc = static_cast<zip_uint32_t>(crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()), data.size()));
        z_stream stream{};
        if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return nullptr;
        // Left uninitialised: only the pages that the compressed data fills are touched.
        const size_t bound = deflateBound(&stream, static_cast<uLong>(data.size()));
        part->m_compressed = std::make_unique_for_overwrite<char[]>(bound);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        stream.avail_in = static_cast<uInt>(data.size());
        stream.next_out = reinterpret_cast<Bytef*>(part->m_compressed.get());
        stream.avail_out = static_cast<uInt>(bound);
        const int result = deflate(&stream, Z_FINISH);
        part->m_compressedSize = stream.total_out;
        deflateEnd(&stream);
        if (result != Z_STREAM_END)
            return nullptr;
        zip_error_init(&part->m_error);
        zip_source_t* source = zip_source_function(zip, &DeflatedPart::Callback, part.get());
        if (source)
            part.release(); // the source owns it now
        return source;
    }

private:
    static zip_int64_t Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        DeflatedPart* part = static_cast<DeflatedPart*>(state);
        switch (command) {
        case ZIP_SOURCE_OPEN:
            part->m_position = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            const size_t n = std::min<size_t>(length, part->m_compressedSize - part->m_position);
            std::memcpy(data, part->m_compressed.get() + part->m_position, n);
            part->m_position += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            zip_stat_t* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
            st->size = part->m_size;
            st->comp_size = part->m_compressedSize;
            st->comp_method = ZIP_CM_DEFLATE;
            st->crc = part->m_crc;
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&part->m_error, data, length);
        case ZIP_SOURCE_FREE:
            zip_error_fini(&part->m_error);
            delete part;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&part->m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    std::unique_ptr<char[]> m_compressed;
    size_t m_compressedSize = 0;
    zip_uint64_t m_size = 0;
    zip_uint32_t m_crc = 0;
    size_t m_position = 0;
    zip_error_t m_error;
};

struct XmlPart {
    std::string name; // part name without the leading slash, as found in the package
    std::unique_ptr<pugi::xml_document> doc;
    pugi::xml_encoding encoding = pugi::encoding_utf8;
};

} // namespace

// ---------------------------------------------------------------------------------------------

struct SpreadsheetWorksheet::Impl {
    // A cell of the index: one read from the sheet (node set; written into in place) or one
    // written through the interface (no node; kept compactly and written out on save, so that
    // hundreds of thousands of cells cost no XML tree).
    enum class Kind : uint8_t { Empty, Number, Text, PreservedText };
    struct CellEntry {
        uint32_t column;
        pugi::xml_node node;
        uint32_t style = 0;
        uint32_t offset = 0, length = 0; // of the value's XML text in values
        Kind kind = Kind::Empty;
    };
    struct RowEntry {
        pugi::xml_node node;
        std::vector<CellEntry> cells; // sorted by column
        int style = -1;               // of a row formatted as a whole
        bool hasNewCells = false;
    };
    struct ColumnStyle {
        uint32_t min, max;
        int style;
    };

    QString filePath;
    QString name;
    XmlPart part;
    pugi::xml_node root, sheetData;
    std::string rowName, cellName, valueName, inlineName, textName;
    std::string cellOpen, numberOpen, numberClose; // <c r="  ">  <v>  </v></c>, with the sheet's prefix
    std::map<uint32_t, RowEntry> rows;
    std::vector<ColumnStyle> columnStyles;
    std::string values; // the texts of the written values, back to back
    uint32_t minRow = 0, maxRow = 0, minColumn = 0, maxColumn = 0; // 0: no cell yet
    bool dirty = false;
    RowEntry* lastRow = nullptr; // entries of a std::map stay where they are
    uint32_t lastRowNumber = 0;

    void Index();
    [[noreturn]] void Malformed(const QString& what) const;
    void Include(uint32_t row, uint32_t column);
    int NewCellStyle(const RowEntry& row, uint32_t column) const;
    RowEntry* FindRow(uint32_t row, bool create);
    CellEntry* FindCell(RowEntry& row, uint32_t column, bool create);
    void ClearValue(pugi::xml_node cell, uint32_t row, uint32_t column);
    void SetValue(uint32_t row, uint32_t column, const QString& text);
    void WriteIntoNode(pugi::xml_node cell, Kind kind, const std::string& text);
    void UpdateDimension();
    std::string Serialize() const;
    void PrintRow(std::string& out, pugi::xml_writer& writer, uint32_t number, const RowEntry& row) const;
    void PrintNewCell(std::string& out, uint32_t row, const CellEntry& cell) const;
};

struct SpreadsheetWorkbook::Impl {
    QString path;
    QByteArray bytes; // the package as it was read (or last saved)
    XmlPart workbook;
    XmlPart workbookRels;
    std::map<QString, std::unique_ptr<SpreadsheetWorksheet>> sheets; // by the name asked for, folded

    [[noreturn]] void Fail(const QString& what) const
    {
        throw BorvaneError(QStringLiteral("The workbook %1 %2").arg(path, what));
    }
    ZipPtr OpenPackage(int flags) const;
    std::string ReadPart(zip_t* zip, const std::string& name, bool required) const;
    XmlPart ParsePart(zip_t* zip, const std::string& name, bool required) const;
    static std::string Serialize(const XmlPart& part);
};

ZipPtr SpreadsheetWorkbook::Impl::OpenPackage(int flags) const
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
    if (!source) {
        const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        Fail(QStringLiteral("cannot be read: %1.").arg(text));
    }
    zip_t* zip = zip_open_from_source(source, flags, &error);
    if (!zip) {
        const int code = zip_error_code_zip(&error);
        const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        zip_source_free(source);
        if (code == ZIP_ER_NOZIP)
            throw BorvaneError(QStringLiteral("The file %1 is not an Excel workbook: it is not a zip archive (%2).").arg(path, text));
        if (code == ZIP_ER_INCONS)
            throw BorvaneError(QStringLiteral("The file %1 is not an Excel workbook: it is a damaged zip archive (%2).").arg(path, text));
        Fail(QStringLiteral("cannot be read: %1.").arg(text));
    }
    zip_error_fini(&error);
    return ZipPtr(zip);
}

std::string SpreadsheetWorkbook::Impl::ReadPart(zip_t* zip, const std::string& name, bool required) const
{
    const zip_int64_t index = zip_name_locate(zip, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) {
        if (required)
            Fail(QStringLiteral("is damaged: it has no part %1.").arg(QString::fromStdString(name)));
        return {};
    }
    zip_stat_t st;
    zip_file_t* file = nullptr;
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)
        || !(file = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0)))
        Fail(QStringLiteral("is damaged: its part %1 cannot be read (%2).").arg(QString::fromStdString(name), QString::fromLocal8Bit(zip_strerror(zip))));
    // A part that claims more than any workbook holds is refused before memory is taken for it.
    static constexpr zip_uint64_t kLargestPart = zip_uint64_t(1) << 30;
    if (st.size > kLargestPart) {
        zip_fclose(file);
        Fail(QStringLiteral("is too large to open: its part %1 holds %2 bytes.").arg(QString::fromStdString(name)).arg(st.size));
    }
    std::string data(st.size, '\0');
    const zip_int64_t got = data.empty() ? 0 : zip_fread(file, data.data(), st.size);
    const QString fileError = QString::fromLocal8Bit(zip_file_strerror(file));
    zip_fclose(file);
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size)
        Fail(QStringLiteral("is damaged: its part %1 cannot be read (%2).").arg(QString::fromStdString(name), fileError));
    return data;
}

XmlPart SpreadsheetWorkbook::Impl::ParsePart(zip_t* zip, const std::string& name, bool required) const
{
    XmlPart part;
    const zip_int64_t index = zip_name_locate(zip, name.c_str(), ZIP_FL_NOCASE);
    part.name = index >= 0 ? zip_get_name(zip, static_cast<zip_uint64_t>(index), 0) : name;
    const std::string data = ReadPart(zip, name, required);
    if (index < 0)
        return part;
    part.doc = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result result = part.doc->load_buffer(data.data(), data.size(), kParseFlags);
    if (!result || !part.doc->document_element())
        Fail(QStringLiteral("is damaged: its part %1 is not well-formed XML (%2 at byte %3).")
                 .arg(QString::fromStdString(part.name), QString::fromUtf8(result ? "no root element" : result.description()))
                 .arg(result.offset));
    part.encoding = result.encoding;
    return part;
}

std::string SpreadsheetWorkbook::Impl::Serialize(const XmlPart& part)
{
    std::string out;
    StringWriter writer(out);
    part.doc->save(writer, "", kSaveFlags, part.encoding);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Workbooks

SpreadsheetWorkbook::SpreadsheetWorkbook(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
SpreadsheetWorkbook::~SpreadsheetWorkbook() = default;

const QString& SpreadsheetWorkbook::FullName() const
{
    return m_impl->path;
}

SpreadsheetWorkbook& SpreadsheetWorkbooks::Open(const QString& path)
{
    auto impl = std::make_unique<SpreadsheetWorkbook::Impl>();
    impl->path = path;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        throw BorvaneError(QStringLiteral("Cannot open the workbook %1: there is no such file.").arg(path));
    if (!info.isFile())
        throw BorvaneError(QStringLiteral("Cannot open the workbook %1: it is not a file.").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw BorvaneError(QStringLiteral("Cannot open the workbook %1: %2").arg(path, file.errorString()));
    impl->bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw BorvaneError(QStringLiteral("Cannot open the workbook %1: %2").arg(path, file.errorString()));
    file.close();
    if (impl->bytes.isEmpty())
        throw BorvaneError(QStringLiteral("The file %1 is not an Excel workbook: it is empty.").arg(path));

    const ZipPtr zip = impl->OpenPackage(ZIP_RDONLY);
    // The workbook part is the target of the package's officeDocument relationship.
    const XmlPart rootRels = impl->ParsePart(zip.get(), "_rels/.rels", false);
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
    if (workbookPart.empty() || zip_name_locate(zip.get(), workbookPart.c_str(), ZIP_FL_NOCASE) < 0)
        throw BorvaneError(QStringLiteral("The file %1 is not an Excel workbook: it has no workbook part.").arg(path));
    impl->workbook = impl->ParsePart(zip.get(), workbookPart, true);
    if (!IsElement(impl->workbook.doc->document_element(), kMainNs, "workbook"))
        throw BorvaneError(QStringLiteral("The file %1 is not an Excel workbook: its main part %2 is no workbook.")
                               .arg(path, QString::fromStdString(impl->workbook.name)));
    impl->workbookRels = impl->ParsePart(zip.get(), RelationshipsPartOf(impl->workbook.name), true);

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
        book.Fail(QStringLiteral("has no sheet \"%1\".").arg(name));
    const std::string id = NamespacedAttribute(sheet, kRelNs, "id").value();
    std::string target;
    for (pugi::xml_node rel = book.workbookRels.doc->document_element().first_child(); rel; rel = rel.next_sibling())
        if (IsElement(rel, kPackageRelNs, "Relationship") && id == rel.attribute("Id").value()
            && !EqualsNoCase(rel.attribute("TargetMode").value(), "External")) {
            target = ResolveTarget(book.workbook.name, rel.attribute("Target").value());
            break;
        }
    if (id.empty() || target.empty())
        book.Fail(QStringLiteral("is damaged: the sheet \"%1\" has no part.").arg(name));

    auto impl = std::make_unique<SpreadsheetWorksheet::Impl>();
    impl->filePath = book.path;
    impl->name = QString::fromUtf8(sheet.attribute("name").value());
    {
        const ZipPtr zip = book.OpenPackage(ZIP_RDONLY);
        impl->part = book.ParsePart(zip.get(), target, true);
    }
    impl->root = impl->part.doc->document_element();
    if (!IsElement(impl->root, kMainNs, "worksheet"))
        book.Fail(QStringLiteral("has no worksheet \"%1\": that sheet is of another kind.").arg(name));
    impl->Index();
    auto sheetObject = std::unique_ptr<SpreadsheetWorksheet>(new SpreadsheetWorksheet(std::move(impl)));
    SpreadsheetWorksheet& result = *sheetObject;
    book.sheets.emplace(key, std::move(sheetObject));
    return result;
}

void SpreadsheetWorkbook::Save()
{
    Impl& book = *m_impl;
    bool changed = false;
    for (const auto& entry : book.sheets)
        changed = changed || entry.second->m_impl->dirty;
    if (!changed)
        return; // nothing to write: the file is the workbook as it stands

    // The package is rebuilt in a file beside the workbook, which takes the workbook's place only
    // when it is complete; entries that did not change are copied as they are, compressed data
    // and all.
    TemporaryPackage temporary(book.path, book.bytes);
    ZipPtr zip;
    {
        int code = 0;
        zip.reset(zip_open(QFile::encodeName(temporary.path).constData(), 0, &code));
        if (!zip) {
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
            zip_error_fini(&error);
            throw BorvaneError(QStringLiteral("Cannot write the file %1: %2").arg(book.path, text));
        }
    }

    auto replace = [&](const std::string& name, const std::string& data, bool large) {
        const zip_int64_t index = zip_name_locate(zip.get(), name.c_str(), ZIP_FL_NOCASE);
        // A large sheet is compressed for speed; it comes out a little larger than at the best.
        zip_source_t* partSource = DeflatedPart::Create(zip.get(), data, large ? 1 : Z_DEFAULT_COMPRESSION);
        const bool ok = partSource
            && (index >= 0 ? zip_file_replace(zip.get(), static_cast<zip_uint64_t>(index), partSource, 0) == 0
                           : zip_file_add(zip.get(), name.c_str(), partSource, ZIP_FL_ENC_UTF_8) >= 0);
        if (!ok) {
            if (partSource)
                zip_source_free(partSource);
            throw BorvaneError(QStringLiteral("Cannot write the file %1: %2").arg(book.path, QString::fromLocal8Bit(zip_strerror(zip.get()))));
        }
    };

    // Formulas over the filled cells are recalculated on load; the calculation chain would name
    // cells that no longer hold formulas, so it goes (part, relationship and content type).
    pugi::xml_node workbook = book.workbook.doc->document_element();
    pugi::xml_node calcPr = ChildElement(workbook, kMainNs, "calcPr");
    if (!calcPr) {
        static constexpr std::string_view kAfterCalcPr[] = {"oleSize",       "customWorkbookViews", "pivotCaches",
                                                            "smartTagPr",    "smartTagTypes",       "webPublishing",
                                                            "fileRecoveryPr", "webPublishObjects",  "extLst"};
        pugi::xml_node before;
        for (pugi::xml_node child = workbook.first_child(); child && !before; child = child.next_sibling())
            for (const std::string_view local : kAfterCalcPr)
                if (IsElement(child, kMainNs, local))
                    before = child;
        const std::string qname = QualifiedLike(workbook, "calcPr");
        calcPr = before ? workbook.insert_child_before(qname.c_str(), before) : workbook.append_child(qname.c_str());
    }
    if (pugi::xml_attribute full = calcPr.attribute("fullCalcOnLoad"))
        full.set_value("1");
    else
        calcPr.append_attribute("fullCalcOnLoad") = "1";
    replace(book.workbook.name, Impl::Serialize(book.workbook), false);

    std::vector<std::string> chains;
    pugi::xml_node relationships = book.workbookRels.doc->document_element();
    for (pugi::xml_node rel = relationships.first_child(); rel;) {
        const pugi::xml_node next = rel.next_sibling();
        if (IsElement(rel, kPackageRelNs, "Relationship") && EndsWith(rel.attribute("Type").value(), "/calcChain")) {
            if (!EqualsNoCase(rel.attribute("TargetMode").value(), "External"))
                chains.push_back(ResolveTarget(book.workbook.name, rel.attribute("Target").value()));
            relationships.remove_child(rel);
        }
        rel = next;
    }
    if (!chains.empty()) {
        replace(book.workbookRels.name, Impl::Serialize(book.workbookRels), false);
        for (const std::string& chain : chains)
            if (const zip_int64_t index = zip_name_locate(zip.get(), chain.c_str(), ZIP_FL_NOCASE); index >= 0)
                zip_delete(zip.get(), static_cast<zip_uint64_t>(index));
        XmlPart types = book.ParsePart(zip.get(), "[Content_Types].xml", false);
        if (types.doc) {
            pugi::xml_node typesRoot = types.doc->document_element();
            bool typesChanged = false;
            for (pugi::xml_node o = typesRoot.first_child(); o;) {
                const pugi::xml_node next = o.next_sibling();
                if (IsElement(o, kContentTypesNs, "Override"))
                    for (const std::string& chain : chains)
                        if (EqualsNoCase(o.attribute("PartName").value(), "/" + chain)) {
                            typesRoot.remove_child(o);
                            typesChanged = true;
                            break;
                        }
                o = next;
            }
            if (typesChanged)
                replace(types.name, Impl::Serialize(types), false);
        }
    }

    for (const auto& entry : book.sheets) {
        SpreadsheetWorksheet::Impl& sheet = *entry.second->m_impl;
        if (!sheet.dirty)
            continue;
        sheet.UpdateDimension();
        const std::string xml = sheet.Serialize();
        replace(sheet.part.name, xml, xml.size() > (1u << 20));
    }

    if (zip_close(zip.get()) != 0)
        throw BorvaneError(QStringLiteral("Cannot write the file %1: %2").arg(book.path, QString::fromLocal8Bit(zip_strerror(zip.get()))));
    zip.release();
    book.bytes = temporary.Commit();
    for (const auto& entry : book.sheets)
        entry.second->m_impl->dirty = false;
}

// ---------------------------------------------------------------------------------------------
// Worksheets

SpreadsheetWorksheet::SpreadsheetWorksheet(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
SpreadsheetWorksheet::~SpreadsheetWorksheet() = default;

QString SpreadsheetWorksheet::Name() const
{
    return m_impl->name;
}

QString SpreadsheetWorksheet::CellName(int row, int column)
{
    return ColumnName(static_cast<uint32_t>(column)) + QString::number(row);
}

SpreadsheetCell SpreadsheetWorksheet::Cells(int row, int column)
{
    if (row < 1 || row > static_cast<int>(kMaxRows) || column < 1 || column > static_cast<int>(kMaxColumns))
        throw BorvaneError(QStringLiteral("The sheet \"%1\" of the workbook %2 has no cell at row %3, column %4.")
                               .arg(m_impl->name, m_impl->filePath)
                               .arg(row)
                               .arg(column));
    return SpreadsheetCell(*this, row, column);
}

void SpreadsheetCell::SetValue(const QString& text)
{
    m_sheet->m_impl->SetValue(static_cast<uint32_t>(m_row), static_cast<uint32_t>(m_column), text);
}

void SpreadsheetWorksheet::Impl::Malformed(const QString& what) const
{
    throw BorvaneError(QStringLiteral("The workbook %1 is damaged: in the sheet \"%2\" (%3), %4.")
                           .arg(filePath, name, QString::fromStdString(part.name), what));
}

void SpreadsheetWorksheet::Impl::Include(uint32_t row, uint32_t column)
{
    if (minRow == 0) {
        minRow = maxRow = row;
        minColumn = maxColumn = column;
        return;
    }
    minRow = std::min(minRow, row);
    maxRow = std::max(maxRow, row);
    minColumn = std::min(minColumn, column);
    maxColumn = std::max(maxColumn, column);
}

// Reads the rows and cells once into an index by row and column, so that each cell is then
// found in logarithmic time. Rows and cells without an address get the one they imply.
void SpreadsheetWorksheet::Impl::Index()
{
    sheetData = ChildElement(root, kMainNs, "sheetData");
    if (!sheetData) {
        // Every element that may stand before the cell table; the table goes after them.
        static constexpr std::string_view kBefore[] = {"sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols"};
        pugi::xml_node before;
        for (pugi::xml_node child = root.first_child(); child && !before; child = child.next_sibling()) {
            if (child.type() != pugi::node_element)
                continue;
            bool early = false;
            for (const std::string_view local : kBefore)
                early = early || IsElement(child, kMainNs, local);
            if (!early)
                before = child;
        }
        const std::string qname = QualifiedLike(root, "sheetData");
        sheetData = before ? root.insert_child_before(qname.c_str(), before) : root.append_child(qname.c_str());
    }
    rowName = QualifiedLike(sheetData, "row");
    cellName = QualifiedLike(sheetData, "c");
    valueName = QualifiedLike(sheetData, "v");
    inlineName = QualifiedLike(sheetData, "is");
    textName = QualifiedLike(sheetData, "t");
    cellOpen = "<" + cellName + " r=\"";
    numberOpen = "\"><" + valueName + ">";
    numberClose = "</" + valueName + "></" + cellName + ">";

    if (const pugi::xml_node cols = ChildElement(root, kMainNs, "cols"))
        for (pugi::xml_node col = cols.first_child(); col; col = col.next_sibling()) {
            uint32_t min = 0, max = 0, style = 0;
            if (IsElement(col, kMainNs, "col") && ParseUnsigned(col.attribute("min").value(), min)
                && ParseUnsigned(col.attribute("max").value(), max) && ParseUnsigned(col.attribute("style").value(), style)
                && style > 0 && min >= 1 && max >= min)
                columnStyles.push_back({min, max, static_cast<int>(style)});
        }
    std::sort(columnStyles.begin(), columnStyles.end(), [](const ColumnStyle& a, const ColumnStyle& b) { return a.min < b.min; });

    uint32_t previousRow = 0;
    char buffer[24];
    for (pugi::xml_node row = sheetData.first_child(); row; row = row.next_sibling()) {
        if (!IsElement(row, kMainNs, "row"))
            continue;
        uint32_t r = previousRow + 1;
        if (pugi::xml_attribute ra = row.attribute("r")) {
            if (!ParseUnsigned(ra.value(), r) || r < 1 || r > kMaxRows)
                Malformed(QStringLiteral("a row has the number \"%1\"").arg(QString::fromUtf8(ra.value())));
        } else {
            std::to_chars(buffer, buffer + sizeof buffer, r).ptr[0] = '\0';
            row.prepend_attribute("r") = buffer;
        }
        if (r <= previousRow)
            Malformed(QStringLiteral("the row %1 stands after the row %2").arg(r).arg(previousRow));
        previousRow = r;
        RowEntry entry;
        entry.node = row;
        uint32_t style = 0;
        const std::string_view custom = row.attribute("customFormat").value();
        if ((custom == "1" || custom == "true") && ParseUnsigned(row.attribute("s").value(), style))
            entry.style = static_cast<int>(style);
        uint32_t previousColumn = 0;
        for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
            if (cell.type() != pugi::node_element)
                continue;
            if (!IsElement(cell, kMainNs, "c"))
                continue;
            uint32_t cr = r, cc = previousColumn + 1;
            if (pugi::xml_attribute ref = cell.attribute("r")) {
                if (!ParseCellReference(ref.value(), cr, cc) || cr != r)
                    Malformed(QStringLiteral("the row %1 holds a cell \"%2\"").arg(r).arg(QString::fromUtf8(ref.value())));
            } else {
                if (cc > kMaxColumns)
                    Malformed(QStringLiteral("the row %1 holds too many cells").arg(r));
                CellReference(buffer, r, cc);
                cell.prepend_attribute("r") = buffer;
            }
            if (cc <= previousColumn)
                Malformed(QStringLiteral("the cell %1 stands after another cell of its row to the right of it")
                              .arg(SpreadsheetWorksheet::CellName(static_cast<int>(r), static_cast<int>(cc))));
            previousColumn = cc;
            entry.cells.push_back(CellEntry{cc, cell});
            Include(r, cc);
        }
        rows.emplace_hint(rows.end(), r, std::move(entry));
    }
}

int SpreadsheetWorksheet::Impl::NewCellStyle(const RowEntry& row, uint32_t column) const
{
    // A new cell takes the format of its row when the row is formatted as a whole, else that of
    // its column, as it does when it is typed into.
    if (row.style >= 0)
        return row.style;
    // Column ranges do not overlap: the last one starting at or before the column decides.
    auto it = std::upper_bound(columnStyles.begin(), columnStyles.end(), column,
                               [](uint32_t c, const ColumnStyle& s) { return c < s.min; });
    if (it != columnStyles.begin() && column <= std::prev(it)->max)
        return std::prev(it)->style;
    return 0;
}

SpreadsheetWorksheet::Impl::RowEntry* SpreadsheetWorksheet::Impl::FindRow(uint32_t row, bool create)
{
    // A fill goes row by row: the row of the last call is asked for again, or the next one.
    if (lastRow && lastRowNumber == row)
        return lastRow;
    auto it = !rows.empty() && row > rows.rbegin()->first ? rows.end() : rows.lower_bound(row);
    if (it == rows.end() || it->first != row) {
        if (!create)
            return nullptr;
        it = rows.emplace_hint(it, row, RowEntry());
    }
    lastRowNumber = row;
    lastRow = &it->second;
    return lastRow;
}

SpreadsheetWorksheet::Impl::CellEntry* SpreadsheetWorksheet::Impl::FindCell(RowEntry& row, uint32_t column, bool create)
{
    auto it = std::lower_bound(row.cells.begin(), row.cells.end(), column,
                               [](const CellEntry& c, uint32_t col) { return c.column < col; });
    if (it != row.cells.end() && it->column == column)
        return &*it;
    if (!create)
        return nullptr;
    CellEntry cell;
    cell.column = column;
    if (const int style = NewCellStyle(row, column); style > 0)
        cell.style = static_cast<uint32_t>(style);
    if (row.cells.empty()) {
        row.cells.reserve(4); // a circle line fills three cells
        row.cells.push_back(cell);
        it = row.cells.begin();
    } else {
        it = row.cells.insert(it, cell);
    }
    row.hasNewCells = true;

    // Keep the row's hint of its cell span true.
    if (pugi::xml_attribute spans = row.node.attribute("spans")) {
        const std::string_view value = spans.value();
        const size_t colon = value.find(':');
        uint32_t first = 0, last = 0;
        if (colon != std::string_view::npos && ParseUnsigned(value.substr(0, colon), first)
            && ParseUnsigned(value.substr(colon + 1), last)) {
            if (column < first || column > last) {
                const std::string widened = std::to_string(std::min(first, column)) + ":" + std::to_string(std::max(last, column));
                spans.set_value(widened.c_str());
            }
        } else {
            row.node.remove_attribute(spans);
        }
    }
    return &*it;
}

void SpreadsheetWorksheet::Impl::ClearValue(pugi::xml_node cell, uint32_t row, uint32_t column)
{
    for (pugi::xml_node child = cell.first_child(); child;) {
        const pugi::xml_node next = child.next_sibling();
        if (IsElement(child, kMainNs, "f")) {
            const std::string_view kind = child.attribute("t").value();
            const std::string_view ref = child.attribute("ref").value();
            uint32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
            const size_t colon = ref.find(':');
            const bool multiCell = colon != std::string_view::npos && ParseCellReference(ref.substr(0, colon), r1, c1)
                && ParseCellReference(ref.substr(colon + 1), r2, c2) && (r1 != r2 || c1 != c2);
            // Other cells take their formula from this one: writing over it would break them.
            if ((kind == "shared" && !ref.empty()) || (kind == "array" && multiCell))
                throw BorvaneError(
                    QStringLiteral("Cannot write the cell %1!%2 of the workbook %3: it holds the formula that the cells %4 share.")
                        .arg(name, SpreadsheetWorksheet::CellName(static_cast<int>(row), static_cast<int>(column)), filePath,
                             QString::fromUtf8(ref.data(), static_cast<qsizetype>(ref.size()))));
            cell.remove_child(child);
        } else if (IsElement(child, kMainNs, "v") || IsElement(child, kMainNs, "is")) {
            cell.remove_child(child);
        }
        child = next;
    }
    // The type, and the metadata that belonged to the old value.
    cell.remove_attribute("t");
    cell.remove_attribute("cm");
    cell.remove_attribute("vm");
}

void SpreadsheetWorksheet::Impl::WriteIntoNode(pugi::xml_node cell, Kind kind, const std::string& text)
{
    if (kind == Kind::Empty)
        return;
    pugi::xml_node tail; // values go before the cell's extLst, if it has one
    for (pugi::xml_node child = cell.first_child(); child; child = child.next_sibling())
        if (IsElement(child, kMainNs, "extLst"))
            tail = child;
    if (kind == Kind::Number) {
        pugi::xml_node v = tail ? cell.insert_child_before(valueName.c_str(), tail) : cell.append_child(valueName.c_str());
        v.append_child(pugi::node_pcdata).set_value(text.c_str());
        return;
    }
    cell.append_attribute("t") = "inlineStr";
    pugi::xml_node is = tail ? cell.insert_child_before(inlineName.c_str(), tail) : cell.append_child(inlineName.c_str());
    pugi::xml_node t = is.append_child(textName.c_str());
    if (kind == Kind::PreservedText)
        t.append_attribute("xml:space") = "preserve";
    t.append_child(pugi::node_pcdata).set_value(text.c_str());
}

void SpreadsheetWorksheet::Impl::SetValue(uint32_t row, uint32_t column, const QString& text)
{
    const bool empty = text.isEmpty();
    RowEntry* entry = FindRow(row, !empty);
    if (!entry)
        return;
    CellEntry* cell = FindCell(*entry, column, !empty);
    if (!cell)
        return;
    if (cell->node)
        ClearValue(cell->node, row, column);
    dirty = true;
    Include(row, column);

    Kind kind = Kind::Empty;
    char buffer[48];
    std::string_view xmlText;
    std::string stringText;
    if (empty) {
    } else if (const size_t length = StoredNumber(text, buffer)) {
        kind = Kind::Number;
        xmlText = std::string_view(buffer, length);
    } else {
        stringText = CellStringText(text);
        const char first = stringText.empty() ? 'x' : stringText.front();
        const char last = stringText.empty() ? 'x' : stringText.back();
        auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        kind = blank(first) || blank(last) ? Kind::PreservedText : Kind::Text;
        xmlText = stringText;
    }
    if (cell->node) {
        WriteIntoNode(cell->node, kind, std::string(xmlText));
        return;
    }
    cell->kind = kind;
    cell->offset = static_cast<uint32_t>(values.size());
    cell->length = static_cast<uint32_t>(xmlText.size());
    if (values.size() + xmlText.size() > UINT32_MAX)
        throw BorvaneError(QStringLiteral("Cannot write the workbook %1: too much text for one sheet.").arg(filePath));
    values.append(xmlText);
}

void SpreadsheetWorksheet::Impl::UpdateDimension()
{
    std::string ref = "A1";
    if (minRow != 0) {
        char a[24], b[24];
        CellReference(a, minRow, minColumn);
        CellReference(b, maxRow, maxColumn);
        ref = (minRow == maxRow && minColumn == maxColumn) ? std::string(a) : std::string(a) + ":" + b;
    }
    pugi::xml_node dimension = ChildElement(root, kMainNs, "dimension");
    if (!dimension) {
        const std::string qname = QualifiedLike(root, "dimension");
        pugi::xml_node after = ChildElement(root, kMainNs, "sheetPr");
        dimension = after ? root.insert_child_after(qname.c_str(), after) : root.prepend_child(qname.c_str());
    }
    if (pugi::xml_attribute a = dimension.attribute("ref"))
        a.set_value(ref.c_str());
    else
        dimension.append_attribute("ref") = ref.c_str();
}

// ---------------------------------------------------------------------------------------------
// Writing the sheet out: the parts read from it print as they were read; the new rows and cells
// are written in their places, in row and column order.

namespace {

void AppendEscaped(std::string& out, std::string_view text, bool attribute)
{
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        case '\r': out += "&#13;"; break;
        case '\n': out += attribute ? "&#10;" : "\n"; break;
        case '\t': out += attribute ? "&#9;" : "\t"; break;
        default: out += c;
        }
    }
}

void AppendStartTag(std::string& out, pugi::xml_node node, bool empty)
{
    out += '<';
    out += node.name();
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        out += ' ';
        out += a.name();
        out += "=\"";
        AppendEscaped(out, a.value(), true);
        out += '"';
    }
    out += empty ? "/>" : ">";
}

void AppendNumber(std::string& out, uint32_t value)
{
    char buffer[16];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, r.ptr);
}

} // namespace

void SpreadsheetWorksheet::Impl::PrintNewCell(std::string& out, uint32_t row, const CellEntry& cell) const
{
    char reference[24];
    const size_t n = CellReference(reference, row, cell.column);
    const std::string_view text(values.data() + cell.offset, cell.length);
    if (cell.kind == Kind::Number) {
        // The common cell, put together on the stack and appended at once.
        char buffer[256];
        if (numberOpen.size() + numberClose.size() + cellOpen.size() + n + text.size() + 24 <= sizeof buffer) {
            char* p = buffer;
            auto put = [&p](std::string_view piece) {
                std::memcpy(p, piece.data(), piece.size());
                p += piece.size();
            };
            put(cellOpen);
            put(std::string_view(reference, n));
            if (cell.style > 0) {
                put("\" s=\"");
                p = std::to_chars(p, p + 12, cell.style).ptr;
            }
            put(numberOpen);
            put(text);
            put(numberClose);
            out.append(buffer, p);
            return;
        }
    }
    out += '<';
    out += cellName;
    out += " r=\"";
    out.append(reference, n);
    out += '"';
    if (cell.style > 0) {
        out += " s=\"";
        AppendNumber(out, cell.style);
        out += '"';
    }
    switch (cell.kind) {
    case Kind::Empty:
        out += "/>";
        return;
    case Kind::Number: // too long for the stack
        out += "><";
        out += valueName;
        out += '>';
        out += text;
        out += "</";
        out += valueName;
        out += '>';
        break;
    case Kind::Text:
    case Kind::PreservedText:
        out += " t=\"inlineStr\"><";
        out += inlineName;
        out += "><";
        out += textName;
        out += cell.kind == Kind::PreservedText ? " xml:space=\"preserve\">" : ">";
        AppendEscaped(out, text, false);
        out += "</";
        out += textName;
        out += "></";
        out += inlineName;
        out += '>';
        break;
    }
    out += "</";
    out += cellName;
    out += '>';
}

void SpreadsheetWorksheet::Impl::PrintRow(std::string& out, pugi::xml_writer& writer, uint32_t number, const RowEntry& row) const
{
    if (row.node && !row.hasNewCells) {
        row.node.print(writer, "", kSaveFlags, pugi::encoding_utf8);
        return;
    }
    if (row.node) {
        AppendStartTag(out, row.node, false);
    } else {
        out += '<';
        out += rowName;
        out += " r=\"";
        AppendNumber(out, number);
        out += "\">";
    }
    auto next = row.cells.begin();
    auto flushBefore = [&](uint32_t column) {
        for (; next != row.cells.end() && next->column < column; ++next)
            if (!next->node)
                PrintNewCell(out, number, *next);
    };
    for (pugi::xml_node child = row.node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) {
            child.print(writer, "", kSaveFlags, pugi::encoding_utf8);
            continue;
        }
        uint32_t r = 0, column = kMaxColumns + 1; // an element other than a cell: after every cell
        if (IsElement(child, kMainNs, "c"))
            ParseCellReference(child.attribute("r").value(), r, column);
        flushBefore(column);
        if (next != row.cells.end() && next->node == child)
            ++next;
        child.print(writer, "", kSaveFlags, pugi::encoding_utf8);
    }
    flushBefore(kMaxColumns + 1);
    out += "</";
    out += row.node ? std::string(row.node.name()) : rowName;
    out += '>';
}

std::string SpreadsheetWorksheet::Impl::Serialize() const
{
    std::string out;
    size_t newCells = 0;
    for (const auto& entry : rows)
        newCells += entry.second.cells.size();
    out.reserve(4096 + newCells * 48 + values.size());
    StringWriter writer(out);

    // Written in UTF-8, whatever the part was read in.
    for (pugi::xml_node top = part.doc->first_child(); top; top = top.next_sibling()) {
        if (top.type() == pugi::node_declaration) {
            pugi::xml_node declaration = top;
            if (pugi::xml_attribute encoding = declaration.attribute("encoding"))
                encoding.set_value("UTF-8");
        }
        if (top != root) {
            top.print(writer, "", kSaveFlags, pugi::encoding_utf8);
            continue;
        }
        AppendStartTag(out, root, false);
        for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
            if (child != sheetData) {
                child.print(writer, "", kSaveFlags, pugi::encoding_utf8);
                continue;
            }
            if (!sheetData.first_child() && rows.empty()) {
                AppendStartTag(out, sheetData, true);
                continue;
            }
            AppendStartTag(out, sheetData, false);
            auto next = rows.begin();
            for (pugi::xml_node row = sheetData.first_child(); row; row = row.next_sibling()) {
                uint32_t number = 0;
                const bool isRow = IsElement(row, kMainNs, "row") && ParseUnsigned(row.attribute("r").value(), number);
                for (; next != rows.end() && isRow && next->first < number; ++next)
                    if (!next->second.node)
                        PrintRow(out, writer, next->first, next->second);
                if (isRow && next != rows.end() && next->second.node == row) {
                    PrintRow(out, writer, next->first, next->second);
                    ++next;
                } else {
                    row.print(writer, "", kSaveFlags, pugi::encoding_utf8);
                }
            }
            for (; next != rows.end(); ++next)
                if (!next->second.node)
                    PrintRow(out, writer, next->first, next->second);
            out += "</";
            out += sheetData.name();
            out += '>';
        }
        out += "</";
        out += root.name();
        out += '>';
    }
    return out;
}
