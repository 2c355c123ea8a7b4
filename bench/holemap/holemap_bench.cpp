// Times the hole map on a large drawing: building the map from the circle table, the window
// opening at fit (index and first paint), paints zoomed in and panned, and hover look-ups.
// Usage: QT_QPA_PLATFORM=offscreen borvane-holemap-bench [HOLES]   (default 1000000)
#include "app/HoleMapWindow.h"
#include "extract/HoleMapInput.h"
#include "TableLines.h"
#include "extract/TableOrder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>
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
    auto map = std::make_shared<const HoleMap>(HoleMapFromTable(TableFromLines(table)));
    const double build = double(timer.nsecsElapsed()) / 1e9;

    HoleMapWindow window;
    window.resize(1200, 900);
    timer.restart();
    const std::clock_t openCpu = std::clock();
    window.SetMap(map);
    window.show();
    QImage screen(window.canvas->size(), QImage::Format_RGB32); // what the screen would get
    window.canvas->render(&screen);                             // the first paint, at fit
    const double open = double(timer.nsecsElapsed()) / 1e9;
    const double openCpuSeconds = double(std::clock() - openCpu) / CLOCKS_PER_SEC;

    HoleMapCanvas* canvas = window.canvas;
    // Processor time as well as wall time: on a shared machine the wall clock waits for others.
    const auto paint = [&] {
        QElapsedTimer t;
        t.start();
        const std::clock_t c = std::clock();
        canvas->render(&screen);
        return std::pair<double, double>(double(t.nsecsElapsed()) / 1e9, double(std::clock() - c) / CLOCKS_PER_SEC);
    };
    const auto fitPaint = paint();
    MapView view = canvas->View();
    view.scale *= 40; // about 30 holes across the window: circles, numbers and paths
    canvas->SetView(view);
    const auto zoomPaint = paint();
    view.centreX += 100;
    canvas->SetView(view);
    const auto panPaint = paint();
    view.scale /= 8;
    canvas->SetView(view);
    const auto midPaint = paint();

    timer.restart();
    long long found = 0;
    for (int i = 0; i < 10000; ++i)
        found += canvas->HoleAt(QPointF(i % 1200, (i * 7) % 900)) >= 0;
    const double hover = double(timer.nsecsElapsed()) / 1e9 / 10000;

    std::printf("holes %zu\n", n);
    std::printf("map from table     %8.3f s\n", build);
    std::printf("                   wall s    cpu s\n");
    std::printf("open at fit        %8.3f %8.3f  (index and first paint)\n", open, openCpuSeconds);
    std::printf("paint at fit       %8.3f %8.3f\n", fitPaint.first, fitPaint.second);
    std::printf("paint zoomed x40   %8.3f %8.3f\n", zoomPaint.first, zoomPaint.second);
    std::printf("paint panned       %8.3f %8.3f\n", panPaint.first, panPaint.second);
    std::printf("paint zoomed x5    %8.3f %8.3f\n", midPaint.first, midPaint.second);
    std::printf("hover look-up      %8.6f s each (%lld hits of 10000)\n", hover, found);
    return 0;
}
