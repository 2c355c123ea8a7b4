#include "writers/HolePicture.h"

#include "platform/TextFile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineF>
#include <QVector>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPolygonF>
#include <QSvgGenerator>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double kMargin = 16;
constexpr double kLegendWidth = 250;
constexpr double kRowHeight = 18;
constexpr size_t kMostPathSegments = 5000;  // in view per tool; beyond it the path is a blur
constexpr size_t kMostNumbers = 1500;        // holes in view with their numbers beside them
constexpr size_t kMostNcDrawn = 20000;       // NC moves and events in view drawn one by one; beyond, set in pixels
constexpr double kNcRing = 4.5;              // an NC hole event's ring, pixels
const QColor kBackground(255, 255, 255);
const QColor kPartColour(160, 160, 160);
const QColor kMarkColour(0, 0, 0);
const QColor kSelectedColour(204, 0, 0);

QFont LegendFont()
{
    QFont font;
    font.setPixelSize(12);
    return font;
}

QString ToolCaption(size_t index, const MapTool& tool)
{
    return QStringLiteral("T%1  D=%2  %3穴  移動 %4")
        .arg(index + 1, 2, 10, QLatin1Char('0'))
        .arg(tool.diameter, 0, 'f', 3)
        .arg(tool.count())
        .arg(tool.travel, 0, 'f', 1);
}

// The feature mode's caption: the shop's T number and name ("T08  ドリル φ5").
QString ShopToolCaption(size_t index, const MapTool& tool)
{
    const int number = tool.number > 0 ? tool.number : static_cast<int>(index + 1);
    return QStringLiteral("T%1  %2").arg(number, 2, 10, QLatin1Char('0')).arg(QString::fromStdString(tool.name));
}

QString PlacesCaption(size_t count)
{
    return QStringLiteral("%1 か所").arg(count);
}

void PaintPart(QPainter& painter, const PartGeometry& part, const MapView& view, QSizeF device)
{
    if (part.empty())
        return;
    painter.setPen(QPen(kPartColour, 0));
    painter.setBrush(Qt::NoBrush);
    QPolygonF line;
    for (const auto& polyline : part.polylines) {
        line.clear();
        for (const auto& [x, y] : polyline)
            line << view.ToDevice(x, y, device);
        painter.drawPolyline(line);
    }
    // Drawn as paths: in a vector file only holes are circles.
    QPainterPath circles;
    for (const MapCircle& c : part.circles)
        circles.addEllipse(view.ToDevice(c.x, c.y, device), c.r * view.scale, c.r * view.scale);
    painter.drawPath(circles);
}

bool ToolShown(const MapView& view, size_t t)
{
    return view.onlyTool < 0 || static_cast<size_t>(view.onlyTool) == t;
}

void PaintPaths(QPainter& painter, const HoleMap& map, const MapView& view, QSizeF device)
{
    // On screen only the legs with an end in view are drawn, and none where they would be a
    // blur of more than kMostPathSegments legs; a file in vector form gets every leg.
    const QRectF area = QRectF(QPointF(0, 0), device).adjusted(-2, -2, 2, 2);
    QPolygonF path;
    for (size_t t = 0; t < map.tools.size(); ++t) {
        const MapTool& tool = map.tools[t];
        if (map.features || !ToolShown(view, t) || tool.count() < 2)
            continue;
        std::vector<QPolygonF> runs;
        size_t legs = 0;
        path.clear();
        QPointF previous = view.ToDevice(map.holes[tool.first].x, map.holes[tool.first].y, device);
        bool previousIn = area.contains(previous);
        for (size_t k = tool.first + 1; k < tool.end && (view.vector || legs <= kMostPathSegments); ++k) {
            const QPointF p = view.ToDevice(map.holes[k].x, map.holes[k].y, device);
            const bool in = area.contains(p);
            if (view.vector || in || previousIn) {
                if (path.isEmpty())
                    path << previous;
                path << p;
                ++legs;
            } else if (!path.isEmpty()) {
                runs.push_back(path);
                path.clear();
            }
            previous = p;
            previousIn = in;
        }
        if (!path.isEmpty())
            runs.push_back(path);
        if (!view.vector && legs > kMostPathSegments)
            continue;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, view.vector || legs < 2000);
        painter.setPen(QPen(ToolColour(t).darker(170), 0));
        for (const QPolygonF& run : runs)
            painter.drawPolyline(run);
        painter.restore();
    }
}

