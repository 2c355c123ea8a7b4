#include "app/HoleMapWindow.h"

#include "app/Messages.h"
#include "platform/BorvaneError.h"
#include "writers/SetupSheet.h"

#include "platform/TextFile.h"
#include "util/Utility.h"

#include <QAction>
#include <QDockWidget>
#include <QListWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QHelpEvent>
#include <QKeySequence>
#include <QLineF>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
QString RightAligned(const QString& text, int width)
{
    return text.size() < width ? QString(width - text.size(), QLatin1Char(' ')) + text : text;
}
} // namespace

QString ReportLine(const HoleMap& map, size_t k)
{
    const MapHole h = map.holes[k];
    return ZeroPadded(static_cast<int>(k + 1), 4) + QLatin1Char(':') +
           RightAligned(QStringLiteral("X") + FixedDecimals(h.x, 3), 10) +
           RightAligned(QStringLiteral("Y") + FixedDecimals(h.y, 3), 10) +
           RightAligned(QStringLiteral("D=") + FixedDecimals(2 * h.r, 3), 9);
}

QString HoleTip(const HoleMap& map, size_t k)
{
    QString tip = ReportLine(map, k);
    if (k >= map.notes.size())
        return tip;
    // The feature mode: what machines it, how deep, and the drawing's words it was read from.
    const HoleMap::FeatureNote& note = map.notes[k];
    QStringList steps;
    for (const auto& [t, z] : note.steps)
        steps << QStringLiteral("T%1 Z%2").arg(ZeroPadded(t, 2), FixedDecimals(z, 3));
    tip += QLatin1Char('\n') + steps.join(QStringLiteral(" → "));
    tip += QLatin1Char('\n') + (note.callout.empty() ? QStringLiteral("図面の指示なし")
                                                     : QStringLiteral("図面の指示: 「%1」").arg(QString::fromStdString(note.callout)));
    return tip;
}

long long UnassignedAt(const HoleMap& map, double x, double y, double tolerance)
{
    long long best = -1;
    double bestOff = tolerance;
    for (size_t k = 0; k < map.unassigned.size(); ++k) {
        const MapHole& h = map.unassigned[k];
        const double off = std::max(0.0, std::hypot(h.x - x, h.y - y) - h.r);
        if (off <= bestOff) {
            best = static_cast<long long>(k);
            bestOff = off;
        }
    }
    return best;
}

QString UnassignedTip(const HoleMap& map, size_t k)
{
    const MapHole& h = map.unassigned[k];
    QString tip = QStringLiteral("未割当 %1:   X%2   Y%3").arg(k + 1).arg(FixedDecimals(h.x, 3), FixedDecimals(h.y, 3));
    if (k < map.unassignedWhy.size())
        tip += QLatin1Char('\n') + QString::fromStdString(map.unassignedWhy[k]);
    return tip;
}

QString NcEventTip(const NcPlot& plot, size_t k)
{
    const NcPlotEvent& e = plot.events[k];
    const int t = e.tool < plot.tools.size() ? plot.tools[e.tool] : -1;
    return QStringLiteral("NC %1:   X%2   Y%3\n%4  %5")
        .arg(k + 1)
        .arg(FixedDecimals(e.x, 3), FixedDecimals(e.y, 3),
             t < 0 ? QStringLiteral("工具なし") : QStringLiteral("T%1").arg(ZeroPadded(t, 2)),
             QString::fromStdString(plot.Where(e)));
}

QString NcFaultText(const NcPlotFault& fault)
{
    const QString rule = QString::fromStdString(fault.rule);
    const QString details = rule + QStringLiteral(": ") + QString::fromStdString(fault.message);
    if (fault.line > 0)
        return WindowText::NcFaultLine.arg(QString::fromStdString(fault.file), QString::number(fault.line),
                                           QString::fromStdString(fault.block).trimmed(), WindowText::WordNcRule(rule), details);
    return WindowText::NcFaultNoLine.arg(QString::fromStdString(fault.file), WindowText::WordNcRule(rule), details);
}

QString NcDifferenceText(const NcPlotDifference& d)
{
    QString details = d.tool >= 0 ? QStringLiteral("T%1: ").arg(ZeroPadded(d.tool, 2)) : QString();
    details += QString::fromStdString(d.detail);
    const QString where = QString::fromStdString(d.where);
    if (!d.hasPlace)
        return WindowText::NcDifferenceNoPlace.arg(where, WindowText::WordNcDifference(d.status), details);
    return WindowText::NcDifferenceLine.arg(where, WindowText::WordNcDifference(d.status), FixedDecimals(d.x, 3),
                                            FixedDecimals(d.y, 3), details);
}

