// The peer of the whole run: the same drawing parsed by dxflib (DL_Dxf::in with a creation
// adapter that only counts the circles it is handed). Prints the seconds of the parse alone,
// from the call to its return, and the number of circles. Used by bench/dxf/run-bench.sh.
//   bench_dxf_dxflib DRAWING
#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

class CountCircles : public DL_CreationAdapter {
public:
    void addCircle(const DL_CircleData&) override { ++circles; }
    long circles = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DRAWING\n", argv[0]);
        return 2;
    }
    CountCircles counter;
    DL_Dxf dxf;
    const auto start = std::chrono::steady_clock::now();
    const bool read = dxf.in(std::string(argv[1]), &counter);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!read) {
        std::fprintf(stderr, "%s: dxflib could not read %s\n", argv[0], argv[1]);
        return 1;
    }
    std::printf("%.3f %ld\n", took.count(), counter.circles);
    return 0;
}
