// Times the control simulator on the NC set of a large drawing, written as Borvane writes it:
// a main program and one sub program of places per tool (40 tools, as the big drawing of
// bench/dxf has 40 radii), once drilled by G81 (the default templates) and once pecked by G83
// (9 pecks a hole, 28 moves). Prints the time of reading the files alone and of the
// simulation, keeping counts only (the default) and keeping every move.
// Usage: borvane-control-bench [HOLES]   (default: 1000000)
#include "nc/control/ControlSimulator.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kTools = 40;

void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void WriteSet(const std::filesystem::path& folder, long holes, const char* cycle)
{
    std::filesystem::create_directories(folder);
    std::string main = "%\nO1000(MainProgram)\nG21G17G40G49G80G90\n";
    char line[160];
    for (int t = 1; t <= kTools; ++t) {
        std::snprintf(line, sizeof line,
                      "N%04d(D=%d.000)\nT%02dM06\nG00G90G54X0Y0S1000M03\nG43H%02dZ50.000\nG98%sF100L0\n"
                      "M98P%d\nG80\nM05\nG91G28Z0\nG90\n",
                      t, t, t, t, cycle, 1000 + t);
        main += line;
        std::string sub;
        std::snprintf(line, sizeof line, "%%\nO%d(D=%d.000)\n(------------------)\n", 1000 + t, t);
        sub += line;
        const long count = holes / kTools + (t <= holes % kTools ? 1 : 0);
        for (long k = 0; k < count; ++k) {
            // A serpentine of rows 10 mm apart, thousandths as the scanner writes them.
            const long row = k / 1000, col = row % 2 ? 999 - k % 1000 : k % 1000;
            std::snprintf(line, sizeof line, "X%ld.%03dY%ld.%03d\n", col * 10 + t / 8, (t * 37) % 1000, row * 10,
                          (t * 53) % 1000);
            sub += line;
        }
        sub += "M99\n%\n";
        WriteFile(folder / ("O" + std::to_string(1000 + t)), sub);
    }
    main += "M30\n%\n";
    WriteFile(folder / "MainPro.nc", main);
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Run(long holes, const char* cycle, bool withMoves)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "borvane-control-bench";
    std::filesystem::remove_all(folder);
    WriteSet(folder, holes, cycle);

    // The files' bytes alone, what any reader of the set pays.
    auto start = std::chrono::steady_clock::now();
    {
        nccontrol::ProgramLibrary programs;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            programs.AddFileFromDisk(entry.path());
    }
    const double read = Seconds(start);
    std::printf("%ld holes, %d tools, %s; reading the files alone %.3f s\n", holes, kTools, cycle, read);
    for (const bool moves : {false, true}) {
        if (moves && !withMoves)
            continue;
        nccontrol::Options options;
        options.recordMoves = moves;
        for (int round = 0; round < (moves ? 1 : 3); ++round) {
            start = std::chrono::steady_clock::now();
            const nccontrol::Result result = nccontrol::SimulateFolder(folder, "MainPro.nc", options);
            const double s = Seconds(start);
            std::printf("  %-12s %.3f s (%.3f s beyond reading): %zu holes, %zu setups, %zu faults, %llu blocks, "
                        "%llu moves, %zu kept, cycle time %.0f s\n",
                        moves ? "with moves" : "counts only", s, s - read, result.holes.size(), result.setups.size(),
                        result.faults.size(), static_cast<unsigned long long>(result.blocks),
                        static_cast<unsigned long long>(result.rapidMoves + result.feedMoves), result.moves.size(),
                        result.seconds);
        }
    }
    std::filesystem::remove_all(folder);
}

} // namespace

int main(int argc, char** argv)
{
    const long holes = argc > 1 ? std::atol(argv[1]) : 1000000;
    Run(holes, "G81Z-5.000R3.000", true);
    Run(holes, "G83Z-15.000R3.000Q2.000", false);
    return 0;
}
