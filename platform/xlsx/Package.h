#pragma once

// The .xlsx package: the file's bytes, the zip archive over them, its parts read and parsed,
// and the temporary file a new package is written to.

#include "platform/xlsx/WorkbookError.h"

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>
#include <zip.h>

#include <functional>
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

QString ErrnoText(int error);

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

    [[noreturn]] void Fail(WorkbookError::Kind kind, const QString& what) const;

private:
    QString m_file;
    ZipPtr m_zip;
};

// Parses XML text as a part is parsed; throws WorkbookError naming file and part when the text
// is not well-formed, duplicate attributes included (pugixml lets those pass).
XmlPart ParseXml(const QString& file, const std::string& name, std::string_view data);
std::string SerializePart(const XmlPart& part);

// A file made beside a target; removed when its owner goes, unless it was put in the target's
// place. Errors name the target.
class TemporaryFile {
public:
    explicit TemporaryFile(const QString& target); // throws WorkbookError
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const QString& path() const { return m_path; }
    void Write(const QByteArray& bytes);
    // Reads the finished file back (its bytes are returned), flushes it to the disk, calls
    // beforeReplace (when given) and moves it into the target's place.
    QByteArray Commit(const std::function<void()>& beforeReplace);
    [[noreturn]] void Fail(int error) const;

private:
    QString m_target;
    QString m_path;
    bool m_live = false;
};

// A part compressed here rather than by libzip (which would use its slowest level): a zip
// source of data already deflated, with its size and checksum. nullptr on failure.
zip_source_t* DeflatedSource(zip_t* zip, std::string_view data, int level);

} // namespace xlsx
