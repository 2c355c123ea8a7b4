#pragma once

// The hole map (穴位置図): the holes of the last run at their places and sizes, one colour per
// tool, with the drilling path; zoom, pan, hover and click. Non-modal, beside the main window.

#include "writers/HoleMapData.h"
#include "writers/SetupSheetData.h"
#include "writers/HolePicture.h"

#include <QMainWindow>
#include <QWidget>

#include <memory>
#include <vector>

class QAction;
class QDockWidget;
class QLabel;
class QListWidget;

// Finds the hole under a point fast: holes bucketed in a uniform grid, made when first asked
// (a map of a million holes that is only looked at costs no grid).
class HoleGrid {
public:
    void Build(const HoleMap& map);
    bool Built() const { return m_built; }
    void Forget();
    // The hole whose centre is nearest to (x, y) among those whose rim lies within
    // `tolerance` of it, among the tools `onlyTool` allows; -1 when none.
    long long Find(const HoleMap& map, double x, double y, double tolerance, int onlyTool) const;

private:
    double m_x0 = 0, m_y0 = 0, m_cell = 1, m_largestRadius = 0;
    int m_nx = 0, m_ny = 0;
    std::vector<uint32_t> m_start, m_items;
    std::vector<uint32_t> m_toolOf;
    bool m_built = false;
};

class HoleMapCanvas : public QWidget {
    Q_OBJECT
public:
    explicit HoleMapCanvas(QWidget* parent = nullptr);
    void SetMap(std::shared_ptr<const HoleMap> map);
    const HoleMap& Map() const { return *m_map; }
    const MapView& View() const { return m_view; }
    void SetView(const MapView& view);
    void Fit();
    void ShowOnlyTool(int tool); // -1: all tools
    void Select(long long hole);
    long long HoleAt(QPointF devicePoint) const;
    int LegendRowAt(QPointF devicePoint) const;
    // The NC layer: a program's backplot over the map, shown while the layer is on.
    void SetNcPlot(std::shared_ptr<const NcPlot> plot);
    const NcPlot* Nc() const { return m_nc.get(); }
    void ShowNcLayer(bool shown);
    bool NcLayerShown() const { return m_ncShown; }
    // The NC hole event under a point (device), or -1 when the layer is off or none is there.
    long long NcEventAt(QPointF devicePoint) const;
    // The differences from the drawing marked at the nearest marked place under a point (device),
    // in the program's order; empty when the layer is off or none is there.
    std::vector<size_t> NcDifferencesAt(QPointF devicePoint) const;

Q_SIGNALS:
    void HoleClicked(long long hole);
    // Where the pointer is, in work coordinates (millimetres).
    void CursorMoved(QPointF world);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    const NcPlot* ShownNc() const { return m_ncShown && m_nc ? m_nc.get() : nullptr; }
    std::shared_ptr<const HoleMap> m_map;
    std::shared_ptr<const NcPlot> m_nc;
    bool m_ncShown = false;
    mutable HoleGrid m_grid; // made by the first HoleAt
    MapView m_view;
    LegendLayout m_legend;
    bool m_fitted = true; // follows the window's size until the user zooms or pans
    QPointF m_pressAt, m_lastAt;
    bool m_dragging = false;
};

class HoleMapWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit HoleMapWindow(QWidget* parent = nullptr);
    // Shows this map (of the last run); keeps the tool filter only when the tools stay the same.
    void SetMap(std::shared_ptr<const HoleMap> map);
    void SaveAs(const QString& path); // PNG, SVG or PDF by extension; throws BorvaneError
    // The setup sheet of the feature mode's run (null: none, and its menu entry is off).
    void SetSetupSheet(std::shared_ptr<const SetupSheet> sheet);
    void SaveSetupSheet(const QString& path); // an A4 PDF; throws BorvaneError
    // An NC program's backplot for the layer (null: none); shown says whether the layer turns on.
    // Its faults, then its differences from the drawing (when compared), are listed below the
    // map, each with its file and line.
    void SetNcPlot(std::shared_ptr<const NcPlot> plot, bool shown);
    HoleMapCanvas* canvas = nullptr;
    QAction* actSaveSetupSheet = nullptr;
    QAction* actNcLayer = nullptr;      // 表示 → NC の経路: off by default
    QLabel* lblCursor = nullptr;        // X and Y under the pointer, work coordinates
    QLabel* lblNcSummary = nullptr;     // the program, its holes, tools and faults
    QListWidget* lstNcFaults = nullptr; // one row per fault (file, line, block, what is wrong), then per difference
    QDockWidget* dockNcFaults = nullptr;

Q_SIGNALS:
    void HoleClicked(long long hole);
    // The layer was turned on with no program to show: the window fetches the last run's set.
    void NcLayerWanted();

private:
    void ShowNcSummary();
    void SaveDialog();
    void SaveSetupSheetDialog();
    QLabel* m_status = nullptr;
    std::shared_ptr<const SetupSheet> m_sheet;
};

// Where a window of the wanted size (frame included) opens beside the anchor's frame: right of
// it, else left of it, else on the side with more room, narrowed to that room down to minimum
// (then over the anchor); within the available area, smaller than it where it must be.
QRect PlaceBeside(const QRect& anchor, const QRect& available, QSize wanted, QSize minimum);

// The report's line of hole k: "0012:   X10.000   Y20.000  D=5.000".
QString ReportLine(const HoleMap& map, size_t k);
// What hovering over hole k shows: its report line and, in the feature mode, each operation's
// T and depth and the drawing's callout (or 「図面の指示なし」).
QString HoleTip(const HoleMap& map, size_t k);
// The unassigned hole under (x, y) (world mm, within tolerance of its circle), or -1; and what
// hovering over it shows: its number, place and why it is not machined.
long long UnassignedAt(const HoleMap& map, double x, double y, double tolerance);
QString UnassignedTip(const HoleMap& map, size_t k);
// What hovering over NC hole event k shows: its tool, place and the block that made it.
QString NcEventTip(const NcPlot& plot, size_t k);
// A fault of an NC program in the window's words, with its file and line.
QString NcFaultText(const NcPlotFault& fault);
// A difference of an NC program from the drawing in the window's words: file:line, what differs,
// X and Y, the T and the detail.
QString NcDifferenceText(const NcPlotDifference& difference);
// What hovering over a marked place shows: the hole event, if any, and each difference there.
QString NcDifferenceTip(const NcPlot& plot, const std::vector<size_t>& differences);
