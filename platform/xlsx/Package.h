#pragma once

// The .xlsx package: the file's bytes, the zip archive over them, its parts read and parsed.

class AtomicFileWriter;

#include "platform/xlsx/WorkbookError.h"

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>
#include <zip.h>

#include <exception>
#include <functional>
#include <cstdint>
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

// No part larger than this is read or written: no workbook holds one.
inline constexpr uint64_t kLargestPart = uint64_t(1) << 30;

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

// The zip source libzip rewrites a package through: it reads the old package from memory and
// writes the new one straight into the file, which it may seek back in to complete an entry's
// header. The file's own failure is kept, to be thrown in place of libzip's word for it.
class PackageOutput {
public:
    PackageOutput(const QByteArray& bytes, AtomicFileWriter& file);
    ~PackageOutput();
    PackageOutput(const PackageOutput&) = delete;
    PackageOutput& operator=(const PackageOutput&) = delete;

    // A source over the package, which must outlive it. nullptr on failure, with error set.
    zip_source_t* Source(zip_error_t* error);
    // Whether libzip wrote the new package into the file (it writes nothing when nothing changed).
    bool Written() const { return m_written; }
    // The failure of the file or of a part's producer that stopped the archive, if one did.
    std::exception_ptr& Failure() { return m_failure; }

private:
    static zip_int64_t Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t Failed(int zipError, int systemError);

    const QByteArray& m_in;
    AtomicFileWriter& m_file;
    zip_uint64_t m_readAt = 0;
    zip_uint64_t m_writeAt = 0, m_end = 0;
    bool m_written = false;
    std::exception_ptr m_failure;
    zip_error_t m_error;
};

// A part compressed here rather than by libzip (which would use its slowest level): a zip
// source of data already deflated, with its size and checksum. nullptr on failure.
zip_source_t* DeflatedSource(zip_t* zip, std::string_view data, int level);

// The level a part of that many bytes is deflated at: a large sheet is compressed for speed and
// comes out a little larger than at the best.
int DeflateLevel(size_t size);

// A part produced while libzip copies it into the archive: next(out) appends the part's next
// piece to out and returns false once the part is complete. It is deflated here, at the level
// DeflateLevel gives its whole size (the first MiB is held to tell), so the part is never held
// whole. An exception from next() goes into *failure and fails the archive. nullptr on failure.
zip_source_t* StreamedSource(zip_t* zip, std::function<bool(std::string&)> next, std::exception_ptr* failure);

} // namespace xlsx
