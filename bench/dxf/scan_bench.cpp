// Times every step of a run on one drawing, each on its own: the scan, the circle table, the
// block reader filled from it, the text report and the NC programs (both written into a
// temporary folder, not beside the drawing).
//   borvane-dxf-bench DRAWING
#include "extract/BorvaneSession.h"
#include "extract/CircleTable.h"
#include "extract/DxfScanner.h"
#include "platform/UserInteraction.h"
#include "writers/NcPrograms.h"
#include "util/Parallel.h"
#include "writers/TextReport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <sys/resource.h>
#include <vector>

namespace {

class AnswerOk : public UserInteraction {
public:
    MessageAnswer ShowMessage(const QString&, MessageMode) override { return MessageAnswer::Ok; }
    MessageAnswer Ask(Question, const QString&) override { return MessageAnswer::Ok; }
    void TellTooManyTools(size_t, int) override {}
    void ShowFileOpenError(const FileOpenFailure&) override {}
};

double Seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Wall time and processor time (user, system) of one step. On a shared machine the processor
// time tells more than the wall time.
struct StepTime {
    double wall = 0, user = 0, system = 0;
};

StepTime Time(const std::function<void()>& step)
{
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    step();
    const auto end = std::chrono::steady_clock::now();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    return {std::chrono::duration<double>(end - start).count(), Seconds(after.ru_utime) - Seconds(before.ru_utime),
            Seconds(after.ru_stime) - Seconds(before.ru_stime)};
}

void Print(const char* name, const StepTime& t)
{
    std::printf("%-15s %.3f s wall, %.3f s processor (%.3f user + %.3f system)\n", name, t.wall, t.user + t.system,
                t.user, t.system);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: borvane-dxf-bench DRAWING\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const double megabytes = static_cast<double>(QFileInfo(path).size()) / 1e6;
    BorvaneSession session; // for the NC templates, found as borvane-batch finds them
    QTemporaryDir out;
    if (!out.isValid() ||
        session.FindAndLocateTemplates(QCoreApplication::applicationDirPath(), TemplateNeeds{false, true}) !=
            BorvaneSession::TemplateCheck::Ok) {
        std::fprintf(stderr, "borvane-dxf-bench: no temporary folder or no NC templates\n");
        return 2;
    }
    try {
        // As a run does: the scan keeps its holes in numbers, and the table is written from them.
        CircleLines memo;
        std::vector<HoleRecord> scanned;
        ScanTargets targets;
        targets.holes = &scanned;
        const StepTime scan = Time([&] { ScanDxfCircles(path, memo, false, targets); });
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage); // the peak is reached while the drawing is held
        CircleLines table;
        HoleTable holes;
        const StepTime sort = Time([&] { table = BuildCircleTable(memo, scanned, holes); });
        // The run reads the block reader (for the NC programs) while it writes the text report
        // from the holes: each alone, then both at once as the run does.
        std::unique_ptr<qNcXYZ> blocks;
        const QString report = out.filePath(QStringLiteral("report.TXT"));
        const StepTime read = Time([&] { blocks = ReadBlocks(table); });
        const StepTime text = Time([&] { WriteTextReport(report, holes); });
        const StepTime both = Time([&] {
            RunTogether({[&] { blocks = ReadBlocks(table); }, [&] { WriteTextReport(report, holes); }});
        });
        AnswerOk ui;
        NcProgramsResult written;
        const StepTime nc = Time([&] {
            written = GenerateNcPrograms(out.filePath(QStringLiteral("NcData")), *blocks, session.NcTemplates(),
                                         QStringLiteral("1000"), QStringLiteral("1001"), ui);
        });
        // The proof the NC step ends with, once more on its own: its share of the run.
        const StepTime proof = Time([&] {
            ProveTableNcSet(out.filePath(QStringLiteral("NcData")), out.filePath(QStringLiteral("NcData")), *blocks,
                            written.subProgramNames);
        });
        std::printf("file            %.1f MB\n", megabytes);
        std::printf("circles         %zu listed, %zu distinct\n", memo.size(), table.size());
        Print("scan", scan);
        std::printf("scan rate       %.0f MB/s\n", megabytes / scan.wall);
        Print("circle table", sort);
        Print("block reader", read);
        Print("text report", text);
        Print("both at once", both);
        Print("NC programs", nc);
        Print("NC proof alone", proof);
        std::printf("peak RSS        %.1f MB (%.2f x file)\n", static_cast<double>(usage.ru_maxrss) / 1024.0,
                    static_cast<double>(usage.ru_maxrss) / 1024.0 / megabytes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    return 0;
}
