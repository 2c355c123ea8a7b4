#include "extract/DxfScanner.h"

#include "extract/BorvaneSession.h"
#include "extract/ScanError.h"
#include "platform/TextFile.h"
#include "platform/FileStatus.h"
#include "platform/HugePages.h"
#include "util/Parallel.h"
#include "util/Utility.h"
#include "dxf/Circles.h"
#include "dxf/DxfError.h"
#include "dxf/Tokenizer.h"
#include "dxf/Outline.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>


#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <charconv>
#include <new>
#include <optional>
#include <vector>
#include <utility>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// The drawing is read whole into one buffer, decoded only when its bytes are not ASCII-safe,
// and handed to the reader of dxf/, which walks it in place: a drawing of a million circles
// costs its own size in memory and one pass, not one string per line.

namespace {

// The drawing's text as UTF-8 (ASCII intact), without a byte-order mark.
struct DrawingText {
    HugePageBuffer owned;
    bool utf8 = false;    // decoded into UTF-8, or UTF-8 by its byte-order mark
    QByteArray converted; // when the file had to be decoded first
    const char* data = nullptr;
    size_t size = 0;
};

[[noreturn]] void ThrowReadError(const QString& path, const QString& why)
{
    throw ScanError(QStringLiteral("Cannot read the DXF file %1: %2").arg(path, why), ErrorKind::CannotRead, path, 0, why);
}

[[noreturn]] void ThrowCancelled()
{
    throw BorvaneError(QStringLiteral("The run was cancelled."), ErrorKind::Cancelled);
}

// The steps of the scan's progress: reading the file fills the first fifth, the walk through
// the drawing (which expands block references) the rest.
constexpr qint64 kScanSteps = 1'000'000;
constexpr double kReadShare = 0.2;

bool TellProgress(const ScanProgress& progress, double fraction)
{
    return progress(static_cast<qint64>(fraction * static_cast<double>(kScanSteps)), kScanSteps);
}

// Reads of at most this size, so a large drawing reports its progress (and can be stopped)
// while it is read.
constexpr size_t kReadStep = size_t(8) << 20;

// Whether bytes of the ANSI code page below 0x80 stand for themselves, so that a file without
// any byte above 0x7F can be scanned as it is. Stateful encodings (escape sequences, "~{",
// "+-") fail the probe and are decoded.
bool AsciiPassesUnchanged()
{
    QByteArray probe;
    for (char c = 0x20; c < 0x7F; ++c)
        probe.append(c);
    probe.append("\t\r\n+-~~~{a~}+AGE-");
    return DecodeAnsi(probe) == QString::fromLatin1(probe); // an unknown code page throws
}

bool IsPlainAscii(const char* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c >= 0x80 || c == 0x1B)
            return false;
    }
    return true;
}