// Paints holes[first .. end) in one colour; `shown` counts those in view.
template <class Holes>
void PaintHoleRange(QPainter& painter, const Holes& holes, size_t first, size_t end, const QColor& colour,
                    const MapView& view, QSizeF device, size_t& shown)
{
    const QRectF area(QPointF(0, 0), device);
    QPolygonF dots;
    painter.setBrush(colour);
    for (size_t k = first; k < end; ++k) {
        const MapHole h = holes[k];
        const double r = h.r * view.scale;
        const QPointF p = view.ToDevice(h.x, h.y, device);
        if (!area.adjusted(-r, -r, r, r).contains(p))
            continue;
        ++shown;
        if (!view.vector && r < 2) {
            // A pixel or three across: whole pixels in the hole's colour (an antialiased
            // circle that small would show only a blend).
            const double x = std::floor(p.x()), y = std::floor(p.y()); // aliased points land on whole pixels
            if (r < 0.8) {
                dots << QPointF(x, y);
            } else {
                painter.setPen(Qt::NoPen);
                painter.fillRect(QRectF(x - 1, y - 1, 3, 3), colour);
            }
            continue;
        }
        painter.setPen(r >= 3 ? QPen(colour.darker(160), 0) : QPen(Qt::NoPen));
        painter.setRenderHint(QPainter::Antialiasing, view.vector || r >= 4); // small ones fast
        painter.drawEllipse(p, r, r);
    }
    if (!dots.isEmpty()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(colour, 0));
        painter.drawPoints(dots);
        painter.restore();
    }
}

void PaintHoles(QPainter& painter, const HoleMap& map, const MapView& view, QSizeF device, size_t& shown)
{
    for (size_t t = 0; t < map.tools.size(); ++t) {
        if (!ToolShown(view, t))
            continue;
        // A tool picked alone shows every place it machines: a spot drill or a predrill finishes
        // no feature of its own.
        const std::vector<MapHole>& visits = map.tools[t].visits;
        if (view.onlyTool >= 0 && !visits.empty())
            PaintHoleRange(painter, visits, 0, visits.size(), ToolColour(t), view, device, shown);
        else
            PaintHoleRange(painter, map.holes, map.tools[t].first, map.tools[t].end, ToolColour(t), view, device, shown);
    }
}

void PaintRing(QPainter& painter, QPointF centre, double radius, const QPen& pen)
{
    QPainterPath ring;
    ring.addEllipse(centre, radius, radius);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ring);
}

// The holes no tool machines: red, with a dashed red ring around each, so they stand apart
// from the tools' colours also for a reader who cannot tell red.
void PaintUnassigned(QPainter& painter, const HoleMap& map, const MapView& view, QSizeF device)
{
    if (map.unassigned.empty() || view.onlyTool >= 0)
        return;
    size_t shown = 0;
    PaintHoleRange(painter, map.unassigned, 0, map.unassigned.size(), UnassignedColour(), view, device, shown);
    if (shown > kMostNumbers)
        return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(UnassignedColour(), 1.5, Qt::DashLine);
    const QRectF area(QPointF(0, 0), device);
    for (const MapHole& h : map.unassigned) {
        const QPointF p = view.ToDevice(h.x, h.y, device);
        if (area.contains(p))
            PaintRing(painter, p, h.r * view.scale + 4, pen);
    }
}

