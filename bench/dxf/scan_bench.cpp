// Times the scan and the circle table on one drawing: borvane-dxf-bench DRAWING
#include "extract/BorvaneSession.h"
#include "extract/DxfScanner.h"

#include <QFileInfo>
#include <QString>

#include <chrono>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: borvane-dxf-bench DRAWING\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const double megabytes = static_cast<double>(QFileInfo(path).size()) / 1e6;
    using Clock = std::chrono::steady_clock;
    CircleLines memo;
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto t0 = Clock::now();
    try {
        ScanDxfCircles(path, memo);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    const auto t1 = Clock::now();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const CircleLines table = BuildCircleTable(memo);
    const auto t2 = Clock::now();
    const double scan = std::chrono::duration<double>(t1 - t0).count();
    const double sort = std::chrono::duration<double>(t2 - t1).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("file            %.1f MB\n", megabytes);
    std::printf("circles         %zu listed, %zu distinct\n", memo.size(), table.size());
    std::printf("scan            %.3f s (%.0f MB/s)\n", scan, megabytes / scan);
    // On a shared machine the processor time tells more than the wall time.
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    std::printf("scan CPU        %.3f s user, %.3f s system\n", seconds(after.ru_utime) - seconds(before.ru_utime),
                seconds(after.ru_stime) - seconds(before.ru_stime));
    std::printf("circle table    %.3f s\n", sort);
    std::printf("peak RSS        %.1f MB (%.2f x file)\n", usage.ru_maxrss / 1024.0, usage.ru_maxrss / 1024.0 / megabytes);
    return 0;
}