// A large drawing is read in two halves at once, the second on a helper thread: copying the
// bytes in is most of the reading's time, and it divides. Returns the bytes read: capacity
// when both halves came whole, else 0 (a file smaller than it said, or too small to divide),
// and the caller reads it from the beginning as before.
size_t ReadInHalves(QFile& file, char* buffer, size_t capacity, const QString& path, const ScanProgress& progress)
{
    constexpr size_t kHalvesFrom = size_t(16) << 20;
    if (capacity < kHalvesFrom)
        return 0;
    const int fd = file.handle();
    const size_t half = capacity / 2;
    std::atomic<size_t> second{0};   // bytes of the second half read so far
    std::atomic<bool> stop{false};   // the first half failed or was cancelled
    bool whole[2] = {false, false};
    const auto readPart = [&](size_t begin, size_t end, std::atomic<size_t>* done, bool& complete) {
        size_t at = begin;
        while (at < end && !stop.load(std::memory_order_relaxed)) {
            const ssize_t got = ::pread(fd, buffer + at, std::min(end - at, kReadStep), static_cast<off_t>(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                const QString why = QString::fromLocal8Bit(std::strerror(errno));
                stop = true;
                ThrowReadError(path, why);
            }
            if (got == 0)
                break; // the file is shorter than it said
            at += static_cast<size_t>(got);
            if (done)
                done->store(at - begin, std::memory_order_relaxed);
            else if (progress && !TellProgress(progress, kReadShare * static_cast<double>(at + second.load()) /
                                                              static_cast<double>(capacity))) {
                stop = true;
                ThrowCancelled();
            }
        }
        complete = at == end;
    };
    RunTogether({[&] { readPart(0, half, nullptr, whole[0]); }, [&] { readPart(half, capacity, &second, whole[1]); }});
    return whole[0] && whole[1] ? capacity : 0;
}

// keepCodePage: a file of a legacy code page is read by the code page its header names, not the
// locale's, so that its texts come out right; left as it is where the locale's is UTF-8 (the
// texts are decoded one by one then).
DrawingText LoadDrawing(const QString& path, const ScanProgress& progress, bool keepCodePage)
{
    const QFileInfo info(path);
    const auto refuse = [&](FileOpenFailure::Cause cause, const QString& why) {
        throw ScanError(cause, QStringLiteral("Cannot read the DXF file %1: %2").arg(path, why), path);
    };
    if (info.isDir())
        refuse(FileOpenFailure::Cause::IsFolder, QStringLiteral("it is a folder"));
    // A pipe, device or socket could block the run or never end: only a plain file is a drawing.
    if (const auto status = StatusOf(path); status && !status->regular)
        refuse(FileOpenFailure::Cause::NotRegularFile, QStringLiteral("it is not a regular file (a pipe, device or socket)"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        ThrowReadError(path, file.errorString());

    DrawingText text;
    const qint64 expected = file.size();
    size_t capacity = expected > 0 ? static_cast<size_t>(expected) : 0;
    text.owned = HugePageBuffer(capacity);
    size_t filled = ReadInHalves(file, text.owned.get(), capacity, path, progress);
    if (filled != 0 && !file.seek(static_cast<qint64>(filled)))
        ThrowReadError(path, file.errorString());
    for (;;) {
        if (filled == capacity) {
            // The file grew, or reports no size (a pipe): read on in larger steps.
            char probe;
            const qint64 got = file.read(&probe, 1);
            if (got < 0)
                ThrowReadError(path, file.errorString());
            if (got == 0)
                break;
            const size_t bigger = capacity < 65536 ? 65536 : capacity * 2;
            HugePageBuffer grown(bigger);
            std::memcpy(grown.get(), text.owned.get(), filled);
            text.owned = std::move(grown);
            capacity = bigger;
            text.owned.get()[filled++] = probe;
            continue;
        }
        const qint64 got = file.read(text.owned.get() + filled, static_cast<qint64>(std::min(capacity - filled, kReadStep)));
        if (got < 0)
            ThrowReadError(path, file.errorString());
        if (got == 0)
            break;
        filled += static_cast<size_t>(got);
        if (progress && !TellProgress(progress, kReadShare * static_cast<double>(filled) /
                                                   static_cast<double>(std::max(capacity, filled))))
            ThrowCancelled();
    }
    text.data = text.owned.get();
    text.size = filled;

    const auto* b = reinterpret_cast<const unsigned char*>(text.data);
    if (filled >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        text.data += 3;
        text.size -= 3;
        text.utf8 = true;
        return text;
    }
    const bool utf16 = filled >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF));
    const dxf::Utf16Order bare = dxf::DetectUtf16WithoutBom(std::string_view(text.data, filled));
    if (!utf16 && bare != dxf::Utf16Order::None) {
        // UTF-16 written without its byte-order mark (some export scripts do): decode it as such.
        QStringDecoder decode(bare == dxf::Utf16Order::LittleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        text.converted = QString(decode(QByteArrayView(text.data, static_cast<qsizetype>(filled)))).toUtf8();
        text.owned.reset();
        text.data = text.converted.constData();
        text.size = static_cast<size_t>(text.converted.size());
        text.utf8 = true;
        return text;
    }
    try {
        if (!utf16 && (AnsiCodePageIsUtf8() || (IsPlainAscii(text.data, filled) && AsciiPassesUnchanged())))
            return text;
        // A UTF-16 file or a legacy code page: decode as every text file is decoded, then scan
        // the UTF-8 form (a trail byte of a double-byte character must not pass for ASCII).
        if (!utf16 && keepCodePage) {
            const std::string_view bytes(text.data, filled);
            const dxf::TextEncoding encoding = dxf::ReadTextEncoding(bytes);
            if (encoding.utf8)
                return text;
            const std::string decoded = DecodeDrawingText(bytes, encoding.codePage);
            text.converted = QByteArray(decoded.data(), static_cast<qsizetype>(decoded.size()));
            text.owned.reset();
            text.data = text.converted.constData();
            text.size = static_cast<size_t>(text.converted.size());
            text.utf8 = true;
            return text;
        }
        text.converted = DecodeTextBytes(QByteArrayView(text.data, static_cast<qsizetype>(filled))).toUtf8();
    } catch (const BorvaneError& e) { // an unknown BORVANE_CODEPAGE
        ThrowReadError(path, e.message());
    }
    text.owned.reset();
    text.data = text.converted.constData();
    text.size = static_cast<size_t>(text.converted.size());
    text.utf8 = true;
    return text;
}

// A hole's numbers as the report writes them, in thousandths.
HoleRecord Thousandths(double radius, double x, double y)
{
    return {ThousandthsAsWritten(radius), ThousandthsAsWritten(x), ThousandthsAsWritten(y)};
}

// The scan's holes in thousandths, as the report writes them, and (for the features) every
// circle and arc drawn. The fork that reads ahead on the helper's thread keeps its holes and
// circles in chunks, taken over chunk by chunk at the join, so that its holes and the scan's
// never stand in memory twice, and the scan's lists (reserved for the most the drawing can
// hold) take them without moving.
class ScanHoles : public dxf::HoleSink {
public:
    ScanHoles(std::vector<HoleRecord>& holes, std::vector<DrawnCircle>* drawn, double scale, bool arcs)
        : m_holes(&holes), m_drawn(drawn), m_scale(scale), m_arcs(arcs)
    {
    }

    void Take(const dxf::Hole& hole) override
    {
        const HoleRecord record = Thousandths(m_scale * hole.radius, m_scale * hole.x, m_scale * hole.y);
        if (record.r <= 0) {
            // Written as 0.000 it would be no hole in any output: counted with the circles of
            // radius 0 (an unwanted arc is counted as an arc already).
            if (!hole.arc || m_arcs)
                ++tooSmall;
            return;
        }
        if (m_drawn)
            m_drawn->push_back({record.x, record.y, record.r, hole.arc, hole.sweep});
        else if (m_keepsDrawn)
            m_keptDrawn.push_back({record.x, record.y, record.r, hole.arc, hole.sweep});
        if (hole.arc && !m_arcs)
            return; // read for the features only
        if (!m_holes) {
            m_kept.push_back(record);
            return;
        }
        if (m_holes->size() == m_holes->capacity())
            Grow();
        m_holes->push_back(record);
    }

    std::unique_ptr<dxf::HoleSink> Fork() const override
    {
        auto fork = std::make_unique<ScanHoles>(*this);
        fork->m_holes = nullptr;
        fork->m_keepsDrawn = m_drawn != nullptr;
        fork->m_drawn = nullptr;
        fork->tooSmall = 0;
        return fork;
    }

    void Join(dxf::HoleSink& other) override
    {
        auto& fork = static_cast<ScanHoles&>(other);
        fork.m_kept.handOver([this](const auto& chunk) {
            m_holes->insert(m_holes->end(), chunk.begin(), chunk.end());
        });
        fork.m_keptDrawn.handOver([this](const auto& chunk) {
            if (m_drawn)
                m_drawn->insert(m_drawn->end(), chunk.begin(), chunk.end());
        });
        tooSmall += fork.tooSmall;
    }

    size_t tooSmall = 0;

private:
    // Block references can place far more holes than the drawing's size promised (10,000
    // references of a 100-circle block: a million holes from 1.4 MB): the list doubles in huge
    // pages, where the vector's own growth would fault in its new storage 4 KiB at a time.
    void Grow()
    {
        std::vector<HoleRecord> larger;
        larger.reserve(std::max<size_t>(2 * m_holes->capacity(), 1024));
        AdviseHugePages(larger.data(), larger.capacity() * sizeof(HoleRecord));
        larger.insert(larger.end(), m_holes->begin(), m_holes->end());
        m_holes->swap(larger);
    }

    std::vector<HoleRecord>* m_holes;            // the scan's; null in a fork, which keeps its own
    dxf::KeptInChunks<HoleRecord, OwnPagesAllocator<HoleRecord>> m_kept; // gone as joined, whatever the heap keeps
    std::vector<DrawnCircle>* m_drawn;           // the scan's; null in a fork, which keeps its own
    dxf::KeptInChunks<DrawnCircle, OwnPagesAllocator<DrawnCircle>> m_keptDrawn;
    bool m_keepsDrawn = false;
    double m_scale;
    bool m_arcs;
};

// Texts read from a drawing in inches, in millimetres like its holes.
void ScaleAnnotations(std::vector<dxf::Annotation>& annotations, double scale)
{
    for (dxf::Annotation& a : annotations) {
        for (double* value : {&a.x, &a.y, &a.height, &a.minX, &a.minY, &a.maxX, &a.maxY, &a.centreX, &a.centreY,
                              &a.measuredDiameter})
            *value *= scale;
        for (auto& [x, y] : a.leaderTips)
            x *= scale, y *= scale;
    }
}

} // namespace

std::string DecodeDrawingText(std::string_view bytes, std::string_view codePage)
{
    // iconv's names for the names $DWGCODEPAGE uses.
    const QString page = QString::fromLatin1(codePage.data(), static_cast<qsizetype>(codePage.size())).toUpper();
    QString name = page;
    if (page == QLatin1String("ANSI_1361"))
        name = QStringLiteral("JOHAB");
    else if (page.startsWith(QLatin1String("ANSI_")))
        name = QStringLiteral("CP") + page.mid(5);
    else if (page.startsWith(QLatin1String("DOS")))
        name = QStringLiteral("CP") + page.mid(3);
    else if (page.startsWith(QLatin1String("ISO8859-")))
        name = QStringLiteral("ISO-8859-") + page.mid(8);
    else if (page == QLatin1String("KSC5601"))
        name = QStringLiteral("CP949");
    else if (page == QLatin1String("UTF8"))
        name = QStringLiteral("UTF-8");
    try {
        return DecodeCodePage(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())), name).toStdString();
    } catch (const BorvaneError&) { // a code page the system does not know
        return dxf::text::AsciiOnly(bytes, codePage);
    }
}

