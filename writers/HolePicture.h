#pragma once

// Draws the hole map with QPainter on any paint device (the window, an image, a PDF or SVG
// generator) and writes it to a file.

#include "writers/HoleMapData.h"
#include "writers/NcPlot.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <vector>

class QPainter;

// How the map lies on the device: the world point at the device's centre and the pixels per
// millimetre. Y runs up in the world and down on the device.
struct MapView {
    double centreX = 0;
    double centreY = 0;
    double scale = 1;
    int onlyTool = -1;        // index of the one tool shown, or -1 for all
    long long selected = -1;  // hole index marked as selected, or -1
    bool vector = false;      // a file in vector form: every hole as a circle, however small

    QPointF ToDevice(double x, double y, QSizeF device) const
    {
        return {(x - centreX) * scale + device.width() / 2, device.height() / 2 - (y - centreY) * scale};
    }
    QPointF ToWorld(QPointF p, QSizeF device) const
    {
        return {(p.x() - device.width() / 2) / scale + centreX, (device.height() / 2 - p.y()) / scale + centreY};
    }
};

// Where the legend was drawn: its rows in tool order (for clicks), in device coordinates.
struct LegendLayout {
    QRectF box;
    std::vector<QRectF> rows;
};

// The fixed colour of tool index t (Okabe–Ito, readable by colour-blind users, repeating after
// eight tools).
QColor ToolColour(size_t tool);

// The colour of the holes the tool table cannot machine (feature mode).
QColor UnassignedColour();

// Width the legend takes at the right of the device.
double LegendWidth(const HoleMap& map);

// The view that shows the whole map inside the device, beside the legend; with an NC program's
// backplot, that too, and its work origin.
MapView FitView(const HoleMap& map, QSizeF device, const NcPlot* nc = nullptr);

// Paints background, part, drilling paths, holes, marks and legend. A feature-mode map
// (HoleMap::features) draws no drilling paths, adds its unassigned holes in red and names each
// tool in the legend by the shop's T number and name with the count of positions it machines,
// then a row for the unassigned holes.
// With an NC program's backplot (nc, else null) its layer lies over the holes: rapids dashed and
// feeds solid in a dark shade of the tool's colour, each hole the control machines a ring in its
// tool's colour (NcEventColour), the work origin a cross marked G54; the legend lists its tools.
LegendLayout PaintHoleMap(QPainter& painter, const HoleMap& map, const MapView& view, QSizeF device,
                          const NcPlot* nc = nullptr);

// The name of what was opened ("MainPro.nc", "NcData"), for captions.
QString NcSourceName(const NcPlot& plot);

// The colour of an NC hole event: its tool's, unless its status says otherwise.
QColor NcEventColour(const NcPlotEvent& event);
// The colour of a difference from the drawing: red a hole never machined, magenta a hole where
// the drawing has none, orange a wrong tool, depth (below the plate included) or a second time.
QColor NcStatusColour(NcEventStatus status);

// Where the NC layer's moves and events lie on the device: the moves and events in sight, and
// whether there are so many that they are set in pixels rather than drawn one by one.
struct NcLayerInSight {
    std::vector<uint32_t> moves;
    std::vector<uint32_t> events;
    bool pixels = false;
};
NcLayerInSight NcInSight(const NcPlot& nc, const MapView& view, QSizeF device);

// Writes the map fitted to `size` as PNG, SVG or PDF, chosen by the file's extension; the file
// is replaced only once complete. Throws BorvaneError (unknown extension, unwritable file).
// With nc, the NC layer is drawn too.
void WriteHolePicture(const HoleMap& map, const QString& path, QSize size, const NcPlot* nc = nullptr);

// Whether the file's extension names a format WriteHolePicture writes (.png, .svg or .pdf, in
// any case), so a front end can refuse another name before anything is written.
bool IsPictureFileName(const QString& path);

// "WxH" as a picture size (each 16 to 20000 pixels), or an empty size.
QSize ParsePictureSize(const QString& text);
