// The hole map: colours at the holes, the legend, the files, and the window's hover and click.

#include "app/Borvane_Form.h"
#include "app/CircleLinesView.h"
#include "app/HoleMapWindow.h"
#include "ScriptedInteraction.h"
#include "extract/CircleTable.h"
#include "extract/DxfScanner.h"
#include "extract/HoleMapInput.h"
#include "platform/TextFile.h"
#include "writers/HolePicture.h"
#include "TableLines.h"

#include <QFile>
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include <cmath>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

CircleLines Lines(std::initializer_list<const char*> lines)
{
    CircleLines out;
    for (const char* line : lines)
        out.append(line);
    return out;
}

// Three tools, holes apart from each other and from the legend.
HoleMap ThreeTools()
{
    return HoleMapFromTable(TableFromLines(Lines({"R2.000 X0.000 Y0.000", "R2.000 X40.000 Y0.000", "R2.000 X80.000 Y0.000",
                                   "R5.000 X0.000 Y60.000", "R5.000 X80.000 Y60.000", "R10.000 X40.000 Y120.000"})));
}

QImage Render(const HoleMap& map, MapView view, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    PaintHoleMap(painter, map, view, QSizeF(size));
    return image;
}

size_t ToolOf(const HoleMap& map, size_t k)
{
    for (size_t t = 0; t < map.tools.size(); ++t)
        if (k >= map.tools[t].first && k < map.tools[t].end)
            return t;
    return map.tools.size();
}

} // namespace

