#include "platform/xlsx/Package.h"

#include "platform/AtomicFile.h"
#include "platform/FileFault.h"
#include "platform/xlsx/Names.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

WorkbookError::Kind WorkbookError::OutputKind(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return Kind::OutputReadOnly;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return Kind::OutputFull;
    default:
        return Kind::OutputFailed;
    }
}

WorkbookError WorkbookError::FromOutputError(const BorvaneError& error)
{
    WorkbookError result(OutputKind(error.systemError()), error.message(), error.path(), QString(), error.systemReason(),
                         error.systemError());
    result.m_fileCause = FileFaultError::CauseOf(error);
    return result;
}

namespace xlsx {

using Kind = WorkbookError::Kind;

namespace {

QString PartText(const std::string& name)
{
    return QString::fromStdString(name);
}

WorkbookError Unreadable(const QString& path, int error)
{
    const QString reason = SystemErrorText(error);
    return WorkbookError(Kind::Unreadable, QStringLiteral("Cannot open the workbook %1: %2").arg(path, reason), path, QString(), reason,
                         error);
}

// A file descriptor closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

QByteArray ReadWorkbookFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (path.isEmpty() || ::stat(name.constData(), &st) != 0) {
        const int error = path.isEmpty() ? ENOENT : errno;
        if (error == ENOENT || error == ENOTDIR)
            throw WorkbookError(Kind::NoSuchFile, QStringLiteral("Cannot open the workbook %1: there is no such file.").arg(path), path);
        throw Unreadable(path, error);
    }
    if (!S_ISREG(st.st_mode))
        throw WorkbookError(Kind::NotARegularFile, QStringLiteral("Cannot open the workbook %1: it is not a file.").arg(path), path);
    // Non-blocking, so that a file swapped for a FIFO after the check cannot hang the open.
    const Descriptor fd(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        throw Unreadable(path, errno);
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw WorkbookError(Kind::NotARegularFile, QStringLiteral("Cannot open the workbook %1: it is not a file.").arg(path), path);
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Unreadable(path, errno);
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    if (bytes.isEmpty())
        throw WorkbookError(Kind::NotAWorkbook, QStringLiteral("The file %1 is not an Excel workbook: it is empty.").arg(path), path);
    // The compound-file signature: Excel keeps a password-protected workbook in one, and the
    // old .xls format is one.
    static constexpr char kCompoundFile[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (bytes.startsWith(QByteArrayView(kCompoundFile, 8)))
        throw WorkbookError(Kind::EncryptedOrLegacy,
                            QStringLiteral("The file %1 is a password-protected workbook or an old-format (.xls) workbook; "
                                           "save it as an .xlsx workbook without a password.")
                                .arg(path),
                            path);
    return bytes;
}

PackageReader::PackageReader(const QString& file, const QByteArray& bytes) : m_file(file)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
    if (!source) {
        const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        Fail(Kind::Unreadable, QStringLiteral("cannot be read: %1.").arg(text));
    }
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!zip) {
        const int code = zip_error_code_zip(&error);
        const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        zip_source_free(source);
        if (code == ZIP_ER_NOZIP)
            throw WorkbookError(Kind::NotAWorkbook,
                                QStringLiteral("The file %1 is not an Excel workbook: it is not a zip archive (%2).").arg(file, text), file);
        if (code == ZIP_ER_INCONS)
            throw WorkbookError(Kind::Damaged,
                                QStringLiteral("The file %1 is not an Excel workbook: it is a damaged zip archive (%2).").arg(file, text), file)
                .WithDamage(WorkbookError::Damage::Archive);
        Fail(Kind::Unreadable, QStringLiteral("cannot be read: %1.").arg(text));
    }
    zip_error_fini(&error);
    m_zip.reset(zip);
}

void PackageReader::Fail(WorkbookError::Kind kind, const QString& what, const std::string& part, WorkbookError::Damage damage) const
{
    throw WorkbookError(kind, QStringLiteral("The workbook %1 %2").arg(m_file, what), m_file, PartText(part)).WithDamage(damage);
}

bool PackageReader::Has(const std::string& name) const
{
    return zip_name_locate(m_zip.get(), name.c_str(), ZIP_FL_NOCASE) >= 0;
}

std::string PackageReader::ReadPart(const std::string& name, bool required) const
{
    zip_t* zip = m_zip.get();
    const zip_int64_t index = zip_name_locate(zip, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) {
        if (required)
            Fail(Kind::Damaged, QStringLiteral("is damaged: it has no part %1.").arg(PartText(name)), name,
                 WorkbookError::Damage::MissingPart);
        return {};
    }
    zip_stat_t st;
    zip_file_t* file = nullptr;
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)
        || !(file = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0)))
        Fail(Kind::Damaged, QStringLiteral("is damaged: its part %1 cannot be read (%2).").arg(PartText(name), QString::fromLocal8Bit(zip_strerror(zip))),
             name, WorkbookError::Damage::UnreadablePart);
    // A part that claims more than any workbook holds is refused before memory is taken for it.
    if (st.size > kLargestPart) {
        zip_fclose(file);
        Fail(Kind::TooLarge, QStringLiteral("is too large to open: its part %1 holds %2 bytes.").arg(PartText(name)).arg(st.size), name);
    }
    std::string data(st.size, '\0');
    const zip_int64_t got = data.empty() ? 0 : zip_fread(file, data.data(), st.size);
    // Reading on to the end lets libzip compare the checksum.
    char probe = 0;
    const zip_int64_t more = got >= 0 ? zip_fread(file, &probe, 1) : 0;
    const QString fileError = QString::fromLocal8Bit(zip_file_strerror(file));
    zip_fclose(file);
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size || more != 0)
        Fail(Kind::Damaged, QStringLiteral("is damaged: its part %1 cannot be read (%2).").arg(PartText(name), fileError), name,
             WorkbookError::Damage::UnreadablePart);
    return data;
}