QString NcDifferenceTip(const NcPlot& plot, const std::vector<size_t>& differences)
{
    QStringList lines;
    if (!differences.empty() && plot.differences[differences.front()].event >= 0)
        lines << NcEventTip(plot, static_cast<size_t>(plot.differences[differences.front()].event));
    for (const size_t k : differences)
        lines << NcDifferenceText(plot.differences[k]);
    return lines.join(QLatin1Char('\n'));
}

void HoleGrid::Forget()
{
    std::vector<uint32_t>().swap(m_start);
    std::vector<uint32_t>().swap(m_items);
    std::vector<uint32_t>().swap(m_toolOf);
    m_nx = m_ny = 0;
    m_built = false;
}

void HoleGrid::Build(const HoleMap& map)
{
    m_built = true;
    m_start.clear();
    m_items.clear();
    m_toolOf.assign(map.holes.size(), 0);
    for (size_t t = 0; t < map.tools.size(); ++t)
        for (size_t k = map.tools[t].first; k < map.tools[t].end; ++k)
            m_toolOf[k] = static_cast<uint32_t>(t);
    const size_t n = map.holes.size();
    m_nx = m_ny = 0;
    if (n == 0)
        return;
    double x0 = map.holes[0].x, x1 = x0, y0 = map.holes[0].y, y1 = y0;
    m_largestRadius = 0;
    for (const MapHole& h : map.holes) {
        x0 = std::min(x0, h.x);
        x1 = std::max(x1, h.x);
        y0 = std::min(y0, h.y);
        y1 = std::max(y1, h.y);
        m_largestRadius = std::max(m_largestRadius, h.r);
    }
    const double cells = std::max(1.0, static_cast<double>(n) / 4);
    m_cell = std::sqrt(std::max((x1 - x0) * (y1 - y0), 1e-12) / cells);
    m_cell = std::max({m_cell, (x1 - x0) / 4096, (y1 - y0) / 4096, 1e-6});
    m_x0 = x0;
    m_y0 = y0;
    m_nx = static_cast<int>((x1 - x0) / m_cell) + 1;
    m_ny = static_cast<int>((y1 - y0) / m_cell) + 1;
    m_start.assign(static_cast<size_t>(m_nx) * static_cast<size_t>(m_ny) + 1, 0);
    std::vector<uint32_t> cellOf(n);
    for (size_t k = 0; k < n; ++k) {
        const int cx = std::clamp(static_cast<int>((map.holes[k].x - m_x0) / m_cell), 0, m_nx - 1);
        const int cy = std::clamp(static_cast<int>((map.holes[k].y - m_y0) / m_cell), 0, m_ny - 1);
        cellOf[k] = static_cast<uint32_t>(cy * m_nx + cx);
        ++m_start[cellOf[k] + 1];
    }
    for (size_t c = 1; c < m_start.size(); ++c)
        m_start[c] += m_start[c - 1];
    m_items.resize(n);
    std::vector<uint32_t> fill(m_start.begin(), m_start.end() - 1);
    for (size_t k = 0; k < n; ++k)
        m_items[fill[cellOf[k]]++] = static_cast<uint32_t>(k);
}

long long HoleGrid::Find(const HoleMap& map, double x, double y, double tolerance, int onlyTool) const
{
    if (m_nx == 0)
        return -1;
    const double reach = tolerance + m_largestRadius;
    const int cx0 = std::clamp(static_cast<int>(std::floor((x - reach - m_x0) / m_cell)), 0, m_nx - 1);
    const int cx1 = std::clamp(static_cast<int>(std::floor((x + reach - m_x0) / m_cell)), 0, m_nx - 1);
    const int cy0 = std::clamp(static_cast<int>(std::floor((y - reach - m_y0) / m_cell)), 0, m_ny - 1);
    const int cy1 = std::clamp(static_cast<int>(std::floor((y + reach - m_y0) / m_cell)), 0, m_ny - 1);
    if (static_cast<double>(cx1 - cx0 + 1) * (cy1 - cy0 + 1) > 1e6)
        return -1; // zoomed out so far that a pointer covers thousands of holes
    long long best = -1;
    double bestD = 0;
    for (int cy = cy0; cy <= cy1; ++cy)
        for (int cx = cx0; cx <= cx1; ++cx) {
            const size_t c = static_cast<size_t>(cy * m_nx + cx);
            for (uint32_t i = m_start[c]; i < m_start[c + 1]; ++i) {
                const uint32_t k = m_items[i];
                if (onlyTool >= 0 && m_toolOf[k] != static_cast<uint32_t>(onlyTool))
                    continue;
                const MapHole h = map.holes[k];
                const double d = std::hypot(h.x - x, h.y - y);
                if (d > h.r + tolerance)
                    continue;
                if (best < 0 || d < bestD || (d == bestD && k < best)) {
                    best = k;
                    bestD = d;
                }
            }
        }
    return best;
}