void PaintMarks(QPainter& painter, const HoleMap& map, const MapView& view, QSizeF device, size_t shown)
{
    // A ring at each tool's first hole, where it starts; the feature mode's holes of a tool are
    // not all it visits, so there it would mislead.
    for (size_t t = 0; t < map.tools.size() && !map.features; ++t) {
        const MapTool& tool = map.tools[t];
        if (!ToolShown(view, t) || tool.count() == 0)
            continue;
        const MapHole h = map.holes[tool.first];
        PaintRing(painter, view.ToDevice(h.x, h.y, device), h.r * view.scale + 4, QPen(kMarkColour, 1.5));
    }
    if (view.selected >= 0 && static_cast<size_t>(view.selected) < map.holes.size()) {
        const MapHole h = map.holes[static_cast<size_t>(view.selected)];
        PaintRing(painter, view.ToDevice(h.x, h.y, device), h.r * view.scale + 7, QPen(kSelectedColour, 2));
    }
    if (shown == 0 || shown > kMostNumbers)
        return;
    painter.setFont(LegendFont());
    painter.setPen(kMarkColour);
    const QRectF area(QPointF(0, 0), device);
    for (size_t t = 0; t < map.tools.size(); ++t) {
        if (!ToolShown(view, t))
            continue;
        for (size_t k = map.tools[t].first; k < map.tools[t].end; ++k) {
            const MapHole h = map.holes[k];
            const QPointF p = view.ToDevice(h.x, h.y, device);
            if (!area.contains(p))
                continue;
            const double r = h.r * view.scale;
            painter.drawText(p + QPointF(r * 0.7 + 2, -r * 0.7 - 2), QString::number(k + 1));
        }
    }
}

// A legend row: the swatch, the caption at the left and, when given, the count at the right.
void PaintLegendRow(QPainter& painter, const QRectF& row, const QColor& swatch, const QColor& text, const QString& caption,
                    const QString& count)
{
    painter.setPen(QPen(kMarkColour, 0));
    painter.setBrush(swatch);
    painter.drawRect(QRectF(row.left() + 6, row.top() + 3, 12, 12));
    painter.setPen(text);
    const QRectF area = row.adjusted(24, 0, -4, 0);
    if (count.isEmpty()) {
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, caption);
        return;
    }
    // A long name gives way to the count.
    const QRectF left = area.adjusted(0, 0, -painter.fontMetrics().horizontalAdvance(count) - 8, 0);
    painter.drawText(left, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(caption, Qt::ElideRight, static_cast<int>(left.width())));
    painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter, count);
}

QString NcToolCaption(int t)
{
    return t < 0 ? QStringLiteral("工具なし") : QStringLiteral("T%1").arg(t, 2, 10, QLatin1Char('0'));
}

