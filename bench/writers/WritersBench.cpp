// bench_writers [CIRCLES]: times the text report and the NC generator on a circle table of
// CIRCLES entries (default 1,000,000, 20 radii) in a temporary folder, and the filling of the
// block reader on its own.
#include "extract/BorvaneSession.h"
#include "platform/UserInteraction.h"
#include "extract/CircleTable.h"
#include "writers/NcTemplates.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class AnswerOk : public UserInteraction {
public:
    MessageAnswer ShowMessage(const QString&, MessageMode) override { return MessageAnswer::Ok; }
    MessageAnswer Ask(Question, const QString&) override { return MessageAnswer::Ok; }
    void TellTooManyTools(size_t, int) override {}
    void ShowFileOpenError(const FileOpenFailure&) override {}
};

void Write(const QString& path, const char* bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::exit(1);
    file.write(bytes);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const long circles = argc > 1 ? std::atol(argv[1]) : 1000000;
    QTemporaryDir root;
    const QString exe = root.filePath("program");
    QDir().mkpath(exe + "/Excel");
    QDir().mkpath(exe + "/TempFile");
    QDir().mkpath(root.filePath("work"));
    Write(exe + "/Excel/Circle.xlsx", "");
    Write(exe + "/TempFile/Header.txt", "%\r\n#ONumber#(#MainComment#)\r\n");
    Write(exe + "/TempFile/ToolBegin.txt", "#NNumber#(#BoreDia#)\r\n#TNumber#M06\r\nG43#HNumber#\r\nM98#SubPro#\r\n");
    Write(exe + "/TempFile/ToolEnd.txt", "M05\r\n");
    Write(exe + "/TempFile/Footer.txt", "M30\r\n%\r\n");

    BorvaneSession session;
    if (session.LocateTemplates(exe) != BorvaneSession::TemplateCheck::Ok)
        return 1;
    session.TakeDrop(root.filePath("work/plate.dxf"));
    RunInputs inputs;
    inputs.TextFileName = "plate.TXT";
    inputs.MainONumberText = "1000";
    inputs.SubONumberText = "1001";

    CircleLines table;
    char line[96];
    for (long i = 0; i < circles; ++i) {
        const long radius = 1 + i * 20 / circles;
        const int n = std::snprintf(line, sizeof line, "R%ld.500 X%ld.%03ld Y-%ld.%03ld", radius, (i * 7919) % 100000,
                                    i % 1000, (i * 104729) % 100000, (i * 13) % 1000);
        table.append(std::string_view(line, static_cast<size_t>(n)));
    }

    // Best of three: the machine is shared, and the fastest run is the least disturbed one.
    AnswerOk ui;
    QElapsedTimer timer;
    qint64 fill = -1, report = -1, generator = -1, generatorAlone = -1;
    qint64 firstFill = -1; // the first filling also pays for fresh memory, as a run does
    bool ok = true;
    const auto best = [](qint64& kept, qint64 ms) { kept = kept < 0 ? ms : std::min(kept, ms); };
    for (int round = 0; round < 3; ++round) {
        timer.start();
        qNcXYZ reader;
        ReadTableIntoBlockReader(reader, table);
        const qint64 ms = timer.restart();
        if (round == 0)
            firstFill = ms;
        best(fill, ms);
        session.NcXYZ = std::make_unique<qNcXYZ>();
        ok = session.WriteTextReport(table, inputs) && ok;
        best(report, timer.restart());
        ok = session.GenerateNcPrograms(table, inputs, ui) && ok;
        best(generator, timer.restart());
        session.NcXYZ = std::make_unique<qNcXYZ>();
        ok = session.GenerateNcPrograms(table, inputs, ui) && ok;
        best(generatorAlone, timer.restart());
    }
    std::printf("%ld circles, best of 3 rounds\n", circles);
    std::printf("block reader filled on its own:           %6lld ms\n", static_cast<long long>(fill));
    std::printf("block reader, first filling:              %6lld ms\n", static_cast<long long>(firstFill));
    std::printf("text report, filling the reader:          %6lld ms\n", static_cast<long long>(report));
    std::printf("NC generator, reader filled by the report: %6lld ms\n", static_cast<long long>(generator));
    std::printf("NC generator, filling the reader:          %6lld ms\n", static_cast<long long>(generatorAlone));
    return ok ? 0 : 1;
}