HoleMapCanvas::HoleMapCanvas(QWidget* parent) : QWidget(parent), m_map(std::make_shared<HoleMap>())
{
    setObjectName(QStringLiteral("HoleMapCanvas"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(200, 150);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void HoleMapCanvas::SetNcPlot(std::shared_ptr<const NcPlot> plot)
{
    m_nc = std::move(plot);
    if (m_ncShown)
        Fit();
    update();
}

void HoleMapCanvas::ShowNcLayer(bool shown)
{
    if (m_ncShown == shown)
        return;
    m_ncShown = shown;
    if (m_fitted)
        Fit(); // a program may reach beyond the drawing
    update();
}

long long HoleMapCanvas::NcEventAt(QPointF p) const
{
    const NcPlot* nc = ShownNc();
    if (!nc)
        return -1;
    // A plain search: the pointer stops rarely, and a program's events are not kept in a grid.
    const QSizeF device(size());
    long long best = -1;
    double bestD = 6;
    for (size_t k = 0; k < nc->events.size(); ++k) {
        const double d = QLineF(m_view.ToDevice(nc->events[k].x, nc->events[k].y, device), p).length();
        if (d <= bestD) {
            best = static_cast<long long>(k);
            bestD = d;
        }
    }
    return best;
}

std::vector<size_t> HoleMapCanvas::NcDifferencesAt(QPointF p) const
{
    std::vector<size_t> found;
    const NcPlot* nc = ShownNc();
    if (!nc)
        return found;
    const QSizeF device(size());
    double bestD = 8; // a missing hole's mark is larger than an event's ring
    QPointF best;
    for (const NcPlotDifference& d : nc->differences) {
        if (!d.hasPlace)
            continue;
        const QPointF at = m_view.ToDevice(d.x, d.y, device);
        const double dist = QLineF(at, p).length();
        if (dist < bestD) {
            bestD = dist;
            best = at;
        }
    }
    if (bestD >= 8)
        return found;
    for (size_t k = 0; k < nc->differences.size(); ++k) {
        const NcPlotDifference& d = nc->differences[k];
        if (d.hasPlace && QLineF(m_view.ToDevice(d.x, d.y, device), best).length() < 0.5)
            found.push_back(k);
    }
    return found;
}

void HoleMapCanvas::SetMap(std::shared_ptr<const HoleMap> map)
{
    const bool sameTools = m_map && map && m_map->tools.size() == map->tools.size();
    m_map = map ? std::move(map) : std::make_shared<HoleMap>();
    m_grid.Forget();
    const int onlyTool = sameTools ? m_view.onlyTool : -1;
    m_view = FitView(*m_map, QSizeF(size()), ShownNc());
    m_view.onlyTool = onlyTool;
    m_fitted = true;
    update();
}

void HoleMapCanvas::SetView(const MapView& view)
{
    m_view = view;
    m_fitted = false;
    update();
}

void HoleMapCanvas::Fit()
{
    MapView view = FitView(*m_map, QSizeF(size()), ShownNc());
    view.onlyTool = m_view.onlyTool;
    view.selected = m_view.selected;
    m_view = view;
    m_fitted = true;
    update();
}

void HoleMapCanvas::ShowOnlyTool(int tool)
{
    m_view.onlyTool = tool;
    update();
}

void HoleMapCanvas::Select(long long hole)
{
    m_view.selected = hole;
    update();
}

long long HoleMapCanvas::HoleAt(QPointF p) const
{
    const QPointF w = m_view.ToWorld(p, QSizeF(size()));
    if (!m_grid.Built())
        m_grid.Build(*m_map);
    return m_grid.Find(*m_map, w.x(), w.y(), 3 / m_view.scale, m_view.onlyTool);
}

int HoleMapCanvas::LegendRowAt(QPointF p) const
{
    for (size_t i = 0; i < m_legend.rows.size(); ++i)
        if (m_legend.rows[i].contains(p))
            return static_cast<int>(i);
    return -1;
}

void HoleMapCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_legend = PaintHoleMap(painter, *m_map, m_view, QSizeF(size()), ShownNc());
}

void HoleMapCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_fitted)
        Fit();
}