LegendLayout PaintLegend(QPainter& painter, const HoleMap& map, const MapView& view, QSizeF device, const NcPlot* nc)
{
    LegendLayout layout;
    const bool unassignedRow = map.features && !map.unassigned.empty();
    const double ncRows = nc ? static_cast<double>(nc->tools.size()) + 2 : 0;
    const double rows = static_cast<double>(map.tools.size()) + (unassignedRow ? 2 : 1) + ncRows;
    layout.box = QRectF(device.width() - kLegendWidth + 4, kMargin / 2, kLegendWidth - 12, rows * kRowHeight + 10);
    painter.setPen(QPen(kPartColour, 1));
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawRect(layout.box);
    painter.setFont(LegendFont());
    double y = layout.box.top() + 5;
    for (size_t t = 0; t < map.tools.size(); ++t, y += kRowHeight) {
        const QRectF row(layout.box.left(), y, layout.box.width(), kRowHeight);
        layout.rows.push_back(row);
        const bool shown = ToolShown(view, t);
        const MapTool& tool = map.tools[t];
        const QColor swatch = shown ? ToolColour(t) : QColor(230, 230, 230);
        const QColor text = shown ? kMarkColour : kPartColour;
        if (map.features)
            PaintLegendRow(painter, row, swatch, text, ShopToolCaption(t, tool), PlacesCaption(tool.positions));
        else
            PaintLegendRow(painter, row, swatch, text, ToolCaption(t, tool), QString());
    }
    if (unassignedRow) {
        const QRectF row(layout.box.left(), y, layout.box.width(), kRowHeight);
        const bool shown = view.onlyTool < 0;
        PaintLegendRow(painter, row, shown ? UnassignedColour() : QColor(230, 230, 230), shown ? kMarkColour : kPartColour,
                       QStringLiteral("未割当"), PlacesCaption(map.unassigned.size()));
        y += kRowHeight;
    }
    painter.setPen(kMarkColour);
    const QString total = map.holes.empty()
                              ? (map.features ? QStringLiteral("加工する穴がありません") : QStringLiteral("穴がありません"))
                              : QStringLiteral("合計 %1穴  移動 %2").arg(map.holes.size()).arg(map.totalTravel, 0, 'f', 1);
    painter.drawText(QRectF(layout.box.left() + 6, y, layout.box.width() - 10, kRowHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, total);
    if (!nc)
        return layout;
    // The NC program's tools: not rows to pick, the map's tools are those.
    y += kRowHeight;
    const QString name = NcSourceName(*nc);
    painter.drawText(QRectF(layout.box.left() + 6, y, layout.box.width() - 10, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(QStringLiteral("NC の経路: %1").arg(name), Qt::ElideMiddle,
                                                      static_cast<int>(layout.box.width() - 10)));
    y += kRowHeight;
    for (size_t t = 0; t < nc->tools.size(); ++t, y += kRowHeight)
        PaintLegendRow(painter, QRectF(layout.box.left(), y, layout.box.width(), kRowHeight), ToolColour(t), kMarkColour,
                       NcToolCaption(nc->tools[t]), QStringLiteral("%1穴").arg(nc->toolHoles[t]));
    const QString summary = QStringLiteral("NC 合計 %1穴").arg(nc->events.size()) +
                            (nc->faults.empty() ? QString() : QStringLiteral("  異常 %1 件").arg(nc->faults.size()));
    painter.setPen(nc->faults.empty() ? kMarkColour : UnassignedColour());
    painter.drawText(QRectF(layout.box.left() + 6, y, layout.box.width() - 10, kRowHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, summary);
    layout.box.setBottom(y + kRowHeight + 5);
    return layout;
}

// Cuts the segment to the box [0, w] x [0, h] (Liang-Barsky); false when none of it lies inside.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double w, double h)
{
    double t0 = 0, t1 = 1;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0, w - x0, y0, h - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1)
            return false;
    }
    x1 = x0 + t1 * dx;
    y1 = y0 + t1 * dy;
    x0 += t0 * dx;
    y0 += t0 * dy;
    return true;
}

QColor NcMoveColour(size_t tool)
{
    return ToolColour(tool).darker(150);
}

// Many moves and events in sight: set straight into an image's pixels, a dash of rapids every
// four pixels; drawing a million lines through the painter takes seconds.
void SetNcPixels(QPainter& painter, const NcPlot& nc, const NcLayerInSight& sight, const MapView& view, QSizeF device)
{
    const int w = static_cast<int>(std::ceil(device.width())), h = static_cast<int>(std::ceil(device.height()));
    if (w <= 0 || h <= 0)
        return;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    auto* bits = reinterpret_cast<QRgb*>(image.bits());
    const auto stride = static_cast<size_t>(image.bytesPerLine()) / sizeof(QRgb);
    std::vector<QRgb> moveColour(nc.tools.size()), eventColour(nc.tools.size());
    for (size_t t = 0; t < nc.tools.size(); ++t) {
        moveColour[t] = NcMoveColour(t).rgb();
        eventColour[t] = ToolColour(t).rgb();
    }
    const auto set = [&](int x, int y, QRgb colour) {
        if (x >= 0 && y >= 0 && x < w && y < h)
            bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x)] = colour;
    };
    const double right = w - 1, bottom = h - 1;
    // The moves cut to the device, and the pixels they cross in all.
    struct Cut {
        float x0, y0, x1, y1;
        uint32_t move;
    };
    std::vector<Cut> cuts;
    cuts.reserve(sight.moves.size());
    double pixels = 0;
    for (const uint32_t k : sight.moves) {
        const NcPlotMove& m = nc.moves[k];
        const QPointF a = view.ToDevice(m.x0, m.y0, device), b = view.ToDevice(m.x1, m.y1, device);
        double x0 = a.x(), y0 = a.y(), x1 = b.x(), y1 = b.y();
        if (!ClipSegment(x0, y0, x1, y1, right, bottom))
            continue;
        pixels += std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)) + 1;
        cuts.push_back(Cut{float(x0), float(y0), float(x1), float(y1), k});
    }
    // A million long moves across the part cross billions of pixels, each many times over: past
    // a budget of some passes over the device every move is dotted, every step-th pixel set.
    const double budget = 8.0 * w * h;
    const long step = pixels > budget ? static_cast<long>(std::ceil(pixels / budget)) : 1;
    for (const Cut& c : cuts) {
        const NcPlotMove& m = nc.moves[c.move];
        const double dx = c.x1 - c.x0, dy = c.y1 - c.y0;
        const auto n = static_cast<long>(std::ceil(std::max(std::fabs(dx), std::fabs(dy))));
        const double sx = n ? dx / static_cast<double>(n) : 0, sy = n ? dy / static_cast<double>(n) : 0;
        const QRgb colour = moveColour[m.tool];
        for (long i = 0; i <= n; i += step) {
            if (m.rapid && step == 1 && (i / 4) % 2)
                continue; // the dashes of a rapid
            const double x = c.x0 + sx * static_cast<double>(i), y = c.y0 + sy * static_cast<double>(i);
            set(static_cast<int>(x + 0.5), static_cast<int>(y + 0.5), colour);
        }
    }
    for (const uint32_t k : sight.events) {
        const NcPlotEvent& e = nc.events[k];
        const QPointF p = view.ToDevice(e.x, e.y, device);
        const int x = static_cast<int>(std::floor(p.x())), y = static_cast<int>(std::floor(p.y()));
        const QRgb colour = e.status == NcEventStatus::Plain ? eventColour[e.tool] : NcEventColour(e).rgb();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                set(x + dx, y + dy, colour);
    }
    painter.drawImage(QPointF(0, 0), image);
}

