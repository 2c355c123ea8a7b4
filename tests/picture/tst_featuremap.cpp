// The feature mode's pictures: the hole map coloured by the shop's tools with the unassigned
// holes in red, and the setup sheet (段取り表) as an A4 PDF.

#include "extract/DrillOrder.h"
#include "extract/FeatureHoleMap.h"
#include "extract/MachiningPlanner.h"
#include "features/HoleFeatures.h"
#include "writers/HolePicture.h"
#include "writers/SetupSheet.h"

#include <QSet>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <optional>

namespace {

Milli ToMilli(double mm)
{
    return std::llround(mm * 1000);
}

ToolRow Row(ToolKind kind, double dia, int T, const QString& name, std::optional<double> predrill = {})
{
    ToolRow row;
    row.kind = kind;
    row.dia = dia;
    row.diaMilli = ToMilli(dia);
    if (predrill) {
        row.predrill = predrill;
        row.predrillMilli = ToMilli(*predrill);
    }
    row.T = T;
    row.H = T;
    row.name = name;
    row.cycle = kind == ToolKind::Tap ? CannedCycle::G84 : CannedCycle::G81;
    row.R = 3;
    row.S = 1000;
    row.F = 100;
    return row;
}

ToolRow Through(ToolRow row)
{
    row.through = true;
    return row;
}

ToolRow Depth(ToolRow row, double z)
{
    row.depth = z;
    return row;
}

DrawnCircle Circle(double x, double y, double dia)
{
    return {ToMilli(x), ToMilli(y), ToMilli(dia / 2), false, 360};
}

DrawnCircle ThreadArc(double x, double y, double dia)
{
    return {ToMilli(x), ToMilli(y), ToMilli(dia / 2), true, 270};
}

struct Scene {
    ToolTable table;
    Recognition recognition;
    MachiningPlan plan;
    HoleMap map;
};

Scene Make(ToolTable table, std::vector<DrawnCircle> circles, std::vector<FeatureWords> words = {})
{
    Scene scene;
    scene.table = std::move(table);
    scene.recognition = RecogniseFeatures(std::move(circles), scene.table, RecognitionInputs{12.0, std::move(words)});
    scene.plan = PlanMachining(scene.recognition, scene.table, DrillOrder::Table, 12.0);
    scene.map = HoleMapFromPlan(scene.recognition, scene.plan, scene.table);
    return scene;
}

// Three tools (two drills, a counterbore on the larger drill) and two holes the table has no
// tool for: a φ30 bore and a φ8/φ12 pair.
Scene ThreeTools()
{
    ToolTable table;
    table.rows = {Through(Row(ToolKind::Drill, 6.6, 9, QStringLiteral("ドリル φ6.6"))),
                  Depth(Row(ToolKind::Counterbore, 11, 14, QStringLiteral("ザグリ φ11"), 6.6), -6.5),
                  Through(Row(ToolKind::Drill, 5, 8, QStringLiteral("ドリル φ5")))};
    return Make(table, {Circle(0, 0, 5), Circle(40, 0, 5), Circle(80, 0, 6.6),                    // drilled
                        Circle(0, 60, 6.6), Circle(0, 60, 11), Circle(80, 60, 6.6), Circle(80, 60, 11), // counterbored
                        Circle(40, 130, 30), Circle(130, 60, 8), Circle(130, 60, 12)});            // unassigned
}

FeatureWords Words(double x, double y, const QString& text)
{
    FeatureWords words;
    words.x = ToMilli(x);
    words.y = ToMilli(y);
    words.text = text;
    return words;
}

// Every kind of tool a shop table has: spot, drills, reamer, counterbore, countersink and tap;
// with words, the drawing's callouts of some of them (the counterbore's of two lines).
Scene ShopPlate(bool callouts = false)
{
    ToolTable table;
    table.rows = {Depth(Row(ToolKind::Spot, 10, 3, QStringLiteral("センタードリル φ10")), -2),
                  Through(Row(ToolKind::Drill, 5, 8, QStringLiteral("ドリル φ5"))),
                  Through(Row(ToolKind::Drill, 6.6, 9, QStringLiteral("ドリル φ6.6"))),
                  Through(Row(ToolKind::Drill, 7.8, 11, QStringLiteral("ドリル φ7.8"))),
                  Through(Row(ToolKind::Reamer, 8, 12, QStringLiteral("リーマ φ8"), 7.8)),
                  Depth(Row(ToolKind::Counterbore, 11, 14, QStringLiteral("ザグリ φ11"), 6.6), -6.5),
                  Depth(Row(ToolKind::Countersink, 13, 16, QStringLiteral("皿モミ φ13"), 6.6), -3.5),
                  Depth(Row(ToolKind::Tap, 6, 20, QStringLiteral("タップ M6"), 5), -12)};
    table.rows.back().pitch = 1.0;
    table.rows.back().F.reset(); // S x pitch
    return Make(table, {Circle(10, 10, 5), ThreadArc(10, 10, 6), Circle(30, 10, 5), ThreadArc(30, 10, 6),
                        Circle(50, 10, 6.6), Circle(10, 40, 6.6), Circle(10, 40, 11), Circle(30, 40, 6.6),
                        Circle(30, 40, 13), Circle(50, 40, 8), Circle(80, 25, 30)},
                callouts ? std::vector<FeatureWords>{Words(10, 10, QStringLiteral("2-M6")), Words(30, 10, QStringLiteral("2-M6")),
                                                     Words(50, 10, QStringLiteral("φ6.6キリ")),
                                                     Words(10, 40, QStringLiteral("φ6.6キリ\nφ11深ザグリ6.5"))}
                         : std::vector<FeatureWords>{});
}

QImage Render(const HoleMap& map, const MapView& view, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    PaintHoleMap(painter, map, view, QSizeF(size));
    return image;
}

QColor At(const QImage& image, const MapView& view, const MapHole& h)
{
    const QPointF p = view.ToDevice(h.x, h.y, QSizeF(image.size()));
    return image.pixelColor(int(p.x()), int(p.y()));
}

// The lines of a PDF's text as poppler lays it out, each with its runs of spaces made one and
// in compatibility form (a CJK font's glyph may come back as its Kangxi radical: ⽫ for 皿).
QStringList PdfLines(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
                                                QStringLiteral("-")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    QStringList lines;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n')))
        lines << line.normalized(QString::NormalizationForm_KC).simplified();
    return lines;
}

bool HavePdfText()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

} // namespace