void HoleMapCanvas::wheelEvent(QWheelEvent* event)
{
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    const QPointF at = event->position();
    const QSizeF device(size());
    const QPointF world = m_view.ToWorld(at, device);
    const double scale = std::clamp(m_view.scale * std::pow(1.25, steps), 1e-9, 1e9);
    m_view.scale = scale;
    // The point under the cursor stays under it.
    m_view.centreX = world.x() - (at.x() - device.width() / 2) / scale;
    m_view.centreY = world.y() - (device.height() / 2 - at.y()) / scale;
    m_fitted = false;
    update();
    event->accept();
}

void HoleMapCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressAt = m_lastAt = event->position();
        m_dragging = false;
    }
}

void HoleMapCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    Q_EMIT CursorMoved(m_view.ToWorld(at, QSizeF(size())));
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if (!m_dragging && (at - m_pressAt).manhattanLength() < 4)
        return;
    m_dragging = true;
    m_view.centreX -= (at.x() - m_lastAt.x()) / m_view.scale;
    m_view.centreY += (at.y() - m_lastAt.y()) / m_view.scale;
    m_lastAt = at;
    m_fitted = false;
    update();
}

void HoleMapCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_dragging) {
        m_dragging = false;
        return;
    }
    const int row = LegendRowAt(event->position());
    if (row >= 0) {
        ShowOnlyTool(m_view.onlyTool == row ? -1 : row);
        return;
    }
    const long long hole = HoleAt(event->position());
    if (hole >= 0) {
        Select(hole);
        Q_EMIT HoleClicked(hole);
    }
}

void HoleMapCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && LegendRowAt(event->position()) < 0)
        Fit();
}

bool HoleMapCanvas::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const long long hole = LegendRowAt(help->pos()) >= 0 ? -1 : HoleAt(help->pos());
        const QPointF w = m_view.ToWorld(help->pos(), QSizeF(size()));
        const long long red = hole < 0 && LegendRowAt(help->pos()) < 0 && m_view.onlyTool < 0
                                  ? UnassignedAt(*m_map, w.x(), w.y(), 3 / m_view.scale)
                                  : -1;
        const bool onLegend = LegendRowAt(help->pos()) >= 0;
        const std::vector<size_t> differences = onLegend ? std::vector<size_t>() : NcDifferencesAt(help->pos());
        const long long ncEvent = onLegend ? -1 : NcEventAt(help->pos());
        if (!differences.empty())
            QToolTip::showText(help->globalPos(), NcDifferenceTip(*m_nc, differences), this);
        else if (ncEvent >= 0)
            QToolTip::showText(help->globalPos(), NcEventTip(*m_nc, static_cast<size_t>(ncEvent)), this);
        else if (hole >= 0)
            QToolTip::showText(help->globalPos(), HoleTip(*m_map, static_cast<size_t>(hole)), this);
        else if (red >= 0)
            QToolTip::showText(help->globalPos(), UnassignedTip(*m_map, static_cast<size_t>(red)), this);
        else
            QToolTip::hideText();
        return true;
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F) {
        Fit();
        return true;
    }
    return QWidget::event(event);
}