void DrawNcItems(QPainter& painter, const NcPlot& nc, const NcLayerInSight& sight, const MapView& view, QSizeF device)
{
    // The lines of one tool and kind at once.
    std::vector<QVector<QLineF>> lines(2 * nc.tools.size());
    for (const uint32_t k : sight.moves) {
        const NcPlotMove& m = nc.moves[k];
        lines[2 * size_t(m.tool) + (m.rapid ? 1u : 0u)].append(
            QLineF(view.ToDevice(m.x0, m.y0, device), view.ToDevice(m.x1, m.y1, device)));
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const bool rapid = i % 2;
        painter.setPen(QPen(NcMoveColour(i / 2), rapid ? 1.0 : 1.6, rapid ? Qt::DashLine : Qt::SolidLine));
        painter.drawLines(lines[i]);
    }
    // A ring edged in white: it stands out also on a drawn hole of its own tool's colour.
    const QPen halo(QColor(255, 255, 255), 4);
    for (const uint32_t k : sight.events) {
        const NcPlotEvent& e = nc.events[k];
        const QPointF p = view.ToDevice(e.x, e.y, device);
        painter.setPen(halo);
        painter.drawEllipse(p, kNcRing, kNcRing);
        painter.setPen(QPen(NcEventColour(e), 2));
        painter.drawEllipse(p, kNcRing, kNcRing);
    }
    painter.restore();
}

void PaintNcOrigin(QPainter& painter, const MapView& view, QSizeF device)
{
    const QPointF o = view.ToDevice(0, 0, device);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(kMarkColour, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(o - QPointF(14, 0), o + QPointF(14, 0));
    painter.drawLine(o - QPointF(0, 14), o + QPointF(0, 14));
    painter.drawEllipse(o, 6, 6);
    painter.setFont(LegendFont());
    painter.drawText(o + QPointF(8, 16), QStringLiteral("G54"));
    painter.restore();
}

// The drawing's holes the program never machines: a red ring with a cross, larger than an
// event's ring, for there is no event there to mark.
void PaintNcMissing(QPainter& painter, const NcPlot& nc, const MapView& view, QSizeF device)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    const QPen halo(QColor(255, 255, 255), 4);
    const QPen red(NcStatusColour(NcEventStatus::NotMachined), 2);
    const double r = kNcRing + 2;
    for (const NcPlotDifference& d : nc.differences) {
        if (d.status != NcEventStatus::NotMachined || !d.hasPlace)
            continue;
        const QPointF p = view.ToDevice(d.x, d.y, device);
        if (p.x() < -r || p.y() < -r || p.x() > device.width() + r || p.y() > device.height() + r)
            continue;
        for (const QPen& pen : {halo, red}) {
            painter.setPen(pen);
            painter.drawEllipse(p, r, r);
            painter.drawLine(p - QPointF(r, r), p + QPointF(r, r));
            painter.drawLine(p - QPointF(r, -r), p + QPointF(r, -r));
        }
    }
    painter.restore();
}

