// Times opening an NC program on the hole map against reading the drawing it was made from:
// the drawing's scan as the window reads it (circle lines, the holes in numbers and the outline),
// then the program run on the control simulator into its plot (ReadNcPlot) and the map's first
// paint with the NC layer on, then paints zoomed in and panned.
// Usage: QT_QPA_PLATFORM=offscreen borvane-ncplot-bench DRAWING NC-FOLDER [ROUNDS]
#include "app/HoleMapWindow.h"
#include "extract/DxfScanner.h"
#include "writers/NcPlot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

namespace {

struct Time {
    double wall = 0, cpu = 0;
};

Time Measure(const std::function<void()>& step)
{
    QElapsedTimer timer;
    timer.start();
    const std::clock_t cpu = std::clock();
    step();
    return {double(timer.nsecsElapsed()) / 1e9, double(std::clock() - cpu) / CLOCKS_PER_SEC};
}

Time Median(std::vector<Time> times)
{
    std::sort(times.begin(), times.end(), [](const Time& a, const Time& b) { return a.wall < b.wall; });
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DRAWING NC-FOLDER [ROUNDS]\n", argv[0]);
        return 2;
    }
    const QString drawing = QString::fromLocal8Bit(argv[1]), folder = QString::fromLocal8Bit(argv[2]);
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

    std::vector<Time> reads, opens, simulations;
    size_t circles = 0, events = 0, moves = 0;
    for (int round = 0; round < rounds; ++round) {
        reads.push_back(Measure([&] {
            CircleLines memo;
            std::vector<HoleRecord> holes;
            PartGeometry part;
            ScanTargets targets;
            targets.holes = &holes;
            targets.part = &part;
            ScanDxfCircles(drawing, memo, false, targets);
            circles = holes.size();
        }));
    }
    HoleMapWindow window;
    window.resize(1200, 900);
    window.show();
    QImage screen;
    for (int round = 0; round < rounds; ++round) {
        window.SetNcPlot(nullptr, false);
        std::shared_ptr<const NcPlot> plot;
        Time simulation;
        opens.push_back(Measure([&] {
            simulation = Measure([&] { plot = std::make_shared<const NcPlot>(ReadNcPlot(folder)); });
            window.SetNcPlot(plot, true);
            screen = QImage(window.canvas->size(), QImage::Format_RGB32); // what the screen would get
            window.canvas->render(&screen);                             // the first paint, at fit
        }));
        simulations.push_back(simulation);
        events = plot->events.size();
        moves = plot->moves.size();
    }
    const Time read = Median(reads), open = Median(opens), simulation = Median(simulations);
    std::printf("drawing: %zu circles, read in %.3f s (%.3f s processor)\n", circles, read.wall, read.cpu);
    std::printf("NC set: %zu holes, %zu moves in the plan, %.1f MB held\n", events, moves,
                double(events * sizeof(NcPlotEvent) + moves * sizeof(NcPlotMove)) / 1e6);
    std::printf("opened and painted in %.3f s (%.3f s processor); of it the simulation %.3f s: %.2f x the drawing's reading\n",
                open.wall, open.cpu, simulation.wall, open.wall / read.wall);

    // Paints after the first: at fit, zoomed in on a corner, panned.
    HoleMapCanvas* canvas = window.canvas;
    const auto paint = [&] { return Measure([&] { canvas->render(&screen); }); };
    const Time fit = paint();
    MapView view = canvas->View();
    view.scale *= 40;
    view.centreX = canvas->Nc()->x0 + 100 / view.scale * 10;
    view.centreY = canvas->Nc()->y0 + 100 / view.scale * 10;
    canvas->SetView(view);
    const Time zoomed = paint();
    view.centreX += 300 / view.scale;
    canvas->SetView(view);
    const Time panned = paint();
    std::printf("paint at fit %.3f s, zoomed in x40 %.3f s, panned %.3f s\n", fit.wall, zoomed.wall, panned.wall);
    return 0;
}
