#pragma once

// The .xlsx package: the file's bytes, the zip archive over them, its parts read and parsed.

#include "platform/xlsx/WorkbookError.h"

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>
#include <zip.h>

#include <memory>
#include <string>
#include <string_view>

namespace xlsx {

// Parts are kept as they were read: whitespace, comments and line ends included, so that a
// rewritten part differs from the original only where it was changed.
inline constexpr unsigned kParseFlags = (pugi::parse_full | pugi::parse_ws_pcdata) & ~pugi::parse_eol;
inline constexpr unsigned kSaveFlags = pugi::format_raw | pugi::format_no_declaration;

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct XmlPart {
    std::string name; // part name without the leading slash, as found in the package
    std::unique_ptr<pugi::xml_document> doc;
    pugi::xml_encoding encoding = pugi::encoding_utf8;
    bool byteOrderMark = false; // written again when the part is
};

// Appends what pugixml prints to a string.
class StringWriter : public pugi::xml_writer {
public:
    explicit StringWriter(std::string& out) : m_out(out) {}
    void write(const void* data, size_t size) override { m_out.append(static_cast<const char*>(data), size); }

private:
    std::string& m_out;
};

// Reads a whole workbook file. Refuses, before opening it, what is not a regular file (so a
// FIFO never blocks), and names a compound file (an encrypted workbook or an old .xls) as such.
QByteArray ReadWorkbookFile(const QString& path);

// The reading side of a package held in memory; every message names the file.
class PackageReader {
public:
    PackageReader(const QString& file, const QByteArray& bytes); // throws WorkbookError
    zip_t* zip() const { return m_zip.get(); }
    const QString& file() const { return m_file; }

    bool Has(const std::string& name) const;
    // The part's bytes; empty when the part is missing and not required.
    std::string ReadPart(const std::string& name, bool required) const;
    // The part parsed; no document when it is missing and not required.
    XmlPart ParsePart(const std::string& name, bool required) const;
    // Reads every part once, so a bad checksum is found now and not copied raw into an output,
    // and parses every XML part, duplicate attributes included.
    void VerifyParts() const;

    // Throws the kind with "The workbook <file> <what>", naming the part at fault (if any).
    [[noreturn]] void Fail(WorkbookError::Kind kind, const QString& what, const std::string& part = std::string(),
                           WorkbookError::Damage damage = WorkbookError::Damage::Archive) const;

private:
    QString m_file;
    ZipPtr m_zip;
};

// Parses XML text as a part is parsed; throws WorkbookError naming file and part when the text
// is not well-formed, duplicate attributes included (pugixml lets those pass).
XmlPart ParseXml(const QString& file, const std::string& name, std::string_view data);
std::string SerializePart(const XmlPart& part);

// A package held in memory as a zip source that libzip can rewrite: it reads the package's bytes
// and collects the rewritten archive apart from them, for the caller to put in the file.
// (libzip's own buffer source, rewritten in place, frees memory twice in the libzip of Debian 12.)
class PackageBuffer {
public:
    explicit PackageBuffer(const QByteArray& bytes);
    ~PackageBuffer();
    PackageBuffer(const PackageBuffer&) = delete;
    PackageBuffer& operator=(const PackageBuffer&) = delete;

    // A source over the buffer, which must outlive it. nullptr on failure, with error set.
    zip_source_t* Source(zip_error_t* error);
    // The package as the archive over Source() left it when it was closed.
    QByteArray Result() const { return m_written ? m_out : m_in; }

private:
    static zip_int64_t Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command);

    const QByteArray& m_in;
    zip_uint64_t m_readAt = 0;
    QByteArray m_out;
    zip_uint64_t m_writeAt = 0;
    bool m_written = false;
    zip_error_t m_error;
};

// A part compressed here rather than by libzip (which would use its slowest level): a zip
// source of data already deflated, with its size and checksum. nullptr on failure.
zip_source_t* DeflatedSource(zip_t* zip, std::string_view data, int level);

} // namespace xlsx