HoleMapWindow::HoleMapWindow(QWidget* parent) : QMainWindow(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HoleMapWindow"));
    setWindowTitle(QStringLiteral("穴位置図"));
    canvas = new HoleMapCanvas(this);
    setCentralWidget(canvas);
    connect(canvas, &HoleMapCanvas::HoleClicked, this, &HoleMapWindow::HoleClicked);

    QMenu* file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    QAction* save = file->addAction(QStringLiteral("名前を付けて保存(&S)..."));
    save->setObjectName(QStringLiteral("actSaveMap"));
    save->setShortcut(QKeySequence::Save);
    connect(save, &QAction::triggered, this, &HoleMapWindow::SaveDialog);
    actSaveSetupSheet = file->addAction(QStringLiteral("段取り表を保存(&T)..."));
    actSaveSetupSheet->setObjectName(QStringLiteral("actSaveSetupSheet"));
    actSaveSetupSheet->setToolTip(QStringLiteral("穴位置図と工具の一覧（工具表を使ったとき）を A4 の PDF に保存します"));
    actSaveSetupSheet->setEnabled(false);
    connect(actSaveSetupSheet, &QAction::triggered, this, &HoleMapWindow::SaveSetupSheetDialog);
    QMenu* view = menuBar()->addMenu(QStringLiteral("表示(&V)"));
    QAction* fit = view->addAction(QStringLiteral("全体表示(&F)"));
    fit->setShortcut(QKeySequence(Qt::Key_F));
    fit->setShortcutContext(Qt::WindowShortcut);
    connect(fit, &QAction::triggered, canvas, &HoleMapCanvas::Fit);
    QAction* all = view->addAction(QStringLiteral("全工具を表示(&A)"));
    connect(all, &QAction::triggered, canvas, [this] { canvas->ShowOnlyTool(-1); });
    view->addSeparator();
    actNcLayer = view->addAction(QStringLiteral("NC の経路(&N)"));
    actNcLayer->setObjectName(QStringLiteral("actNcLayer"));
    actNcLayer->setCheckable(true);
    actNcLayer->setShortcut(QKeySequence(Qt::Key_N));
    actNcLayer->setShortcutContext(Qt::WindowShortcut);
    actNcLayer->setToolTip(QStringLiteral("NC プログラムの動き（早送りは破線、切削は実線）と加工する穴を重ねて表示します"));
    connect(actNcLayer, &QAction::toggled, this, [this](bool on) {
        canvas->ShowNcLayer(on);
        ShowNcSummary();
        if (on && !canvas->Nc())
            Q_EMIT NcLayerWanted();
    });

    lstNcFaults = new QListWidget(this);
    lstNcFaults->setObjectName(QStringLiteral("lstNcFaults"));
    lstNcFaults->setWordWrap(true);
    dockNcFaults = new QDockWidget(QStringLiteral("NC プログラムの異常"), this);
    dockNcFaults->setObjectName(QStringLiteral("dockNcFaults"));
    dockNcFaults->setWidget(lstNcFaults);
    dockNcFaults->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    addDockWidget(Qt::BottomDockWidgetArea, dockNcFaults);
    dockNcFaults->hide();

    m_status = new QLabel(this);
    statusBar()->addWidget(m_status, 1);
    lblNcSummary = new QLabel(this);
    lblNcSummary->setObjectName(QStringLiteral("lblNcSummary"));
    statusBar()->addPermanentWidget(lblNcSummary);
    lblCursor = new QLabel(this);
    lblCursor->setObjectName(QStringLiteral("lblCursor"));
    lblCursor->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("X-00000.000  Y-00000.000")));
    statusBar()->addPermanentWidget(lblCursor);
    connect(canvas, &HoleMapCanvas::CursorMoved, this, [this](QPointF w) {
        lblCursor->setText(QStringLiteral("X%1  Y%2").arg(FixedDecimals(w.x(), 3), FixedDecimals(w.y(), 3)));
    });
    m_status->setText(QStringLiteral("ホイール: 拡大縮小　ドラッグ: 移動　ダブルクリック/F: 全体　凡例クリック: 工具を選ぶ"));
    resize(900, 650);
}

QRect PlaceBeside(const QRect& anchor, const QRect& available, QSize wanted, QSize minimum)
{
    QSize size = wanted.boundedTo(available.size());
    minimum = minimum.boundedTo(size);
    const int right = available.right() - anchor.right();  // room right of the anchor
    const int left = anchor.left() - available.left();     // and left of it
    int x = 0;
    if (right >= size.width()) {
        x = anchor.right() + 1;
    } else if (left >= size.width()) {
        x = anchor.left() - size.width();
    } else if (std::max(left, right) >= minimum.width()) {
        size.setWidth(std::max(left, right));
        x = right >= left ? anchor.right() + 1 : anchor.left() - size.width();
    } else {
        x = right >= left ? available.right() + 1 - size.width() : available.left();
    }
    const int y = std::clamp(anchor.top(), available.top(), available.bottom() + 1 - size.height());
    return {QPoint(std::clamp(x, available.left(), available.right() + 1 - size.width()), y), size};
}