void PaintNcPlot(QPainter& painter, const NcPlot& nc, const MapView& view, QSizeF device)
{
    const NcLayerInSight sight = NcInSight(nc, view, device);
    if (sight.pixels)
        SetNcPixels(painter, nc, sight, view, device);
    else
        DrawNcItems(painter, nc, sight, view, device);
    PaintNcMissing(painter, nc, view, device);
    PaintNcOrigin(painter, view, device);
}

} // namespace

QString NcSourceName(const NcPlot& plot)
{
    return QFileInfo(QDir::cleanPath(QString::fromStdString(plot.source))).fileName();
}

QColor NcStatusColour(NcEventStatus status)
{
    switch (status) {
    case NcEventStatus::Plain: break;
    case NcEventStatus::NotMachined: return {220, 0, 0};
    case NcEventStatus::NoHole: return {220, 0, 220};
    case NcEventStatus::WrongTool:
    case NcEventStatus::WrongDepth:
    case NcEventStatus::BelowPlate:
    case NcEventStatus::Twice: return {255, 140, 0};
    }
    return {0, 0, 0};
}

QColor NcEventColour(const NcPlotEvent& event)
{
    if (event.status == NcEventStatus::Plain)
        return ToolColour(event.tool);
    return NcStatusColour(event.status);
}

NcLayerInSight NcInSight(const NcPlot& nc, const MapView& view, QSizeF device)
{
    NcLayerInSight sight;
    // Inline ToDevice: this runs over every move of a program on every paint.
    const double w = device.width(), h = device.height(), s = view.scale, cx = view.centreX, cy = view.centreY;
    const double margin = kNcRing + 2;
    for (size_t k = 0; k < nc.moves.size(); ++k) {
        const NcPlotMove& m = nc.moves[k];
        const double x0 = (m.x0 - cx) * s + w / 2, x1 = (m.x1 - cx) * s + w / 2;
        const double y0 = h / 2 - (m.y0 - cy) * s, y1 = h / 2 - (m.y1 - cy) * s;
        if (view.vector || (std::max(x0, x1) >= -2 && std::min(x0, x1) <= w + 2 && std::max(y0, y1) >= -2 &&
                            std::min(y0, y1) <= h + 2))
            sight.moves.push_back(static_cast<uint32_t>(k));
    }
    for (size_t k = 0; k < nc.events.size(); ++k) {
        const NcPlotEvent& e = nc.events[k];
        const double x = (e.x - cx) * s + w / 2, y = h / 2 - (e.y - cy) * s;
        if (view.vector || (x >= -margin && x <= w + margin && y >= -margin && y <= h + margin))
            sight.events.push_back(static_cast<uint32_t>(k));
    }
    sight.pixels = !view.vector && sight.moves.size() + sight.events.size() > kMostNcDrawn;
    return sight;
}

QColor UnassignedColour()
{
    return QColor(0xFF, 0x00, 0x00);
}

QColor ToolColour(size_t tool)
{
    static const std::array<QColor, 8> palette{
        QColor(0xE6, 0x9F, 0x00), QColor(0x56, 0xB4, 0xE9), QColor(0x00, 0x9E, 0x73), QColor(0xF0, 0xE4, 0x42),
        QColor(0x00, 0x72, 0xB2), QColor(0xD5, 0x5E, 0x00), QColor(0xCC, 0x79, 0xA7), QColor(0x00, 0x00, 0x00)};
    if (tool < palette.size())
        return palette[tool];
    // Past the eight: hues spread by the golden ratio, away from the red of unassigned holes, in two
    // strengths by turns, so no two tools of a large table share a colour.
    const size_t k = tool - palette.size();
    const double hue = 30.0 + std::fmod(static_cast<double>(k) * 185.4102, 300.0); // the golden ratio of 300
    return QColor::fromHsvF(static_cast<float>(hue / 360.0), k % 2 ? 0.55f : 0.9f, k % 2 ? 0.95f : 0.7f);
}

double LegendWidth(const HoleMap& /*map*/)
{
    return kLegendWidth;
}