class TestHoleMap : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void toolsAndTravelFromTheTable()
    {
        const HoleMap map = ThreeTools();
        QCOMPARE(map.holes.size(), size_t(6));
        QCOMPARE(map.tools.size(), size_t(3));
        QCOMPARE(map.tools[0].count(), size_t(3));
        QCOMPARE(map.tools[1].count(), size_t(2));
        QCOMPARE(map.tools[2].count(), size_t(1));
        QCOMPARE(map.tools[1].diameter, 10.0);
        QCOMPARE(map.tools[0].travel, 80.0);
        QCOMPARE(map.totalTravel, 160.0);
        QCOMPARE(ReportLine(map, 1), QStringLiteral("0002:   X40.000    Y0.000  D=4.000"));
        const HoleMap one = HoleMapFromTable(TableFromLines(Lines({"R2.500 X10.000 Y20.000"})));
        QCOMPARE(ReportLine(one, 0), QStringLiteral("0001:   X10.000   Y20.000  D=5.000"));
        QCOMPARE(HoleTip(one, 0), ReportLine(one, 0));
        // The feature mode's hover: each operation's T and depth, and the drawing's words.
        HoleMap features = one;
        features.notes = {{{{3, -3.5}, {8, -18.04}, {20, -14.5}}, "M6 深さ12"}};
        QCOMPARE(HoleTip(features, 0), ReportLine(one, 0) + QStringLiteral("\nT03 Z-3.500 → T08 Z-18.040 → T20 Z-14.500"
                                                                           "\n図面の指示: 「M6 深さ12」"));
        features.notes[0].callout.clear();
        QVERIFY(HoleTip(features, 0).endsWith(QStringLiteral("\n図面の指示なし")));
        // A red hole under the pointer: its number, place and why.
        features.unassigned = {{50, 50, 5}, {80, 50, 2}};
        features.unassignedWhy = {"底に残る肉が 1.0 mm 未満「φ9キリ φ14ザグリ深さ8.6」", "工具表に合う工具がない"};
        QCOMPARE(UnassignedAt(features, 54, 50, 0.5), 0LL);
        QCOMPARE(UnassignedAt(features, 82.4, 50, 0.5), 1LL);
        QCOMPARE(UnassignedAt(features, 65, 50, 0.5), -1LL);
        QCOMPARE(UnassignedTip(features, 0), QStringLiteral("未割当 1:   X50.000   Y50.000\n底に残る肉が 1.0 mm 未満「φ9キリ φ14ザグリ深さ8.6」"));
    }

    void colourAtEveryHoleCentre_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("onlyTool");
        QTest::newRow("large") << QSize(900, 700) << -1;
        QTest::newRow("small") << QSize(320, 240) << -1;
        QTest::newRow("one tool") << QSize(900, 700) << 1;
    }
    void colourAtEveryHoleCentre()
    {
        QFETCH(QSize, size);
        QFETCH(int, onlyTool);
        const HoleMap map = ThreeTools();
        MapView view = FitView(map, QSizeF(size));
        view.onlyTool = onlyTool;
        const QImage image = Render(map, view, size);
        for (size_t k = 0; k < map.holes.size(); ++k) {
            const QPointF at = view.ToDevice(map.holes[k].x, map.holes[k].y, QSizeF(size));
            const QPoint p(int(at.x()), int(at.y())); // the pixel the centre lies in
            const size_t tool = ToolOf(map, k);
            const QColor expected = onlyTool < 0 || size_t(onlyTool) == tool ? ToolColour(tool) : QColor(Qt::white);
            QCOMPARE(image.pixelColor(p).name(), expected.name());
        }
        QCOMPARE(image.pixelColor(2, size.height() - 3).name(), QColor(Qt::white).name());
        // The legend: one row per tool, clear of the holes.
        QImage scratch(size, QImage::Format_RGB32);
        QPainter painter(&scratch);
        const LegendLayout legend = PaintHoleMap(painter, map, view, QSizeF(size));
        QCOMPARE(legend.rows.size(), map.tools.size());
        for (const MapHole& h : map.holes)
            QVERIFY(!legend.box.contains(view.ToDevice(h.x, h.y, QSizeF(size))));
    }

    void holesSmallerThanAPixelStillShow()
    {
        // 200 x 200 holes of 0.1 mm on a 2 m plate, drawn 600 pixels wide: dots, every one.
        CircleLines table;
        for (int i = 0; i < 200; ++i)
            for (int j = 0; j < 200; ++j)
                table.append("R.050 X" + std::to_string(i * 10) + ".000 Y" + std::to_string(j * 10) + ".000");
        const HoleMap map = HoleMapFromTable(TableFromLines(table));
        const QSize size(900, 620);
        const MapView view = FitView(map, QSizeF(size));
        QVERIFY(map.holes[0].r * view.scale < 0.8);
        const QImage image = Render(map, view, size);
        for (size_t k = 0; k < map.holes.size(); k += 397) {
            const QPointF p = view.ToDevice(map.holes[k].x, map.holes[k].y, QSizeF(size));
            QCOMPARE(image.pixelColor(int(p.x()), int(p.y())).name(), ToolColour(0).name());
        }
    }

    void picturesFromTheBatchWriter()
    {
        QTemporaryDir dir;
        HoleMap map = ThreeTools();
        map.part.polylines.push_back({{-10, -10}, {90, -10}, {90, 130}, {-10, 130}, {-10, -10}});
        map.part.circles.push_back({40, 60, 15});
        const QString png = dir.filePath(QStringLiteral("map.PNG"));
        WriteHolePicture(map, png, QSize(640, 480));
        QImage image(png);
        QCOMPARE(image.size(), QSize(640, 480));
        const MapView view = FitView(map, QSizeF(640, 480));
        const QPoint centre = view.ToDevice(map.holes[5].x, map.holes[5].y, QSizeF(640, 480)).toPoint();
        QCOMPARE(image.pixelColor(centre).name(), ToolColour(2).name());

        const QString svg = dir.filePath(QStringLiteral("map.svg"));
        WriteHolePicture(map, svg, QSize(640, 480));
        QFile svgFile(svg);
        QVERIFY(svgFile.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(svgFile.readAll());
        QCOMPARE(text.count(QRegularExpression(QStringLiteral("<(ellipse|circle)\\b"))), qsizetype(map.holes.size()));

        const QString pdf = dir.filePath(QStringLiteral("map.pdf"));
        WriteHolePicture(map, pdf, QSize(640, 480));
        QFile pdfFile(pdf);
        QVERIFY(pdfFile.open(QIODevice::ReadOnly));
        QVERIFY(pdfFile.readAll().startsWith("%PDF-"));

        // An unknown kind of picture is refused before anything is written.
        const QString bmp = dir.filePath(QStringLiteral("map.bmp"));
        QVERIFY_THROWS_EXCEPTION(BorvaneError, WriteHolePicture(map, bmp, QSize(640, 480)));
        QVERIFY(!QFile::exists(bmp));
        QCOMPARE(ParsePictureSize(QStringLiteral("800x600")), QSize(800, 600));
        QVERIFY(ParsePictureSize(QStringLiteral("800")).isEmpty());
        QVERIFY(ParsePictureSize(QStringLiteral("0x600")).isEmpty());
    }

    void windowHoverClickLegendAndFit()
    {
        HoleMapWindow window;
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto map = std::make_shared<const HoleMap>(ThreeTools());
        window.SetMap(map);
        HoleMapCanvas* canvas = window.canvas;
        const QSizeF size(canvas->size());
        const auto at = [&](size_t k) { return canvas->View().ToDevice(map->holes[k].x, map->holes[k].y, size); };

        // Every hole is found at its centre and near its rim, nothing in between.
        for (size_t k = 0; k < map->holes.size(); ++k) {
            QCOMPARE(canvas->HoleAt(at(k)), static_cast<long long>(k));
            QCOMPARE(canvas->HoleAt(at(k) + QPointF(map->holes[k].r * canvas->View().scale, 0)), static_cast<long long>(k));
        }
        QCOMPARE(canvas->HoleAt((at(0) + at(1)) / 2), -1LL);

        QSignalSpy clicked(&window, &HoleMapWindow::HoleClicked);
        QTest::mouseClick(canvas, Qt::LeftButton, {}, at(4).toPoint());
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked[0][0].toLongLong(), 4LL);
        QCOMPARE(canvas->View().selected, 4LL);

        // Wheel zooms about the cursor: the hole under it stays under it.
        const QPointF before = at(2);
        QWheelEvent wheel(before, canvas->mapToGlobal(before), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas, &wheel);
        QVERIFY(qAbs(at(2).x() - before.x()) < 0.01 && qAbs(at(2).y() - before.y()) < 0.01);
        QVERIFY(canvas->View().scale > FitView(*map, size).scale * 1.5);

        // A legend row shows its tool alone; other tools can no longer be hovered.
        const int row = 1;
        canvas->update();
        QApplication::processEvents();
        canvas->Fit();
        canvas->repaint();
        QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(int(canvas->width() - 100), 8 + 5 + 18 * row + 9));
        QCOMPARE(canvas->View().onlyTool, row);
        QCOMPARE(canvas->HoleAt(at(0)), -1LL);
        QCOMPARE(canvas->HoleAt(at(3)), 3LL);

        // Double-click fits again.
        canvas->SetView([&] { MapView v = canvas->View(); v.scale *= 7; return v; }());
        QTest::mouseDClick(canvas, Qt::LeftButton, {}, QPoint(20, canvas->height() - 20));
        QCOMPARE(canvas->View().scale, FitView(*map, size).scale);
    }

    void mainWindowOrderMapAndMemo()
    {
        QTemporaryDir dir;
        const QString drawing = dir.filePath(QStringLiteral("plate.dxf"));
        {
            QFile file(drawing);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QByteArray dxf = "  0\nSECTION\n  2\nENTITIES\n";
            // Listed so that the table's text order zig-zags: X-0.041, X-208, X131, X78.
            for (const char* x : {"131.0", "-208.0", "78.0", "-0.041"})
                dxf += QByteArray("  0\nCIRCLE\n  8\n0\n 10\n") + x + "\n 20\n5.0\n 30\n0.0\n 40\n2.5\n";
            file.write(dxf + "  0\nENDSEC\n  0\nEOF\n");
        }
        TBorvane_Form form;
        QVERIFY(form.FormCreate(QCoreApplication::applicationDirPath()));
        ScriptedInteraction ui;
        form.SetInteraction(&ui);
        form.show();
        QCOMPARE(form.cmbOrder->count(), 3);
        QCOMPARE(form.cmbOrder->currentText(), QStringLiteral("図面順"));
        QCOMPARE(form.HoleMap1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
        form.cboxExcel->setChecked(false);
        form.WMDropFiles(drawing);

        form.cmbOrder->setCurrentIndex(1); // 行ごと
        form.bbtnStartClick();
        QTRY_VERIFY(!form.IsRunning());
        // After the run the window keeps the memo's lines and the map, nothing else of the run.
        QVERIFY(form.session.Result().Table.empty() && form.session.Result().Holes.empty());
        // The travel the order saved is told in the final message; the memo keeps the circle lines.
        QVERIFY(ui.messages.last().contains(QStringLiteral("加工順 行ごと")));
        QCOMPARE(form.Memo1->LineCount(), 4);

        form.HoleMap1->trigger();
        QVERIFY(form.holeMap && form.holeMap->isVisible());
        QCOMPARE(form.holeMap->canvas->Map().holes.size(), size_t(4));
        QCOMPARE(form.holeMap->canvas->Map().holes[0].x, -208.0);

        // Clicking hole 3 (X78 in row order) selects its line in the memo, where the scan put it.
        Q_EMIT form.holeMap->HoleClicked(2);
        QCOMPARE(form.Memo1->currentIndex().data().toString(), QStringLiteral("R002.500 X78.000 Y5.000"));

        // The map follows the next run.
        form.cmbOrder->setCurrentIndex(0);
        form.bbtnStartClick();
        QTRY_VERIFY(!form.IsRunning());
        QCOMPARE(form.holeMap->canvas->Map().holes[0].x, -0.041);
        QVERIFY(!ui.messages.last().contains(QStringLiteral("加工順")));
    }

    // A plate drawn as a block and placed turned a quarter: its holes and its outline (a line
    // and a bulged polyline) appear where the reference puts them.
    void drawingWithReferencesShowsPlacedHolesAndOutline()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("placed.dxf"));
        const char* script = R"(
