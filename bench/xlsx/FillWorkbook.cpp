// Fills the "Data" sheet of a template copy with generated circle lines through the workbook
// writer of the run, and prints the time it took. Used by bench/xlsx/run.sh.
#include "BenchRows.h"
#include "extract/BorvaneSession.h"
#include "platform/UserInteraction.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
class SilentInteraction : public UserInteraction {
public:
    MessageAnswer ShowMessage(const QString&, MessageMode) override { return MessageAnswer::Ok; }
    MessageAnswer Ask(Question, const QString&) override { return MessageAnswer::Ok; }
    void TellTooManyTools(size_t, int) override {}
    void ShowFileOpenError(const FileOpenFailure& failure) override
    {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(failure.path), qPrintable(failure.systemReason));
    }
};
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s TEMPLATE.xlsx OUTPUT.xlsx LINES\n", argv[0]);
        return 2;
    }
    const size_t lines = std::strtoul(argv[3], nullptr, 10);
    const HoleTable table = BenchHoles(lines);
    const QFileInfo output(QString::fromLocal8Bit(argv[2]));
    BorvaneSession session;
    session.ExcelTempFilePath = QString::fromLocal8Bit(argv[1]);
    session.DxfDir = output.absolutePath() + QLatin1Char('/');
    RunInputs inputs;
    inputs.ExcelFileName = output.fileName();
    SilentInteraction ui;

    const auto start = std::chrono::steady_clock::now();
    const bool ok = session.WriteExcelWorkbook(table, inputs, ui);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!ok)
        return 1;
    std::printf("%.3f\n", took.count());
    return 0;
}