namespace {

ReaderError::Kind KindOf(dxf::ErrorKind kind)
{
    using Kind = ReaderError::Kind;
    switch (kind) {
    case dxf::ErrorKind::NotDxf:
    case dxf::ErrorKind::Utf16WithoutBom: return Kind::NotThisFormat;
    case dxf::ErrorKind::CutOff:
    case dxf::ErrorKind::Truncated: return Kind::CutOff;
    case dxf::ErrorKind::BadGroupCode:
    case dxf::ErrorKind::BadNumber: return Kind::BadNumber;
    case dxf::ErrorKind::MissingValue: return Kind::MissingValue;
    case dxf::ErrorKind::BlockCycle: return Kind::BlockCycle;
    case dxf::ErrorKind::TooDeep: return Kind::TooDeep;
    case dxf::ErrorKind::TooMany: return Kind::TooMany;
    }
    return Kind::NotThisFormat;
}

SkippedShapes Neutral(const dxf::SkippedCircles& s)
{
    return {s.ellipses, s.tilted, s.paperSpace, s.nonPositiveRadius, s.arcs, s.missingBlocks};
}

// The drawing is read whole into one buffer (in two halves at once when large, in huge pages)
// and walked in place by dxf/, the later part of a large one read ahead on a helper thread.
class DxfReader : public DrawingReader {
public:
    SkippedShapes Read(const QString& path, bool arcs, std::vector<HoleRecord>& holes, const ScanTargets& targets,
                       const ScanProgress& progress) override
    {
        DrawingText text = LoadDrawing(path, progress, targets.annotations != nullptr);
        // While the drawing is held, each hole costs its three numbers only. A circle entity
        // takes some twenty bytes at the very least: reserving for that many holes costs
        // address space only, and the list moves only for holes that block references place
        // beyond it (ScanHoles::Grow).
        const size_t most = std::min<size_t>(text.size / 20 + 1, size_t(1) << 26);
        holes.reserve(most);
        AdviseHugePages(holes.data(), holes.capacity() * sizeof(HoleRecord));
        if (targets.drawn && targets.drawn->empty() && targets.drawn->capacity() < most) {
            // Every circle and arc, for the features: reserved alike.
            targets.drawn->reserve(most);
            AdviseHugePages(targets.drawn->data(), targets.drawn->capacity() * sizeof(DrawnCircle));
        }
        dxf::HoleOptions options;
        options.arcs = arcs;
        options.allArcs = targets.drawn != nullptr;
        dxf::OutlineOptions outlineOptions;
        outlineOptions.straightOnly = targets.partStraightOnly;
        dxf::OutlineCollector outline(outlineOptions);
        if (targets.part)
            options.alongside = &outline;
        // The walk asks every so many entities, a safe point: nothing has been written yet.
        if (progress)
            options.walk.progress = [&progress](double walked) {
                return TellProgress(progress, kReadShare + (1.0 - kReadShare) * walked);
            };
        const std::string_view bytes(text.data, text.size);
        try {
            double scale = 1.0;
            if (targets.inchesToMillimetres && dxf::DrawingUnits(bytes) == 1)
                scale = 25.4;
            if (targets.inches)
                *targets.inches = scale != 1.0;
            // The texts ride the same walk as the holes, beside the outline when it is wanted too.
            std::optional<dxf::AnnotationCollector> texts;
            std::optional<dxf::VisitorPair> both;
            if (targets.annotations) {
                dxf::AnnotationOptions textOptions;
                textOptions.decode = DecodeDrawingText;
                textOptions.utf8 = text.utf8;
                // A text as drawing programs write it takes some forty bytes at least: the lists of
                // the walk and of its helper are reserved for that many (a million at most; more
                // grow as they come), in huge pages, so that they never move while they fill.
                // Address space only, as for the holes.
                textOptions.storage = [most = std::min<size_t>(text.size / 40 + 1, size_t(1) << 20)] {
                    std::vector<dxf::Annotation> storage;
                    storage.reserve(most);
                    AdviseHugePages(storage.data(), storage.capacity() * sizeof(dxf::Annotation));
                    return storage;
                };
                texts.emplace(bytes, textOptions);
                if (options.alongside)
                    options.alongside = &both.emplace(*options.alongside, *texts);
                else
                    options.alongside = &*texts;
            }
            ScanHoles sink(holes, targets.drawn, scale, arcs);
            dxf::SkippedCircles skipped = dxf::ReadHoles(bytes, options, sink);
            skipped.nonPositiveRadius += sink.tooSmall;
            if (texts) {
                *targets.annotations = texts->Take();
                if (scale != 1.0)
                    ScaleAnnotations(*targets.annotations, scale);
            }
            if (targets.part) {
                dxf::Outline drawn = outline.Take();
                targets.part->polylines = std::move(drawn.polylines);
                targets.part->circles.clear();
                targets.part->truncated = drawn.truncated;
            }
            return Neutral(skipped);
        } catch (const dxf::WalkCancelled&) {
            ThrowCancelled();
        } catch (const dxf::DxfError& e) {
            throw ReaderError(KindOf(e.kind()), path, e.binary() ? ReaderError::Unit::Byte : ReaderError::Unit::Line,
                              static_cast<qint64>(e.position()), QString::fromStdString(e.message()));
        }
    }
};

} // namespace