class TestFeatureMap : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oneToolPerPlannedToolEachFeatureOnce()
    {
        const Scene scene = ThreeTools();
        const HoleMap& map = scene.map;
        QVERIFY(map.features);
        // In the plan's order: drills small to large, then the counterbore.
        QCOMPARE(map.tools.size(), size_t(3));
        const int numbers[] = {8, 9, 14};
        const char* names[] = {"ドリル φ5", "ドリル φ6.6", "ザグリ φ11"};
        const size_t positions[] = {2, 3, 2};
        const size_t drawn[] = {2, 1, 2};
        const double radii[] = {2.5, 3.3, 5.5};
        for (size_t t = 0; t < 3; ++t) {
            QCOMPARE(map.tools[t].number, numbers[t]);
            QCOMPARE(QString::fromStdString(map.tools[t].name), QString::fromUtf8(names[t]));
            QCOMPARE(map.tools[t].positions, positions[t]);
            QCOMPARE(map.tools[t].count(), drawn[t]);
            for (size_t k = map.tools[t].first; k < map.tools[t].end; ++k)
                QCOMPARE(map.holes[k].r, radii[t]);
        }
        // Each feature once, numbered in the order of the tool that finishes it; the φ6.6 drill
        // also visits the counterbores, so its travel runs over all three of its positions.
        QCOMPARE(map.holes.size(), scene.recognition.features.size());
        QCOMPARE(map.holes[2].x, 80.0);
        QCOMPARE(map.holes[2].y, 0.0);
        QCOMPARE(map.tools[1].travel, 160.0);
        QCOMPARE(map.totalTravel, 40.0 + 160.0 + 80.0);
        // The unassigned holes at their largest circle, each with why.
        QCOMPARE(map.unassigned.size(), size_t(2));
        QCOMPARE(map.unassignedWhy.size(), size_t(2));
        QCOMPARE(QString::fromStdString(map.unassignedWhy[0]), QStringLiteral("工具表に合う工具がない"));
        QCOMPARE(map.unassigned[0].r, 15.0);
        QCOMPARE(map.unassigned[1].r, 6.0);
    }

    void featuresInTheirToolsColourUnassignedInRed_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("onlyTool");
        QTest::newRow("large") << QSize(900, 700) << -1;
        QTest::newRow("small") << QSize(360, 260) << -1;
        QTest::newRow("counterbore alone") << QSize(900, 700) << 2;
    }
    void featuresInTheirToolsColourUnassignedInRed()
    {
        QFETCH(QSize, size);
        QFETCH(int, onlyTool);
        const HoleMap map = ThreeTools().map;
        MapView view = FitView(map, QSizeF(size));
        view.onlyTool = onlyTool;
        const QImage image = Render(map, view, size);
        const QString white = QColor(Qt::white).name();
        for (size_t t = 0; t < map.tools.size(); ++t)
            for (size_t k = map.tools[t].first; k < map.tools[t].end; ++k) {
                const bool shown = onlyTool < 0 || size_t(onlyTool) == t;
                QCOMPARE(At(image, view, map.holes[k]).name(), shown ? ToolColour(t).name() : white);
            }
        for (const MapHole& h : map.unassigned)
            QCOMPARE(At(image, view, h).name(), onlyTool < 0 ? UnassignedColour().name() : white);
        // Red is none of the tools' colours, and a shop's forty tools have forty colours.
        QSet<QString> colours;
        for (size_t t = 0; t < 40; ++t) {
            const QColor colour = ToolColour(t);
            QVERIFY(colour != UnassignedColour());
            QVERIFY2(colour.hsvHue() < 0 || (colour.hsvHue() > 20 && colour.hsvHue() < 340) || t < 8, qPrintable(colour.name()));
            colours.insert(colour.name());
        }
        QCOMPARE(colours.size(), 40);
        // The legend keeps clear of every hole and lists each tool for a click.
        QImage scratch(size, QImage::Format_RGB32);
        QPainter painter(&scratch);
        const LegendLayout legend = PaintHoleMap(painter, map, view, QSizeF(size));
        QCOMPARE(legend.rows.size(), map.tools.size());
        std::vector<MapHole> every(map.holes.begin(), map.holes.end());
        every.insert(every.end(), map.unassigned.begin(), map.unassigned.end());
        for (const MapHole& h : every)
            QVERIFY(!legend.box.contains(view.ToDevice(h.x, h.y, QSizeF(size))));
    }

    void legendListsTNameAndCount()
    {
        if (!HavePdfText())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QTemporaryDir dir;
        const HoleMap map = ThreeTools().map;
        const QString pdf = dir.filePath(QStringLiteral("map.pdf"));
        WriteHolePicture(map, pdf, QSize(900, 700));
        const QStringList lines = PdfLines(pdf);
        // Each row: T number and name, then the positions the tool machines; then the
        // unassigned holes' row and the total.
        const QStringList rows{QStringLiteral("T08 ドリル φ5 2 か所"), QStringLiteral("T09 ドリル φ6.6 3 か所"),
                               QStringLiteral("T14 ザグリ φ11 2 か所"), QStringLiteral("未割当 2 か所"),
                               QStringLiteral("合計 5穴 移動 280.0")};
        const qsizetype first = lines.indexOf(rows.front());
        QVERIFY2(first >= 0, qPrintable(lines.join(QLatin1Char('\n'))));
        QCOMPARE(lines.mid(first, rows.size()), rows);

        // Five features are numbered, the unassigned are not; no drilling paths are drawn (a
        // drill also visits holes drawn in other tools' colours).
        const QString svg = dir.filePath(QStringLiteral("map.svg"));
        WriteHolePicture(map, svg, QSize(900, 700));
        QFile file(svg);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QStringList texts;
        static const QRegularExpression element(QStringLiteral("<text\\b[^>]*>([^<]*)</text>"));
        for (auto it = element.globalMatch(text); it.hasNext();)
            texts << it.next().captured(1).trimmed();
        for (int n = 1; n <= 5; ++n)
            QVERIFY(texts.contains(QString::number(n)));
        QVERIFY(!texts.contains(QStringLiteral("6")));
        QVERIFY(!text.contains(QStringLiteral("<polyline")));
    }

    void shopPlateSizesAndOrder()
    {
        const Scene scene = ShopPlate();
        const HoleMap& map = scene.map;
        QCOMPARE(map.tools.size(), size_t(8));
        // The spot drill machines every feature and finishes none.
        QCOMPARE(map.tools[0].number, 3);
        QCOMPARE(map.tools[0].positions, size_t(6));
        QCOMPARE(map.tools[0].count(), size_t(0));
        // Drawn at the finishing tool's size, in the plan's order: φ6.6 drill, reamer,
        // counterbore, countersink, then the taps at their nominal size.
        struct Expected {
            double x, y, r;
        };
        const Expected holes[] = {{50, 10, 3.3}, {50, 40, 4}, {10, 40, 5.5}, {30, 40, 6.5}, {10, 10, 3}, {30, 10, 3}};
        QCOMPARE(map.holes.size(), std::size(holes));
        for (size_t k = 0; k < map.holes.size(); ++k) {
            QCOMPARE(map.holes[k].x, holes[k].x);
            QCOMPARE(map.holes[k].y, holes[k].y);
            QCOMPARE(map.holes[k].r, holes[k].r);
        }
        QCOMPARE(map.unassigned.size(), size_t(1));
    }

    void aPickedToolShowsEveryPlaceItMachines()
    {
        const HoleMap map = ShopPlate().map;
        const QSize size(900, 700);
        MapView view = FitView(map, QSizeF(size));
        view.onlyTool = 0; // the spot drill, which finishes no feature
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        PaintHoleMap(painter, map, view, QSizeF(size));
        QCOMPARE(map.tools[0].visits.size(), size_t(6));
        for (const MapHole& h : map.tools[0].visits)
            QCOMPARE(At(image, view, h).name(), ToolColour(0).name());
    }

    void notesTellEachOperationsDepth()
    {
        const Scene scene = ShopPlate();
        const HoleMap& map = scene.map;
        QCOMPARE(map.notes.size(), map.holes.size());
        // The M6 at (10, 10) on the 12 mm plate: spot, its φ5 drill and the tap, through.
        for (size_t k = 0; k < map.holes.size(); ++k) {
            if (map.holes[k].x != 10 || map.holes[k].y != 10)
                continue;
            const std::vector<std::pair<int, double>> steps = {{3, -3.5}, {8, -14.5}, {20, -15.5}};
            QCOMPARE(map.notes[k].steps.size(), steps.size());
            for (size_t i = 0; i < steps.size(); ++i) {
                QCOMPARE(map.notes[k].steps[i].first, steps[i].first);
                QCOMPARE(std::round(map.notes[k].steps[i].second * 1000) / 1000, steps[i].second);
            }
            QVERIFY(map.notes[k].callout.empty());
            return;
        }
        QFAIL("no hole at (10, 10)");
    }

    // Each tool with its depths, S, F, H and count, and the callouts its places were read from.
    void setupSheetRows()
    {
        const Scene scene = ShopPlate(true);
        const std::vector<SetupSheetRow> rows = SetupSheetRows(scene.table, scene.recognition, scene.plan, 12.0);
        struct Expected {
            int T;
            const char* kind;
            const char* size;
            const char* depth;
            double F;
            size_t count;
            QStringList callouts;
        };
        const QString none = QStringLiteral("図面の指示なし");
        const Expected expected[] = {
            // Each tool at the depths of its features on the 12 mm plate: the spot to a 0.5 mm
            // chamfer round the M6 (3.5), the φ6.6 holes (3.8) and the φ7.8 reamed hole (4.4).
            {3, "スポット", "φ10", "Z-3.500, -3.800, -4.400", 100, 6,
             {QStringLiteral("「2-M6」"), QStringLiteral("「φ6.6キリ」"), QStringLiteral("「φ6.6キリ φ11深ザグリ6.5」"), none}},
            {8, "ドリル", "φ5", "Z-14.500", 100, 2, {QStringLiteral("「2-M6」")}},
            {9, "ドリル", "φ6.6", "Z-14.980", 100, 3, {QStringLiteral("「φ6.6キリ」"), QStringLiteral("「φ6.6キリ φ11深ザグリ6.5」"), none}},
            {11, "ドリル", "φ7.8", "Z-15.340", 100, 1, {none}},
            {12, "リーマ", "φ8", "Z-13.000", 100, 1, {none}},
            {14, "ザグリ", "φ11", "Z-6.500", 100, 1, {QStringLiteral("「φ6.6キリ φ11深ザグリ6.5」")}},
            {16, "皿モミ", "φ13", "Z-3.500", 100, 1, {none}},
            {20, "タップ", "M6×1", "Z-15.500", 1000, 2, {QStringLiteral("「2-M6」")}}, // F: S x pitch
        };
        QCOMPARE(rows.size(), std::size(expected));
        for (size_t i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].T, expected[i].T);
            QCOMPARE(rows[i].H, expected[i].T);
            QCOMPARE(rows[i].S, 1000.0);
            QCOMPARE(rows[i].F, expected[i].F);
            QCOMPARE(SetupSheetKind(rows[i].kind), QString::fromUtf8(expected[i].kind));
            QCOMPARE(SetupSheetSize(rows[i]), QString::fromUtf8(expected[i].size));
            QCOMPARE(SetupSheetDepth(rows[i]), QString::fromUtf8(expected[i].depth));
            QCOMPARE(rows[i].count, expected[i].count);
            // Each once, in the order of the tool's places (which its drilling order decides).
            QStringList callouts = SetupSheetCallouts(rows[i]);
            QStringList want = expected[i].callouts;
            callouts.sort();
            want.sort();
            QCOMPARE(callouts, want);
        }
        SetupSheetRow fine;
        fine.kind = ToolKind::Tap;
        fine.dia = 10;
        fine.pitch = 1.25;
        QCOMPARE(SetupSheetSize(fine), QStringLiteral("M10×1.25"));
    }

    void setupSheetPdf()
    {
        if (!HavePdfText())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const Scene scene = ShopPlate(true);
        SetupSheet sheet = FeatureSetupSheet(scene.map, scene.table, scene.recognition, scene.plan, NcCycleTime{});
        sheet.drawing = QStringLiteral("プレート-01.dxf");
        sheet.date = QStringLiteral("2026-12-17");
        QCOMPARE(sheet.thickness, 12.0);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("段取り.pdf"));
        WriteSetupSheet(path, sheet);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("%PDF-"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("段取り.pdf")});

        const QStringList lines = PdfLines(path);
        const QString text = lines.join(QLatin1Char('\n'));
        QVERIFY2(lines.contains(QStringLiteral("段取り表")), qPrintable(text));
        QVERIFY(lines.contains(QStringLiteral("図面 プレート-01.dxf 日付 2026-12-17 板厚 12 mm")));
        QVERIFY(text.contains(QStringLiteral("未割当 1 か所")));
        // Each hole not machined with its place and why.
        QVERIFY2(text.contains(QStringLiteral("X80.000 Y25.000")) && text.contains(QStringLiteral("工具表に合う工具がない")),
                 qPrintable(text));
        // One line of the list per tool, whole: T, name, kind, size, depths, S, F, H and count;
        // the callouts of what it machines on the line under it.
        for (const SetupSheetRow& row : sheet.rows) {
            const QString line = QStringLiteral("T%1 %2 %3 %4 %5 %6 %7 %8 %9")
                                     .arg(row.T, 2, 10, QLatin1Char('0'))
                                     .arg(row.name, SetupSheetKind(row.kind), SetupSheetSize(row), SetupSheetDepth(row))
                                     .arg(row.S)
                                     .arg(row.F)
                                     .arg(row.H)
                                     .arg(row.count);
            const qsizetype at = lines.indexOf(line);
            QVERIFY2(at >= 0, qPrintable(line + QLatin1Char('\n') + text));
            QCOMPARE(lines.value(at + 1), SetupSheetCallouts(row).join(QLatin1Char(' ')));
        }
    }

    // A tool of more callouts than its line holds shows those that fit, each whole, and how
    // many more; so do more depths than the cell holds.
    void setupSheetCalloutsBeyondTheRoom()
    {
        if (!HavePdfText())
            QSKIP("pdftotext (poppler-utils) is not installed");
        SetupSheet sheet;
        sheet.drawing = QStringLiteral("many.dxf");
        sheet.map = ThreeTools().map;
        SetupSheetRow row;
        row.T = 5;
        row.H = 5;
        row.name = QStringLiteral("ドリル φ5");
        row.dia = 5;
        row.S = 1800;
        row.F = 180;
        row.count = 60;
        for (int k = 1; k <= 60; ++k)
            row.callouts.push_back(QStringLiteral("φ5 深さ%1").arg(k));
        for (int k = 1; k <= 12; ++k)
            row.bottoms.push_back(-k - 0.5);
        sheet.rows = {row};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("many.pdf"));
        WriteSetupSheet(path, sheet);
        const QStringList lines = PdfLines(path);
        const QString text = lines.join(QLatin1Char('\n'));
        static const QRegularExpression more(QStringLiteral("ほか (\\d+) 件"));
        // The items a line shows and the number it says are left.
        const auto count = [&](const QString& prefix, const QString& item) -> std::pair<qsizetype, qsizetype> {
            for (const QString& line : lines)
                if (line.startsWith(prefix)) {
                    const QRegularExpressionMatch m = more.match(line);
                    return {line.count(item), m.hasMatch() ? m.captured(1).toInt() : 0};
                }
            return {-1, -1};
        };
        const auto [shown, left] = count(QStringLiteral("「φ5 深さ1」"), QStringLiteral("「"));
        QVERIFY2(shown >= 3 && left > 0 && shown + left == 60, qPrintable(text));
        for (qsizetype k = 1; k <= shown; ++k)
            QVERIFY2(text.contains(QStringLiteral("「φ5 深さ%1」").arg(k)), qPrintable(text));
        const auto [depths, more_depths] = count(QStringLiteral("T05 "), QStringLiteral(".500"));
        QVERIFY2(depths >= 2 && more_depths > 0 && depths + more_depths == 12, qPrintable(text));
    }

    void setupSheetFailureLeavesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("a folder in the way") << QStringLiteral("sheet.pdf");
        QTest::newRow("a missing folder") << QStringLiteral("missing/sheet.pdf");
    }
    void setupSheetFailureLeavesNothing()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sheet.pdf")));
        const QString path = dir.filePath(name);
        SetupSheet sheet;
        sheet.drawing = QStringLiteral("plate.dxf");
        sheet.map = ThreeTools().map;
        try {
            WriteSetupSheet(path, sheet);
            QFAIL("no error");
        } catch (const BorvaneError& e) {
            QCOMPARE(e.kind(), ErrorKind::CannotWrite);
            QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("sheet.pdf")});
        QVERIFY(QDir(dir.filePath(QStringLiteral("sheet.pdf"))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
};

QTEST_MAIN(TestFeatureMap)
#include "tst_featuremap.moc"
