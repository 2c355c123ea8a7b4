#include "writers/SetupSheet.h"

#include "platform/AtomicFile.h"
#include "writers/HolePicture.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <array>

namespace {

// The page is laid out in device units of 1/144 inch: an A4 page is about 1190 x 1684 of them.
constexpr int kResolution = 144;
constexpr double kMargin = 72;          // half an inch
constexpr double kMapShare = 0.47;      // of the page's height, for the hole map
constexpr double kLeastMapShare = 0.30; // the map gives up room down to this for a long tool list
constexpr double kMapEnlarge = 1.6;     // the map's legend and numbers, against the window's
constexpr double kMostRowHeight = 36;
constexpr double kGoodRowHeight = 30;   // a 7.5 pt line: the map shrinks before the list does
constexpr double kLeastRowHeight = 14;
constexpr double kCalloutLine = 0.85;   // the callouts' line under a tool, against its row
const QColor kInk(0, 0, 0);
const QColor kQuiet(70, 70, 70);
const QColor kRule(150, 150, 150);
const QColor kHeading(232, 232, 232);

QFont SheetFont(double pixels, bool bold = false)
{
    QFont font;
    font.setPixelSize(std::max(1, static_cast<int>(pixels)));
    font.setBold(bold);
    return font;
}

// A number of millimetres as a drawing writes it: no trailing zeros ("6.6", "10", "1.25").
QString Millimetres(double value)
{
    QString text = QString::number(value, 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

struct Column {
    QString heading;
    double width; // share of the table's width
    Qt::AlignmentFlag align;
};

constexpr size_t kColumns = 10;
constexpr size_t kDepthColumn = 4;

const std::array<Column, kColumns>& Columns()
{
    static const std::array<Column, kColumns> columns{{
        {QStringLiteral("T"), 0.05, Qt::AlignLeft},
        {QStringLiteral("名称"), 0.23, Qt::AlignLeft},
        {QStringLiteral("種類"), 0.09, Qt::AlignLeft},
        {QStringLiteral("寸法"), 0.09, Qt::AlignLeft},
        {QStringLiteral("深さ"), 0.235, Qt::AlignLeft},
        {QStringLiteral("S"), 0.06, Qt::AlignRight},
        {QStringLiteral("F"), 0.06, Qt::AlignRight},
        {QStringLiteral("H"), 0.04, Qt::AlignRight},
        {QStringLiteral("数"), 0.045, Qt::AlignRight},
        {QStringLiteral("時間"), 0.10, Qt::AlignRight},
    }};
    return columns;
}

// As many of items as fit in width, each whole, then "ほか N 件" for the rest. Widths are
// summed item by item, so a tool of thousands of callouts costs what its line shows.
QString FitItems(const QFontMetricsF& metrics, const QStringList& items, const QString& separator, double width)
{
    const auto more = [](qsizetype left) { return QStringLiteral("ほか %1 件").arg(left); };
    const double gap = metrics.horizontalAdvance(separator);
    qsizetype shown = 0;
    double used = 0;
    qsizetype best = 0;
    for (; shown < items.size(); ++shown) {
        used += (shown > 0 ? gap : 0) + metrics.horizontalAdvance(items[shown]);
        if (used > width)
            break;
        const qsizetype left = items.size() - shown - 1;
        if (left == 0 || used + gap + metrics.horizontalAdvance(more(left)) <= width)
            best = shown + 1;
    }
    if (best == items.size())
        return items.join(separator);
    QStringList kept = items.mid(0, best);
    kept << more(items.size() - best);
    return kept.join(separator);
}

std::array<QString, kColumns> Cells(const SetupSheetRow& row)
{
    return {QStringLiteral("T%1").arg(row.T, 2, 10, QLatin1Char('0')), row.name, SetupSheetKind(row.kind),
            SetupSheetSize(row), SetupSheetDepth(row), Millimetres(row.S), Millimetres(row.F), QString::number(row.H),
            QString::number(row.count), row.seconds ? CycleTimeWords(*row.seconds) : QString()};
}

void PaintRow(QPainter& painter, const QRectF& box, const std::array<QString, kColumns>& cells, const SetupSheetRow* row)
{
    const double pad = box.height() * 0.2;
    double x = box.left();
    for (size_t c = 0; c < cells.size(); ++c) {
        const double width = Columns()[c].width * box.width();
        const QRectF cell(x + pad, box.top(), width - 2 * pad, box.height());
        // A cell too wide is drawn smaller, down to a readable size; then several depths show as
        // many as the cell holds, each whole, and any other text is elided.
        painter.save();
        const bool depths = row && c == kDepthColumn && row->bottoms.size() > 1;
        const QString whole = depths ? SetupSheetDepth(*row) : cells[c];
        const double wide = QFontMetricsF(painter.font()).horizontalAdvance(whole);
        if (wide > cell.width()) {
            QFont smaller = painter.font();
            smaller.setPixelSize(std::max(1, static_cast<int>(smaller.pixelSize() * std::max(0.7, cell.width() / wide))));
            painter.setFont(smaller);
        }
        const QString text = depths ? FitItems(QFontMetricsF(painter.font()), SetupSheetDepths(*row), QStringLiteral(", "), cell.width())
                                    : painter.fontMetrics().elidedText(whole, Qt::ElideRight, static_cast<int>(cell.width()));
        painter.drawText(cell, static_cast<int>((Columns()[c].align | Qt::AlignVCenter).toInt()), text);
        painter.restore();
        x += width;
    }
}

// Paints the list into the top of area, its rows as high as fit: each tool on a line, the
// callouts of what it machines on a line under it. Returns its bottom.
double PaintTable(QPainter& painter, const QRectF& area, const std::vector<SetupSheetRow>& rows)
{
    const double lines = 1 + (1 + kCalloutLine) * static_cast<double>(rows.size());
    const double rowHeight = std::clamp(area.height() / lines, kLeastRowHeight, kMostRowHeight);
    const double calloutHeight = rowHeight * kCalloutLine;
    painter.setFont(SheetFont(rowHeight * 0.5, true));
    QRectF box(area.left(), area.top(), area.width(), rowHeight);
    painter.fillRect(box, kHeading);
    painter.setPen(kInk);
    std::array<QString, kColumns> headings;
    for (size_t c = 0; c < headings.size(); ++c)
        headings[c] = Columns()[c].heading;
    PaintRow(painter, box, headings, nullptr);

    // The rules: under the heading and every tool's callouts, between the columns of each
    // tool's line (its callouts run under all of them).
    std::vector<std::pair<double, double>> ruled{{area.top(), box.bottom()}};
    const double calloutLeft = area.left() + Columns()[0].width * area.width();
    for (const SetupSheetRow& row : rows) {
        box = QRectF(area.left(), box.bottom(), area.width(), rowHeight);
        painter.setFont(SheetFont(rowHeight * 0.5));
        painter.setPen(kInk);
        PaintRow(painter, box, Cells(row), &row);
        ruled.emplace_back(box.top(), box.bottom());
        const double pad = rowHeight * 0.2;
        const QRectF line(calloutLeft + pad, box.bottom(), area.right() - calloutLeft - 2 * pad, calloutHeight);
        painter.setFont(SheetFont(rowHeight * 0.47));
        painter.setPen(kQuiet);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                         FitItems(QFontMetricsF(painter.font()), SetupSheetCallouts(row), QStringLiteral("  "), line.width()));
        box = QRectF(area.left(), line.top(), area.width(), calloutHeight);
    }
    const double bottom = box.bottom();
    painter.setPen(QPen(kRule, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QPointF(area.left(), area.top()), QPointF(area.right(), area.top()));
    for (size_t k = 0; k < ruled.size(); ++k) {
        const double under = k + 1 < ruled.size() ? ruled[k + 1].first : bottom;
        painter.drawLine(QPointF(area.left(), under), QPointF(area.right(), under));
        double x = area.left();
        for (const Column& column : Columns()) {
            x += column.width * area.width();
            if (x < area.right() - 0.5)
                painter.drawLine(QPointF(x, ruled[k].first), QPointF(x, ruled[k].second));
        }
    }
    painter.drawLine(QPointF(area.left(), area.top()), QPointF(area.left(), bottom));
    painter.drawLine(QPointF(area.right(), area.top()), QPointF(area.right(), bottom));
    return bottom;
}

// Lines of words that fill width, each part whole: the heading's facts wrap rather than
// lose the plate's thickness to an ellipsis.
QStringList Wrap(const QFontMetricsF& metrics, const QStringList& parts, double width)
{
    QStringList lines;
    for (const QString& part : parts) {
        if (!lines.isEmpty() && metrics.horizontalAdvance(lines.last() + QStringLiteral("    ") + part) <= width)
            lines.last() += QStringLiteral("    ") + part;
        else
            lines << part;
    }
    return lines;
}

void PaintSheet(QPainter& painter, const SetupSheet& sheet, QSizeF page)
{
    painter.fillRect(QRectF(QPointF(0, 0), page), Qt::white);
    const double width = page.width() - 2 * kMargin;
    double y = kMargin;

    painter.setPen(kInk);
    painter.setFont(SheetFont(40, true));
    const double titleHeight = painter.fontMetrics().height();
    painter.drawText(QRectF(kMargin, y, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("段取り表"));
    y += titleHeight + 8;

    QStringList about{QStringLiteral("図面 %1").arg(sheet.drawing), QStringLiteral("日付 %1").arg(sheet.date)};
    if (sheet.thickness > 0)
        about << QStringLiteral("板厚 %1 mm").arg(Millimetres(sheet.thickness));
    if (sheet.seconds)
        about << QStringLiteral("加工時間 %1（見積もり、工具交換 %2 回）").arg(CycleTimeWords(*sheet.seconds)).arg(sheet.toolChanges);
    painter.setFont(SheetFont(22));
    const double aboutHeight = painter.fontMetrics().height();
    for (const QString& line : Wrap(QFontMetricsF(painter.font()), about, width)) {
        painter.drawText(QRectF(kMargin, y, width, aboutHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(line, Qt::ElideMiddle, static_cast<int>(width)));
        y += aboutHeight;
    }
    y += 16;

    // What is not machined is said under the list, in the map's red: how many, then each
    // place with its reason, as many as the page holds.
    QStringList notes;
    if (!sheet.map.unassigned.empty())
        notes << QStringLiteral("未割当 %1 か所: 加工しません（図の赤）").arg(sheet.map.unassigned.size());
    for (const QString& line : sheet.unassigned)
        notes << QStringLiteral("  ") + line;
    painter.setFont(SheetFont(22, true));
    const double lineHeight = painter.fontMetrics().height() + 4;

    // The map takes its share unless the list would be squeezed below a readable size: then it
    // gives up room, down to its least share.
    const double rest = page.height() - kMargin - y;
    const double listWants = (1 + (1 + kCalloutLine) * static_cast<double>(sheet.rows.size())) * kGoodRowHeight + 28;
    const double notesWant = std::min(rest / 4, notes.isEmpty() ? 0.0 : static_cast<double>(notes.size()) * lineHeight + 16);
    const double mapHeight =
        std::max(page.height() * kLeastMapShare, std::min(page.height() * kMapShare, rest - listWants - notesWant));

    // The map as the window paints it, enlarged so its legend and numbers read on paper.
    const QRectF mapBox(kMargin, y, width, mapHeight);
    const QSizeF mapDevice = mapBox.size() / kMapEnlarge;
    painter.save();
    painter.translate(mapBox.topLeft());
    painter.scale(kMapEnlarge, kMapEnlarge);
    painter.setClipRect(QRectF(QPointF(0, 0), mapDevice));
    MapView view = FitView(sheet.map, mapDevice);
    view.vector = true;
    PaintHoleMap(painter, sheet.map, view, mapDevice);
    painter.restore();
    painter.setPen(QPen(kRule, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(mapBox);
    y = mapBox.bottom() + 28;

    const double room = page.height() - kMargin - y;
    const auto fits = static_cast<qsizetype>(std::max(0.0, (room / 2) / lineHeight));
    if (notes.size() > fits && fits > 0) {
        const qsizetype left = notes.size() - (fits - 1);
        notes = notes.mid(0, fits - 1);
        notes << QStringLiteral("  ほか %1 か所（結果のメッセージと穴位置図に）").arg(left);
    }
    const double noteHeight = notes.isEmpty() ? 0 : static_cast<double>(notes.size()) * lineHeight + 16;
    y = PaintTable(painter, QRectF(kMargin, y, width, page.height() - kMargin - noteHeight - y), sheet.rows);
    painter.setFont(SheetFont(22, true));
    painter.setPen(UnassignedColour());
    y += 16;
    for (const QString& note : notes) {
        painter.drawText(QRectF(kMargin, y, width, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(note, Qt::ElideRight, static_cast<int>(width)));
        y += lineHeight;
    }
}

} // namespace

QString CycleTimeWords(double seconds)
{
    const long long whole = std::max(1LL, std::llround(seconds));
    if (whole < 60)
        return QStringLiteral("約 %1 秒").arg(whole);
    if (whole < 3600)
        return QStringLiteral("約 %1 分 %2 秒").arg(whole / 60).arg(whole % 60);
    return QStringLiteral("約 %1 時間 %2 分").arg(whole / 3600).arg(whole % 3600 / 60);
}

QString SetupSheetKind(ToolKind kind)
{
    switch (kind) {
    case ToolKind::Spot: return QStringLiteral("スポット");
    case ToolKind::Drill: return QStringLiteral("ドリル");
    case ToolKind::Reamer: return QStringLiteral("リーマ");
    case ToolKind::Counterbore: return QStringLiteral("ザグリ");
    case ToolKind::Countersink: return QStringLiteral("皿モミ");
    case ToolKind::Tap: return QStringLiteral("タップ");
    }
    return QString();
}

QString SetupSheetSize(const SetupSheetRow& row)
{
    if (row.kind == ToolKind::Tap)
        return row.pitch ? QStringLiteral("M%1×%2").arg(Millimetres(row.dia), Millimetres(*row.pitch))
                         : QStringLiteral("M%1").arg(Millimetres(row.dia));
    return QStringLiteral("φ%1").arg(Millimetres(row.dia));
}

QString SetupSheetDepth(const SetupSheetRow& row)
{
    return SetupSheetDepths(row).join(QStringLiteral(", "));
}

QStringList SetupSheetDepths(const SetupSheetRow& row)
{
    QStringList depths;
    if (row.bottoms.empty())
        depths << QString::number(row.bottomZ, 'f', 3);
    for (const double bottom : row.bottoms)
        depths << QString::number(bottom, 'f', 3);
    depths.front().prepend(row.through ? QStringLiteral("貫通 Z") : QStringLiteral("Z"));
    return depths;
}

QStringList SetupSheetCallouts(const SetupSheetRow& row)
{
    QStringList words;
    for (const QString& callout : row.callouts)
        words << (callout.isEmpty() ? QStringLiteral("図面の指示なし") : QStringLiteral("「%1」").arg(callout));
    return words;
}

void WriteSetupSheet(const QString& path, const SetupSheet& sheet)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        pdf.setTitle(QStringLiteral("段取り表 %1").arg(sheet.drawing));
        pdf.setCreator(QStringLiteral("Borvane"));
        pdf.setResolution(kResolution);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter painter;
        if (!painter.begin(&pdf))
            throw BorvaneError(QStringLiteral("The setup sheet %1 could not be drawn.").arg(path), ErrorKind::CannotWrite,
                               path);
        PaintSheet(painter, sheet, QSizeF(pdf.width(), pdf.height()));
        painter.end();
    }
    WriteFileAtomically(path, QByteArrayView(bytes));
}