XmlPart PackageReader::ParsePart(const std::string& name, bool required) const
{
    const zip_int64_t index = zip_name_locate(m_zip.get(), name.c_str(), ZIP_FL_NOCASE);
    const std::string data = ReadPart(name, required);
    if (index < 0) {
        XmlPart part;
        part.name = name;
        return part;
    }
    return ParseXml(m_file, zip_get_name(m_zip.get(), static_cast<zip_uint64_t>(index), 0), data);
}

void PackageReader::VerifyParts() const
{
    const zip_int64_t count = zip_get_num_entries(m_zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* entry = zip_get_name(m_zip.get(), static_cast<zip_uint64_t>(i), 0);
        if (!entry)
            continue;
        const std::string name = entry;
        if (name.empty() || name.back() == '/')
            continue; // a folder entry
        const std::string data = ReadPart(name, true);
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
        // Drawings in VML are often not XML at all, and the spreadsheet programs read them so.
        if (EndsWith(lower, ".xml") || EndsWith(lower, ".rels"))
            ParseXml(m_file, name, data);
    }
}

namespace {

// The first element holding two attributes of one name, or none.
pugi::xml_node DuplicateAttributes(const pugi::xml_document& doc)
{
    std::set<std::string_view> seen;
    for (pugi::xml_node node = doc.first_child(); node;) {
        if (node.type() == pugi::node_element && node.first_attribute() && node.first_attribute().next_attribute()) {
            seen.clear();
            for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
                if (!seen.insert(a.name()).second)
                    return node;
        }
        // Depth first, without recursion.
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling())
            node = node.parent();
        if (node)
            node = node.next_sibling();
    }
    return {};
}

} // namespace

XmlPart ParseXml(const QString& file, const std::string& name, std::string_view data)
{
    XmlPart part;
    part.name = name;
    part.doc = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result result = part.doc->load_buffer(data.data(), data.size(), kParseFlags);
    auto fail = [&](const QString& why) {
        throw WorkbookError(Kind::Damaged,
                            QStringLiteral("The workbook %1 is damaged: its part %2 is not well-formed XML (%3).").arg(file, PartText(name), why),
                            file, PartText(name))
            .WithDamage(WorkbookError::Damage::NotXml);
    };
    if (!result || !part.doc->document_element())
        fail(QStringLiteral("%1 at byte %2").arg(QString::fromUtf8(result ? "no root element" : result.description())).arg(result.offset));
    if (const pugi::xml_node twice = DuplicateAttributes(*part.doc))
        fail(QStringLiteral("the element <%1> has an attribute twice").arg(QString::fromUtf8(twice.name())));
    part.encoding = result.encoding;
    const auto bytes = [&](std::string_view mark) { return data.substr(0, mark.size()) == mark; };
    part.byteOrderMark = bytes("\xEF\xBB\xBF") || bytes("\xFF\xFE") || bytes("\xFE\xFF");
    return part;
}