void HoleMapWindow::SetMap(std::shared_ptr<const HoleMap> map)
{
    canvas->SetMap(std::move(map));
}

void HoleMapWindow::SetNcPlot(std::shared_ptr<const NcPlot> plot, bool shown)
{
    canvas->SetNcPlot(plot);
    lstNcFaults->clear();
    if (plot) {
        for (const NcPlotFault& fault : plot->faults)
            lstNcFaults->addItem(NcFaultText(fault));
        for (const NcPlotDifference& d : plot->differences) {
            auto* item = new QListWidgetItem(NcDifferenceText(d), lstNcFaults);
            item->setForeground(NcStatusColour(d.status).darker(120));
            item->setData(Qt::UserRole, static_cast<int>(d.status));
        }
    }
    dockNcFaults->setWindowTitle(plot && plot->checked ? WindowText::NcFaultsAndDifferences
                                                       : QStringLiteral("NC プログラムの異常"));
    if (shown && plot && !actNcLayer->isChecked())
        actNcLayer->setChecked(true); // shows it
    ShowNcSummary();
}

void HoleMapWindow::ShowNcSummary()
{
    const NcPlot* nc = canvas->NcLayerShown() ? canvas->Nc() : nullptr;
    dockNcFaults->setVisible(nc && (!nc->faults.empty() || !nc->differences.empty()));
    m_status->setVisible(!canvas->NcLayerShown()); // the program's line needs the room more than the hints
    if (!canvas->NcLayerShown()) {
        lblNcSummary->clear();
        return;
    }
    if (!nc) {
        lblNcSummary->setText(WindowText::NcLayerNone);
        return;
    }
    QStringList tools;
    for (const int t : nc->tools)
        tools << (t < 0 ? QStringLiteral("なし") : QStringLiteral("T%1").arg(ZeroPadded(t, 2)));
    if (nc->checked) {
        lblNcSummary->setText(WindowText::NcCheckedSummary.arg(NcSourceName(*nc))
                                  .arg(nc->events.size())
                                  .arg(tools.join(QLatin1Char(' ')))
                                  .arg(nc->faults.size())
                                  .arg(QFileInfo(QString::fromStdString(nc->drawing)).fileName())
                                  .arg(nc->differences.size()));
        return;
    }
    lblNcSummary->setText(WindowText::NcSummary.arg(NcSourceName(*nc))
                              .arg(nc->events.size())
                              .arg(tools.join(QLatin1Char(' ')))
                              .arg(nc->faults.size()));
}

void HoleMapWindow::SetSetupSheet(std::shared_ptr<const SetupSheet> sheet)
{
    m_sheet = std::move(sheet);
    actSaveSetupSheet->setEnabled(m_sheet != nullptr);
}

void HoleMapWindow::SaveSetupSheet(const QString& path)
{
    if (m_sheet)
        WriteSetupSheet(path, *m_sheet);
}

void HoleMapWindow::SaveSetupSheetDialog()
{
    if (!m_sheet)
        return;
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("段取り表を保存"), QString(),
                                                QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    try {
        SaveSetupSheet(path);
    } catch (const BorvaneError& e) {
        QMessageBox::critical(this, windowTitle(),
                              QStringLiteral("段取り表を保存できません: %1（%2）").arg(path, e.systemReason()));
    }
}

void HoleMapWindow::SaveAs(const QString& path)
{
    const QSize size = canvas->size().expandedTo(QSize(1200, 900));
    WriteHolePicture(canvas->Map(), path, size, canvas->NcLayerShown() ? canvas->Nc() : nullptr); // as shown
}

void HoleMapWindow::SaveDialog()
{
    QString selected;
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("穴位置図を保存"), QString(),
                                                QStringLiteral("PNG (*.png);;SVG (*.svg);;PDF (*.pdf)"), &selected);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += selected.startsWith(QLatin1String("SVG"))   ? QStringLiteral(".svg")
                : selected.startsWith(QLatin1String("PDF")) ? QStringLiteral(".pdf")
                                                            : QStringLiteral(".png");
    try {
        SaveAs(path);
    } catch (const std::exception& e) {
        QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
    }
}
