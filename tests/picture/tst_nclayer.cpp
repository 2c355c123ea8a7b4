// The hole map's NC layer as painted: rapids dashed, feeds solid, each hole event a ring in its
// tool's colour, the work origin marked; what is out of sight is left out, and a view of very
// many moves is set in pixels with the same look.

#include "writers/HolePicture.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

const QSizeF kDevice(1000, 400); // the legend takes the right 250 pixels

// A view of the world's (0..100, 0..75) at 4 pixels a millimetre.
MapView View()
{
    MapView view;
    view.centreX = 50;
    view.centreY = 37.5;
    view.scale = 4;
    return view;
}

QImage Paint(const NcPlot& plot, const MapView& view)
{
    QImage image(kDevice.toSize(), QImage::Format_RGB32);
    QPainter painter(&image);
    PaintHoleMap(painter, HoleMap{}, view, kDevice, &plot);
    return image;
}

// Of the pixels from device x0 to x1 on row y, how many are not the background.
int Inked(const QImage& image, int y, int x0, int x1)
{
    int inked = 0;
    for (int x = x0; x <= x1; ++x)
        inked += image.pixel(x, y) != qRgb(255, 255, 255);
    return inked;
}

// A feed along y = 60 mm and a rapid along y = 20 mm, 60 mm long each, and a hole at (80, 40).
NcPlot TwoMoves()
{
    NcPlot plot;
    plot.source = "MainPro.nc";
    plot.tools = {1};
    plot.toolHoles = {1};
    plot.moves = {NcPlotMove{10, 60, 70, 60, 0, false}, NcPlotMove{10, 20, 70, 20, 0, true}};
    plot.events = {NcPlotEvent{80, 40, 0, 7, 0}};
    plot.x1 = 80;
    plot.y1 = 60;
    return plot;
}

class TestNcLayer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dashedRapidsSolidFeedsRingedHoles()
    {
        const MapView view = View();
        const QImage image = Paint(TwoMoves(), view);
        const auto row = [&](double y) { return static_cast<int>(view.ToDevice(0, y, kDevice).y()); };
        const int x0 = static_cast<int>(view.ToDevice(15, 0, kDevice).x()), x1 = static_cast<int>(view.ToDevice(65, 0, kDevice).x());
        // The feed is drawn along its whole length; the rapid leaves gaps.
        QCOMPARE(Inked(image, row(60), x0, x1), x1 - x0 + 1);
        const int rapid = Inked(image, row(20), x0, x1);
        QVERIFY2(rapid > (x1 - x0) / 4 && rapid < (x1 - x0) * 9 / 10, qPrintable(QString::number(rapid)));
        // The event: a ring in the tool's colour, its centre left clear.
        const QPointF hole = view.ToDevice(80, 40, kDevice);
        const QRgb ring = image.pixel(static_cast<int>(hole.x() + 4.5), static_cast<int>(hole.y()));
        QVERIFY(qAbs(qRed(ring) - ToolColour(0).red()) < 40 && qAbs(qBlue(ring) - ToolColour(0).blue()) < 60);
        QCOMPARE(image.pixel(hole.toPoint()), qRgb(255, 255, 255));
        // The work origin: a cross at 0, 0.
        const QPointF origin = view.ToDevice(0, 0, kDevice);
        QVERIFY(image.pixel(static_cast<int>(origin.x()) + 10, static_cast<int>(origin.y())) != qRgb(255, 255, 255));
    }

    void onlyWhatIsInSight()
    {
        NcPlot plot = TwoMoves();
        plot.moves.push_back(NcPlotMove{500, 500, 600, 500, 0, true});       // far off
        plot.moves.push_back(NcPlotMove{-500, 30, 500, 30, 0, false});      // across the view, both ends out
        plot.events.push_back(NcPlotEvent{-300, 40, 0, 9, 0});
        const NcLayerInSight sight = NcInSight(plot, View(), kDevice);
        QCOMPARE(sight.moves, (std::vector<uint32_t>{0, 1, 3}));
        QCOMPARE(sight.events, (std::vector<uint32_t>{0}));
        QVERIFY(!sight.pixels);
        MapView file = View();
        file.vector = true; // a file in vector form gets everything
        QCOMPARE(NcInSight(plot, file, kDevice).moves.size(), size_t(4));
    }

    void manyMovesAreSetInPixels()
    {
        // 40,000 holes on a grid of rows, a rapid between each: too many to draw one by one.
        NcPlot plot;
        plot.tools = {3};
        for (int k = 0; k < 40000; ++k) {
            const float x = static_cast<float>(k % 200) * 0.5f, y = static_cast<float>(k / 200) * 0.375f;
            plot.events.push_back(NcPlotEvent{x, y, 0, 1, 0});
            if (k > 0)
                plot.moves.push_back(NcPlotMove{plot.moves.empty() ? 0 : plot.moves.back().x1,
                                                plot.moves.empty() ? 0 : plot.moves.back().y1, x, y, 0, true});
        }
        plot.toolHoles = {40000};
        plot.x1 = 100;
        plot.y1 = 75;
        const MapView view = View();
        QVERIFY(NcInSight(plot, view, kDevice).pixels);
        const QImage image = Paint(plot, view);
        // Every hole's pixel in its tool's colour.
        for (const int k : {500, 1234, 39999}) { // not the first: the origin's cross lies over it
            const QPointF p = view.ToDevice(plot.events[static_cast<size_t>(k)].x, plot.events[static_cast<size_t>(k)].y, kDevice);
            QCOMPARE(image.pixel(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))), ToolColour(0).rgb());
        }
        // Zoomed in on a corner, few are in sight and they are drawn one by one.
        MapView close = view;
        close.scale = 200;
        close.centreX = close.centreY = 0;
        QVERIFY(!NcInSight(plot, close, kDevice).pixels);
    }
};

} // namespace

QTEST_MAIN(TestNcLayer)
#include "tst_nclayer.moc"