import sys, ezdxf
doc = ezdxf.new("R2010")
b = doc.blocks.new("PLATE")
b.add_line((0, 0), (60, 0))
b.add_lwpolyline([(60, 0, 1), (60, 40, 0)], format="xyb")
b.add_circle((10, 10), 3)
b.add_circle((50, 10), 3)
b.add_circle((30, 30), 5)
doc.modelspace().add_blockref("PLATE", (100, 100), dxfattribs={"rotation": 90})
doc.saveas(sys.argv[1])
)";
        QCOMPARE(QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path}), 0);
        CircleLines memo;
        PartGeometry part;
        ScanDxfCircles(path, memo, false, &part);
        QCOMPARE(memo.size(), size_t(3));
        QCOMPARE(part.polylines.size(), size_t(2));
        const HoleMap map = HoleMapFromTable(TableFromLines(BuildCircleTable(memo)), part);
        const QSize size(900, 700);
        const MapView view = FitView(map, QSizeF(size));
        const QImage image = Render(map, view, size);
        const auto at = [&](double x, double y) {
            const QPointF p = view.ToDevice(x, y, QSizeF(size));
            return QPoint(int(p.x()), int(p.y()));
        };
        // The holes, turned: (10,10) -> (90,110), (50,10) -> (90,150), (30,30) -> (70,130).
        QCOMPARE(image.pixelColor(at(90, 110)).name(), ToolColour(0).name());
        QCOMPARE(image.pixelColor(at(90, 150)).name(), ToolColour(0).name());
        QCOMPARE(image.pixelColor(at(70, 130)).name(), ToolColour(1).name());
        // Grey near every point of the outline: the line (100,100)-(100,160) and the half
        // circle from (100,160) round (80,180) to (60,160).
        const auto grey = [&](double x, double y) {
            const QPoint c = at(x, y);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const QColor colour = image.pixelColor(c + QPoint(dx, dy));
                    if (colour.red() == colour.green() && colour.green() == colour.blue() && colour.red() < 235)
                        return true;
                }
            return false;
        };
        for (double t = 0.05; t < 1.0; t += 0.1)
            QVERIFY2(grey(100, 100 + 60 * t), qPrintable(QString::number(t)));
        for (double a = 0.1; a < 3.1; a += 0.3)
            QVERIFY2(grey(80 + 20 * std::cos(a), 160 + 20 * std::sin(a)), qPrintable(QString::number(a)));
        QVERIFY(!grey(120, 130)); // right of the plate: nothing drawn
        QVERIFY(!grey(130, 100)); // where the line would be without the turn
    }
};

QTEST_MAIN(TestHoleMap)
#include "tst_holemap.moc"