bool LooksLikeDxf(std::string_view head)
{
    constexpr std::string_view kBinary = "AutoCAD Binary DXF";
    if (head.substr(0, kBinary.size()) == kBinary)
        return true;
    std::string text(head);
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    else if (text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF'))) {
        text.erase(0, 2);
        text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    }
    else if (dxf::DetectUtf16WithoutBom(head) != dxf::Utf16Order::None)
        text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    // A group code: a whole number alone on its line, blanks around it, then a line break.
    size_t at = text.find_first_not_of(" \t\r\n");
    if (at == std::string::npos)
        return false;
    if (text[at] == '-' || text[at] == '+')
        ++at;
    const size_t digits = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        ++at;
    if (at == digits)
        return false;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    return at < text.size() && (text[at] == '\n' || text[at] == '\r');
}

DrawingFormat DxfDrawingFormat()
{
    return {QStringLiteral("DXF"), {QStringLiteral("dxf")}, LooksLikeDxf, [] { return std::make_unique<DxfReader>(); }};
}

SkippedShapes ScanDxfCircles(const QString& path, CircleLines& memo, bool arcs, const ScanTargets& targets,
                             const ScanProgress& progress)
{
    return ScanDrawingAs(DxfDrawingFormat(), path, memo, arcs, targets, progress);
}

