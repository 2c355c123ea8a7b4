// Times the hole map on a large drawing: building the map from the circle table, the window
// opening at fit (index and first paint), paints zoomed in and panned, and hover look-ups.
// Usage: QT_QPA_PLATFORM=offscreen borvane-holemap-bench [HOLES]   (default 1000000)
#include "app/HoleMapWindow.h"
#include "extract/HoleMapInput.h"
#include "extract/TableOrder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    // Eight tools, holes on a 3 m x 2 m plate at 0.001 mm resolution, as the run's table holds them.
    std::mt19937 random(17);
    std::uniform_int_distribution<int> x(0, 3000000), y(0, 2000000);
    CircleLines table;
    const char* radii[] = {"R1.500", "R2.000", "R2.500", "R3.000", "R4.000", "R5.000", "R6.500", "R8.000"};
    char line[64];
    for (size_t k = 0; k < n; ++k) {
        const int xi = x(random), yi = y(random);
        std::snprintf(line, sizeof line, "%s X%d.%03d Y%d.%03d", radii[k * 8 / n], xi / 1000, xi % 1000, yi / 1000,
                      yi % 1000);
        table.append(line);
    }

    QElapsedTimer timer;
    timer.start();
    auto map = std::make_shared<const HoleMap>(HoleMapFromTable(table));
    const double build = double(timer.nsecsElapsed()) / 1e9;

    HoleMapWindow window;
    window.resize(1200, 900);
    timer.restart();
    window.SetMap(map);
    window.show();
    window.canvas->repaint(); // the first paint, at fit
    const double open = double(timer.nsecsElapsed()) / 1e9;

    HoleMapCanvas* canvas = window.canvas;
    const auto paint = [&] {
        QElapsedTimer t;
        t.start();
        canvas->repaint();
        return double(t.nsecsElapsed()) / 1e9;
    };
    const double fitPaint = paint();
    MapView view = canvas->View();
    view.scale *= 40; // about 30 holes across the window: circles, numbers and paths
    canvas->SetView(view);
    const double zoomPaint = paint();
    view.centreX += 100;
    canvas->SetView(view);
    const double panPaint = paint();
    view.scale /= 8;
    canvas->SetView(view);
    const double midPaint = paint();

    timer.restart();
    long long found = 0;
    for (int i = 0; i < 10000; ++i)
        found += canvas->HoleAt(QPointF(i % 1200, (i * 7) % 900)) >= 0;
    const double hover = double(timer.nsecsElapsed()) / 1e9 / 10000;

    std::printf("holes %zu\n", n);
    std::printf("map from table     %8.3f s\n", build);
    std::printf("open at fit        %8.3f s   (index and first paint)\n", open);
    std::printf("paint at fit       %8.3f s\n", fitPaint);
    std::printf("paint zoomed x40   %8.3f s\n", zoomPaint);
    std::printf("paint panned       %8.3f s\n", panPaint);
    std::printf("paint zoomed x5    %8.3f s\n", midPaint);
    std::printf("hover look-up      %8.6f s each (%lld hits of 10000)\n", hover, found);
    return 0;
}
