#include "extract/DrawingReader.h"

#include "extract/DxfScanner.h"
#include "extract/ScanError.h"
#include "platform/FileStatus.h"
#include "util/Parallel.h"

#include <QFile>

#include <algorithm>
#include <new>
#include <string>
#include <utility>

ReaderError::ReaderError(Kind kind, const QString& path, Unit unit, qint64 at, const QString& detail)
    : std::runtime_error((unit == Unit::Byte ? "byte " : "line ") + std::to_string(at) + ": " + detail.toStdString()),
      m_kind(kind), m_path(path), m_unit(unit), m_at(at), m_detail(detail)
{
}

namespace {

// The formats the program reads of its own. A new format: its folder under extract/formats/
// and one line here.
std::vector<DrawingFormat>& Formats()
{
    static std::vector<DrawingFormat> formats{DxfDrawingFormat()};
    return formats;
}

bool NamesExtension(const DrawingFormat& format, const QString& suffix)
{
    return std::any_of(format.extensions.begin(), format.extensions.end(),
                       [&](const QString& extension) { return suffix.compare(extension, Qt::CaseInsensitive) == 0; });
}

} // namespace

const std::vector<DrawingFormat>& DrawingFormats()
{
    return Formats();
}

void RegisterDrawingFormat(DrawingFormat format)
{
    std::vector<DrawingFormat>& formats = Formats();
    const auto known = std::find_if(formats.begin(), formats.end(),
                                    [&](const DrawingFormat& f) { return f.name == format.name; });
    if (known != formats.end())
        *known = std::move(format);
    else
        formats.push_back(std::move(format));
}

const DrawingFormat& FormatOfDrawing(const QString& path)
{
    const std::vector<DrawingFormat>& formats = Formats();
    // Only a plain file is looked into: a pipe could block, and a folder or a missing file is
    // refused by the reader in its own words.
    if (const auto status = StatusOf(path); status && status->regular) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray head = file.read(static_cast<qint64>(kDrawingHeadBytes));
            const std::string_view bytes(head.constData(), static_cast<size_t>(head.size()));
            for (const DrawingFormat& format : formats)
                if (format.recognises && format.recognises(bytes))
                    return format;
        }
    }
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        for (const DrawingFormat& format : formats)
            if (NamesExtension(format, name.mid(dot + 1)))
                return format;
    return formats.front();
}

QString DrawingFilePatterns(const DrawingFormat& format)
{
    QStringList patterns;
    for (const QString& extension : format.extensions)
        patterns << QStringLiteral("*.") + extension.toLower() << QStringLiteral("*.") + extension.toUpper();
    return patterns.join(QLatin1Char(' '));
}

SkippedShapes ScanDrawingAs(const DrawingFormat& format, const QString& path, CircleLines& memo, bool arcs,
                            const ScanTargets& targets, const ScanProgress& progress)
{
    std::vector<HoleRecord> holes;
    // The circle lines are written once the reader has given the drawing back, so the two
    // never stand in memory together. Each line's length follows from its numbers, so every
    // line's place in the memo is known before it is written: many lines are written in two
    // halves at once, straight into place.
    const auto writeLines = [&] {
        const size_t n = holes.size();
        constexpr size_t kInTwoFrom = 65536;
        const size_t half = n >= kInTwoFrom ? n / 2 : n;
        const auto charsOf = [&holes](size_t begin, size_t end) {
            size_t chars = 0;
            for (size_t k = begin; k < end; ++k)
                chars += CircleLineLength(holes[k]);
            return chars;
        };
        const auto inTwo = [n](const std::function<void()>& first, const std::function<void()>& later) {
            if (n >= kInTwoFrom)
                RunTogether({first, later});
            else {
                first();
                later();
            }
        };
        size_t firstChars = 0, laterChars = 0;
        inTwo([&] { firstChars = charsOf(0, half); }, [&] { laterChars = charsOf(half, n); });
        memo.reserveLarge(memo.size() + n, memo.chars() + firstChars + laterChars);
        const CircleLines::Room room = memo.grow(n, firstChars + laterChars);
        const auto write = [&](size_t begin, size_t end, size_t at) {
            char* const into = room.text;
            for (size_t k = begin; k < end; ++k) {
                at = static_cast<size_t>(PutCircleLine(into + at, holes[k]) - into);
                room.ends[k] = room.offset + at;
            }
        };
        inTwo([&] { write(0, half, 0); }, [&] { write(half, n, firstChars); });
        if (targets.holes && targets.holes->empty())
            targets.holes->swap(holes); // handed on whole, not copied
        else if (targets.holes)
            targets.holes->insert(targets.holes->end(), holes.begin(), holes.end());
        std::vector<HoleRecord>().swap(holes);
    };
    try {
        SkippedShapes skipped;
        try {
            skipped = format.make()->Read(path, arcs, holes, targets, progress);
        } catch (const ReaderError& e) {
            writeLines(); // the memo shows what was read before the fault
            const QString words = QString::fromStdString(e.what());
            const qint64 line = e.unit() == ReaderError::Unit::Line ? e.at() : 0;
            if (e.kind() == ReaderError::Kind::NotThisFormat)
                throw ScanError(QStringLiteral("%1 is not a %2 file (%3).").arg(path, format.name, words),
                                ErrorKind::BadDrawing, path, line);
            throw ScanError(QStringLiteral("The %1 file %2 cannot be read: %3.").arg(format.name, path, words),
                            ErrorKind::BadDrawing, path, line);
        } catch (const ScanError&) {
            throw;
        } catch (const BorvaneError& e) {
            if (e.kind() == ErrorKind::Cancelled)
                writeLines(); // the memo shows what was read before the stop
            throw;
        }
        writeLines();
        return skipped;
    } catch (const std::bad_alloc&) {
        throw ScanError(QStringLiteral("There is not enough memory to read the %1 file %2.").arg(format.name, path),
                        ErrorKind::OutOfMemory, path);
    }
}

SkippedShapes ScanDrawing(const QString& path, CircleLines& memo, bool arcs, const ScanTargets& targets,
                          const ScanProgress& progress)
{
    return ScanDrawingAs(FormatOfDrawing(path), path, memo, arcs, targets, progress);
}