MapView FitView(const HoleMap& map, QSizeF device, const NcPlot* nc)
{
    MapView view;
    MapBounds b;
    const bool holes = BoundsOf(map, b);
    if (nc && !nc->empty()) {
        if (holes) {
            b.x0 = std::min(b.x0, nc->x0);
            b.y0 = std::min(b.y0, nc->y0);
            b.x1 = std::max(b.x1, nc->x1);
            b.y1 = std::max(b.y1, nc->y1);
        } else {
            b = MapBounds{nc->x0, nc->y0, nc->x1, nc->y1};
        }
    } else if (!holes) {
        return view;
    }
    const double width = std::max(device.width() - LegendWidth(map) - 2 * kMargin, 1.0);
    const double height = std::max(device.height() - 2 * kMargin, 1.0);
    const double bw = b.x1 - b.x0, bh = b.y1 - b.y0;
    double scale = std::min(bw > 0 ? width / bw : HUGE_VAL, bh > 0 ? height / bh : HUGE_VAL);
    if (!std::isfinite(scale) || scale <= 0)
        scale = 1;
    view.scale = scale;
    view.centreX = (b.x0 + b.x1) / 2 + LegendWidth(map) / 2 / scale;
    view.centreY = (b.y0 + b.y1) / 2;
    return view;
}

LegendLayout PaintHoleMap(QPainter& painter, const HoleMap& map, const MapView& view, QSizeF device, const NcPlot* nc)
{
    painter.save();
    painter.fillRect(QRectF(QPointF(0, 0), device), kBackground);
    painter.setRenderHint(QPainter::Antialiasing, true);
    PaintPart(painter, map.part, view, device);
    PaintPaths(painter, map, view, device);
    size_t shown = 0;
    PaintHoles(painter, map, view, device, shown);
    PaintUnassigned(painter, map, view, device);
    if (nc)
        PaintNcPlot(painter, *nc, view, device);
    painter.setRenderHint(QPainter::Antialiasing, true);
    PaintMarks(painter, map, view, device, shown);
    LegendLayout layout = PaintLegend(painter, map, view, device, nc);
    painter.restore();
    return layout;
}

QSize ParsePictureSize(const QString& text)
{
    const QStringList parts = text.toLower().split(QLatin1Char('x'));
    if (parts.size() != 2)
        return {};
    bool okW = false, okH = false;
    const int w = parts[0].toInt(&okW), h = parts[1].toInt(&okH);
    if (!okW || !okH || w < 16 || h < 16 || w > 20000 || h > 20000)
        return {};
    return {w, h};
}

bool IsPictureFileName(const QString& path)
{
    const QString format = QFileInfo(path).suffix().toLower();
    return format == QLatin1String("png") || format == QLatin1String("svg") || format == QLatin1String("pdf");
}

void WriteHolePicture(const HoleMap& map, const QString& path, QSize size, const NcPlot* nc)
{
    const QString format = QFileInfo(path).suffix().toLower();
    if (!IsPictureFileName(path))
        throw BorvaneError(QStringLiteral("The picture %1 needs the extension .png, .svg or .pdf.").arg(path));
    if (size.isEmpty())
        size = QSize(1600, 1200);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (format == QLatin1String("png")) {
        QImage image(size, QImage::Format_RGB32);
        {
            QPainter painter(&image);
            PaintHoleMap(painter, map, FitView(map, QSizeF(size), nc), QSizeF(size), nc);
        }
        if (!image.save(&buffer, "PNG"))
            throw BorvaneError(QStringLiteral("The picture %1 could not be encoded.").arg(path));
    } else if (format == QLatin1String("svg")) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(QStringLiteral("穴位置図"));
        QPainter painter(&svg);
        MapView view = FitView(map, QSizeF(size), nc);
        view.vector = true;
        PaintHoleMap(painter, map, view, QSizeF(size), nc);
    } else {
        QPdfWriter pdf(&buffer);
        pdf.setTitle(QStringLiteral("穴位置図"));
        pdf.setResolution(72);
        pdf.setPageSize(QPageSize(QSizeF(size), QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&pdf);
        const QSizeF device(pdf.width(), pdf.height());
        MapView view = FitView(map, device, nc);
        view.vector = true;
        PaintHoleMap(painter, map, view, device, nc);
    }
    buffer.close();
    AtomicFileWriter file(path);
    file.write(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    file.commit();
}
