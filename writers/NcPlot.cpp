#include "writers/NcPlot.h"

#include "platform/BorvaneError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// What a plain-text NC block is: words of a letter and a number, '/' before it, a comment in
// brackets anywhere; the line "%" is a tape's end.
enum class LineKind { Empty, Block, BlockWithCode, Other };

LineKind KindOfLine(std::string_view line)
{
    bool words = false, code = false;
    size_t i = 0;
    const auto blank = [&] { return i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'); };
    while (blank())
        ++i;
    if (i < line.size() && line[i] == '/')
        ++i;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == ';') {
            ++i;
            continue;
        }
        if (c == '(') {
            const size_t close = line.find(')', i);
            if (close == std::string_view::npos)
                return LineKind::Other;
            i = close + 1;
            continue;
        }
        if (c == '%' && !words) {
            ++i;
            continue;
        }
        if (c < 'A' || c > 'Z')
            return LineKind::Other;
        ++i;
        if (i < line.size() && (line[i] == '-' || line[i] == '+'))
            ++i;
        size_t digits = 0;
        while (i < line.size() && ((line[i] >= '0' && line[i] <= '9') || line[i] == '.')) {
            digits += line[i] != '.';
            ++i;
        }
        if (digits == 0)
            return LineKind::Other;
        words = true;
        code = code || c == 'G' || c == 'M' || c == 'O';
    }
    return !words ? LineKind::Empty : code ? LineKind::BlockWithCode : LineKind::Block;
}

// Gathers the plan of a run as the control makes it.
class PlotSink : public nccontrol::HoleSink, public nccontrol::MoveSink {
public:
    explicit PlotSink(NcPlot& plot) : m_plot(plot) {}
    void SetFileOffset(uint32_t offset) { m_fileOffset = offset; }

    void TakeHole(const nccontrol::Result& run, const nccontrol::Hole& hole) override
    {
        NcPlotEvent event;
        event.x = hole.x;
        event.y = hole.y;
        event.file = hole.place.file + m_fileOffset;
        event.line = hole.place.line;
        event.tool = ToolIndex(run.SetupOf(hole).tool);
        ++m_plot.toolHoles[event.tool];
        m_plot.events.push_back(event);
    }
    void TakePosition(const nccontrol::Result&, const nccontrol::Position&) override {}
    void TakeMove(const nccontrol::Move& move) override
    {
        if (!std::isfinite(move.from[0]) || !std::isfinite(move.from[1]) || !std::isfinite(move.to[0]) ||
            !std::isfinite(move.to[1]))
            return; // from or to a place the control does not know: nothing to draw
        m_plot.moves.push_back(NcPlotMove{static_cast<float>(move.from[0]), static_cast<float>(move.from[1]),
                                          static_cast<float>(move.to[0]), static_cast<float>(move.to[1]),
                                          ToolIndex(move.tool), move.rapid});
    }

private:
    uint16_t ToolIndex(int t)
    {
        if (m_lastT == t && m_lastIndex < m_plot.tools.size())
            return static_cast<uint16_t>(m_lastIndex);
        auto at = std::find(m_plot.tools.begin(), m_plot.tools.end(), t);
        if (at == m_plot.tools.end()) {
            m_plot.tools.push_back(t);
            m_plot.toolHoles.push_back(0);
            at = m_plot.tools.end() - 1;
        }
        m_lastT = t;
        m_lastIndex = static_cast<size_t>(at - m_plot.tools.begin());
        return static_cast<uint16_t>(std::min<size_t>(m_lastIndex, std::numeric_limits<uint16_t>::max()));
    }

    NcPlot& m_plot;
    uint32_t m_fileOffset = 0;
    int m_lastT = std::numeric_limits<int>::min();
    size_t m_lastIndex = 0;
};

void TakeResult(NcPlot& plot, const nccontrol::Result& run, uint32_t fileOffset)
{
    for (const nccontrol::Finding& fault : run.faults)
        plot.faults.push_back(NcPlotFault{fault.place.file < run.files.size() ? run.files[fault.place.file] : std::string(),
                                          fault.place.line, nccontrol::RuleName(fault.rule), fault.block, fault.message});
    plot.files.resize(std::max<size_t>(plot.files.size(), fileOffset + run.files.size()));
    for (size_t k = 0; k < run.files.size(); ++k)
        plot.files[fileOffset + k] = run.files[k];
    plot.stopped = plot.stopped || run.stopped;
    plot.seconds += run.seconds;
}