std::string SerializePart(const XmlPart& part)
{
    std::string out;
    StringWriter writer(out);
    part.doc->save(writer, "", kSaveFlags | (part.byteOrderMark ? pugi::format_write_bom : 0u), part.encoding);
    return out;
}

// ---------------------------------------------------------------------------------------------

PackageOutput::PackageOutput(const QByteArray& bytes, AtomicFileWriter& file) : m_in(bytes), m_file(file)
{
    zip_error_init(&m_error);
}

PackageOutput::~PackageOutput()
{
    zip_error_fini(&m_error);
}

zip_source_t* PackageOutput::Source(zip_error_t* error)
{
    return zip_source_function_create(&PackageOutput::Callback, this, error);
}

zip_int64_t PackageOutput::Failed(int zipError, int systemError)
{
    m_failure = std::current_exception();
    zip_error_set(&m_error, zipError, systemError);
    return -1;
}

zip_int64_t PackageOutput::Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    PackageOutput& output = *static_cast<PackageOutput*>(state);
    const auto inSize = static_cast<zip_uint64_t>(output.m_in.size());
    switch (command) {
    case ZIP_SOURCE_OPEN:
        output.m_readAt = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const zip_uint64_t n = std::min(length, inSize - std::min(output.m_readAt, inSize));
        if (n > 0)
            std::memcpy(data, output.m_in.constData() + output.m_readAt, n);
        output.m_readAt += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_SEEK: {
        const zip_int64_t to = zip_source_seek_compute_offset(output.m_readAt, inSize, data, length, &output.m_error);
        if (to < 0)
            return -1;
        output.m_readAt = static_cast<zip_uint64_t>(to);
        return 0;
    }
    case ZIP_SOURCE_SEEK_WRITE: {
        const zip_int64_t to = zip_source_seek_compute_offset(output.m_writeAt, output.m_end, data, length, &output.m_error);
        if (to < 0)
            return -1;
        try {
            output.m_file.seek(static_cast<uint64_t>(to));
        } catch (const BorvaneError& e) {
            return output.Failed(ZIP_ER_SEEK, e.systemError());
        }
        output.m_writeAt = static_cast<zip_uint64_t>(to);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(output.m_readAt);
    case ZIP_SOURCE_TELL_WRITE:
        return static_cast<zip_int64_t>(output.m_writeAt);
    case ZIP_SOURCE_STAT: {
        zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &output.m_error);
        if (!st)
            return -1;
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE;
        st->size = inSize;
        return sizeof(*st);
    }
    case ZIP_SOURCE_BEGIN_WRITE:
        // The file is new and empty: the archive starts at its beginning.
        output.m_writeAt = output.m_end = 0;
        return 0;
    case ZIP_SOURCE_WRITE:
        try {
            output.m_file.write(std::string_view(static_cast<const char*>(data), length));
        } catch (const BorvaneError& e) {
            return output.Failed(ZIP_ER_WRITE, e.systemError());
        }
        output.m_writeAt += length;
        output.m_end = std::max(output.m_end, output.m_writeAt);
        return static_cast<zip_int64_t>(length);
    case ZIP_SOURCE_COMMIT_WRITE:
        output.m_written = true;
        return 0;
    case ZIP_SOURCE_ROLLBACK_WRITE: // the file writer discards the file
        return 0;
    case ZIP_SOURCE_REMOVE: // an archive left without entries: no workbook
        zip_error_set(&output.m_error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE: // the package and the file belong to their owners, not to the source
        return 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&output.m_error, data, length);
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
    default:
        zip_error_set(&output.m_error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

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

// A part deflated as it is produced; see StreamedSource.
class StreamedPart {
public:
    StreamedPart(std::function<bool(std::string&)> next, std::exception_ptr* failure) : m_next(std::move(next)), m_failure(failure)
    {
        zip_error_init(&m_error);
    }
    ~StreamedPart()
    {
        if (m_deflating)
            deflateEnd(&m_stream);
        zip_error_fini(&m_error);
    }
    StreamedPart(const StreamedPart&) = delete;
    StreamedPart& operator=(const StreamedPart&) = delete;

    static zip_int64_t Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        StreamedPart* part = static_cast<StreamedPart*>(state);
        switch (command) {
        case ZIP_SOURCE_OPEN:
            if (part->m_opened) { // the part is produced once
                zip_error_set(&part->m_error, ZIP_ER_OPNOTSUPP, 0);
                return -1;
            }
            part->m_opened = true;
            return 0;
        case ZIP_SOURCE_READ:
            return part->Read(static_cast<Bytef*>(data), length);
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            // Until the part is written its sizes are not known; libzip writes the entry's header
            // again once it is, so the first header only has to be of the same (32-bit) form.
            zip_stat_t* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
            st->size = part->m_size;
            st->comp_size = part->m_finished ? part->m_stream.total_out : 0;
            st->comp_method = ZIP_CM_DEFLATE;
            st->crc = part->m_crc;
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&part->m_error, data, length);
        case ZIP_SOURCE_FREE:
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

private:
    // Takes the part's next pieces until at least `want` bytes wait (or the part is complete).
    void Produce(size_t want)
    {
        m_input.clear();
        while (!m_ended && m_input.size() < want)
            m_ended = !m_next(m_input);
        m_crc = static_cast<zip_uint32_t>(crc32_z(m_crc, reinterpret_cast<const Bytef*>(m_input.data()), m_input.size()));
        m_size += m_input.size();
        m_stream.next_in = reinterpret_cast<Bytef*>(m_input.data());
        m_stream.avail_in = static_cast<uInt>(m_input.size());
    }

    zip_int64_t Read(Bytef* data, zip_uint64_t length)
    {
        if (m_finished)
            return 0;
        try {
            if (!m_deflating) {
                m_crc = static_cast<zip_uint32_t>(crc32_z(0, nullptr, 0));
                Produce(kLargePart + 1);
                if (deflateInit2(&m_stream, DeflateLevel(m_input.size()), Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
                    zip_error_set(&m_error, ZIP_ER_MEMORY, 0);
                    return -1;
                }
                m_deflating = true;
                m_stream.next_in = reinterpret_cast<Bytef*>(m_input.data());
                m_stream.avail_in = static_cast<uInt>(m_input.size());
            }
            m_stream.next_out = data;
            m_stream.avail_out = static_cast<uInt>(std::min<zip_uint64_t>(length, UINT32_MAX));
            const uInt room = m_stream.avail_out;
            while (m_stream.avail_out > 0) {
                if (m_stream.avail_in == 0 && !m_ended)
                    Produce(kPiece);
                const int result = deflate(&m_stream, m_ended && m_stream.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
                if (result == Z_STREAM_END) {
                    m_finished = true;
                    break;
                }
                if (result != Z_OK && result != Z_BUF_ERROR) {
                    zip_error_set(&m_error, ZIP_ER_INTERNAL, 0);
                    return -1;
                }
            }
            return static_cast<zip_int64_t>(room - m_stream.avail_out);
        } catch (...) {
            *m_failure = std::current_exception();
            zip_error_set(&m_error, ZIP_ER_INTERNAL, 0);
            return -1;
        }
    }

    static constexpr size_t kLargePart = size_t(1) << 20;
    static constexpr size_t kPiece = size_t(1) << 18;
    std::function<bool(std::string&)> m_next;
    std::exception_ptr* m_failure;
    std::string m_input;
    z_stream m_stream{};
    bool m_opened = false, m_deflating = false, m_ended = false, m_finished = false;
    zip_uint64_t m_size = 0;
    zip_uint32_t m_crc = 0;
    zip_error_t m_error;
};

} // namespace

int DeflateLevel(size_t size)
{
    return size > (size_t(1) << 20) ? 1 : Z_DEFAULT_COMPRESSION;
}

zip_source_t* DeflatedSource(zip_t* zip, std::string_view data, int level)
{
    return DeflatedPart::Create(zip, data, level);
}

zip_source_t* StreamedSource(zip_t* zip, std::function<bool(std::string&)> next, std::exception_ptr* failure)
{
    auto part = std::make_unique<StreamedPart>(std::move(next), failure);
    zip_source_t* source = zip_source_function(zip, &StreamedPart::Callback, part.get());
    if (source)
        part.release(); // the source owns it now
    return source;
}

} // namespace xlsx