SkippedShapes ScanDxfCircles(const QString& path, CircleLines& memo, bool arcs, PartGeometry* part,
                             const ScanProgress& progress)
{
    ScanTargets targets;
    targets.part = part;
    return ScanDxfCircles(path, memo, arcs, targets, progress);
}

void BorvaneSession::ScanDxfCircles(bool arcs, bool part, const ScanProgress& progress, bool features)
{
    m_prepared.reset();
    ++m_scans;
    Memo.clear();
    m_run.MemoHoles.clear();
    m_scannedHoles.clear();
    m_drawn.clear();
    m_run.Skipped = {};
    m_run.Part = PartGeometry{};
    m_run.InchesConverted = false;
    ScanTargets targets;
    targets.holes = &m_scannedHoles;
    targets.drawn = features ? &m_drawn : nullptr;
    m_annotations.clear();
    targets.annotations = features ? &m_annotations : nullptr;
    // The feature mode reads the callouts' leader lines and the part's views from the outline's
    // lines; the curves only where the map draws them.
    targets.part = part || features ? &m_run.Part : nullptr;
    targets.partStraightOnly = !part;
    targets.inchesToMillimetres = features;
    targets.inches = &m_run.InchesConverted;
    m_run.Skipped = ScanDrawing(DxfFilePath, Memo, arcs, targets, progress);
}