void FindBounds(NcPlot& plot)
{
    // The work origin is always in the box: the map marks it.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const NcPlotMove& m : plot.moves) {
        x0 = std::min({x0, double(m.x0), double(m.x1)});
        x1 = std::max({x1, double(m.x0), double(m.x1)});
        y0 = std::min({y0, double(m.y0), double(m.y1)});
        y1 = std::max({y1, double(m.y0), double(m.y1)});
    }
    for (const NcPlotEvent& e : plot.events) {
        x0 = std::min(x0, e.x);
        x1 = std::max(x1, e.x);
        y0 = std::min(y0, e.y);
        y1 = std::max(y1, e.y);
    }
    plot.x0 = x0;
    plot.y0 = y0;
    plot.x1 = x1;
    plot.y1 = y1;
}

std::filesystem::path FsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

bool IsNcName(const QString& name)
{
    return name.endsWith(QLatin1String(".nc"), Qt::CaseInsensitive);
}

} // namespace

std::string NcPlot::Where(const NcPlotEvent& event) const
{
    return (event.file < files.size() ? files[event.file] : std::string()) + ":" + std::to_string(event.line);
}

bool LooksLikeNcProgram(std::string_view bytes)
{
    // The first lines tell: a report or a table shows what it is from its start.
    size_t blocks = 0, codes = 0, others = 0, lines = 0;
    size_t at = 0;
    while (at < bytes.size() && lines < 400) {
        size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos)
            end = bytes.size();
        switch (KindOfLine(bytes.substr(at, end - at))) {
        case LineKind::Empty: break;
        case LineKind::BlockWithCode: ++codes; [[fallthrough]];
        case LineKind::Block: ++blocks; ++lines; break;
        case LineKind::Other: ++others; ++lines; break;
        }
        at = end + 1;
    }
    return codes > 0 && blocks >= 2 * others;
}

bool FileLooksLikeNcProgram(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(64 * 1024);
    return LooksLikeNcProgram(std::string_view(head.constData(), static_cast<size_t>(head.size())));
}

bool IsNcFolder(const QString& folder)
{
    return QFileInfo(folder).isDir() && !NcMainPrograms(folder).isEmpty();
}

QStringList NcMainPrograms(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return {path};
    const QDir dir(path);
    if (QFileInfo(dir.filePath(QStringLiteral("MainPro.nc"))).isFile())
        return {dir.filePath(QStringLiteral("MainPro.nc"))};
    QStringList programs;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        if (IsNcName(name) && FileLooksLikeNcProgram(dir.filePath(name)))
            programs << dir.filePath(name);
    return programs;
}

NcPlot NcPlotOfText(std::string_view text, const std::string& name)
{
    NcPlot plot;
    plot.source = name;
    PlotSink sink(plot);
    nccontrol::Options options;
    options.sink = &sink;
    options.moveSink = &sink;
    TakeResult(plot, nccontrol::SimulateText(text, name, options), 0);
    FindBounds(plot);
    return plot;
}

NcPlot ReadNcPlot(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw BorvaneError(QStringLiteral("The NC program %1 does not exist.").arg(path), ErrorKind::CannotRead, path, 0,
                           QStringLiteral("ありません"));
    const QStringList mains = NcMainPrograms(path);
    if (mains.isEmpty())
        throw BorvaneError(QStringLiteral("The folder %1 holds no NC program (MainPro.nc or a .nc file).").arg(path),
                           ErrorKind::CannotRead, path, 0, QStringLiteral("MainPro.nc も .nc のファイルもありません"));
    NcPlot plot;
    plot.source = path.toStdString();
    PlotSink sink(plot);
    nccontrol::Options options;
    options.sink = &sink;
    options.moveSink = &sink;
    for (const QString& main : mains) {
        nccontrol::ProgramLibrary programs;
        programs.SetFolder(FsPath(QFileInfo(main).absolutePath()));
        uint32_t file = 0;
        try {
            file = programs.AddFileFromDisk(FsPath(main));
        } catch (const std::exception&) {
            throw BorvaneError(QStringLiteral("The NC program %1 cannot be read.").arg(main), ErrorKind::CannotRead, main, 0,
                               QStringLiteral("読み取れません"));
        }
        if (!LooksLikeNcProgram(programs.Bytes(file)))
            throw BorvaneError(QStringLiteral("%1 is not an NC program: it holds no NC blocks.").arg(main),
                               ErrorKind::CannotRead, main, 0, QStringLiteral("NC のブロックがありません"));
        const auto offset = static_cast<uint32_t>(plot.files.size());
        sink.SetFileOffset(offset);
        TakeResult(plot, nccontrol::Simulate(programs, file, options), offset);
    }
    FindBounds(plot);
    return plot;
}
