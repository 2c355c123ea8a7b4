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
constexpr double kMapEnlarge = 1.6;     // the map's legend and numbers, against the window's
constexpr double kMostRowHeight = 36;
constexpr double kLeastRowHeight = 14;
const QColor kInk(0, 0, 0);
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

const std::array<Column, 7>& Columns()
{
    static const std::array<Column, 7> columns{{
        {QStringLiteral("T"), 0.07, Qt::AlignLeft},
        {QStringLiteral("名称"), 0.27, Qt::AlignLeft},
        {QStringLiteral("種類"), 0.10, Qt::AlignLeft},
        {QStringLiteral("寸法"), 0.12, Qt::AlignLeft},
        {QStringLiteral("深さ"), 0.21, Qt::AlignLeft},
        {QStringLiteral("数"), 0.08, Qt::AlignRight},
        {QStringLiteral("時間"), 0.15, Qt::AlignRight},
    }};
    return columns;
}

std::array<QString, 7> Cells(const SetupSheetRow& row)
{
    return {QStringLiteral("T%1").arg(row.T, 2, 10, QLatin1Char('0')), row.name, SetupSheetKind(row.kind),
            SetupSheetSize(row), SetupSheetDepth(row), QString::number(row.count),
            row.seconds ? CycleTimeWords(*row.seconds) : QString()};
}

void PaintRow(QPainter& painter, const QRectF& box, const std::array<QString, 7>& cells)
{
    const double pad = box.height() * 0.25;
    double x = box.left();
    for (size_t c = 0; c < cells.size(); ++c) {
        const double width = Columns()[c].width * box.width();
        const QRectF cell(x + pad, box.top(), width - 2 * pad, box.height());
        const QString text = painter.fontMetrics().elidedText(cells[c], Qt::ElideRight, static_cast<int>(cell.width()));
        painter.drawText(cell, static_cast<int>((Columns()[c].align | Qt::AlignVCenter).toInt()), text);
        x += width;
    }
}

// Paints the list into the top of area, its rows as high as fit; returns its bottom.
double PaintTable(QPainter& painter, const QRectF& area, const std::vector<SetupSheetRow>& rows)
{
    const double rowHeight =
        std::clamp(area.height() / static_cast<double>(rows.size() + 1), kLeastRowHeight, kMostRowHeight);
    painter.setFont(SheetFont(rowHeight * 0.5, true));
    QRectF box(area.left(), area.top(), area.width(), rowHeight);
    painter.fillRect(box, kHeading);
    painter.setPen(kInk);
    std::array<QString, 7> headings;
    for (size_t c = 0; c < headings.size(); ++c)
        headings[c] = Columns()[c].heading;
    PaintRow(painter, box, headings);
    painter.setFont(SheetFont(rowHeight * 0.5));
    for (const SetupSheetRow& row : rows) {
        box.translate(0, rowHeight);
        PaintRow(painter, box, Cells(row));
    }
    // The rules: under the heading and every row, between the columns.
    const double bottom = box.bottom();
    painter.setPen(QPen(kRule, 1));
    painter.setBrush(Qt::NoBrush);
    for (double y = area.top(); y <= bottom + 0.5; y += rowHeight)
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    double x = area.left();
    painter.drawLine(QPointF(x, area.top()), QPointF(x, bottom));
    for (const Column& column : Columns()) {
        x += column.width * area.width();
        painter.drawLine(QPointF(x, area.top()), QPointF(x, bottom));
    }
    return bottom;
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

    QString about = QStringLiteral("図面 %1    日付 %2").arg(sheet.drawing, sheet.date);
    if (sheet.thickness > 0)
        about += QStringLiteral("    板厚 %1 mm").arg(Millimetres(sheet.thickness));
    if (sheet.seconds)
        about += QStringLiteral("    加工時間 %1（見積もり、工具交換 %2 回）").arg(CycleTimeWords(*sheet.seconds)).arg(sheet.toolChanges);
    painter.setFont(SheetFont(22));
    const double aboutHeight = painter.fontMetrics().height();
    painter.drawText(QRectF(kMargin, y, width, aboutHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(about, Qt::ElideMiddle, static_cast<int>(width)));
    y += aboutHeight + 16;

    // The map as the window paints it, enlarged so its legend and numbers read on paper.
    const QRectF mapBox(kMargin, y, width, page.height() * kMapShare);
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

    // What is not machined is said under the list, in the map's red: how many, then each
    // place with its reason, as many as the page holds.
    QStringList notes;
    if (!sheet.map.unassigned.empty())
        notes << QStringLiteral("未割当 %1 か所: 加工しません（図の赤）").arg(sheet.map.unassigned.size());
    for (const QString& line : sheet.unassigned)
        notes << QStringLiteral("  ") + line;
    painter.setFont(SheetFont(22, true));
    const double lineHeight = painter.fontMetrics().height() + 4;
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
    // A tool of several depths shows the shallowest and the deepest; the map's hover tells each place's.
    const QString z = row.bottoms.size() > 1
                          ? QStringLiteral("Z%1〜%2").arg(row.bottoms.front(), 0, 'f', 3).arg(row.bottoms.back(), 0, 'f', 3)
                          : QStringLiteral("Z%1").arg(row.bottomZ, 0, 'f', 3);
    return row.through ? QStringLiteral("貫通 %1").arg(z) : z;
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
