#include "extract/BorvaneSession.h"
#include "platform/OutputLock.h"
#include "tests/extract/ExtractTestHelpers.h"
#include "tests/support/ScriptedInteraction.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Records the run's events by name, the outcome and the error with them.
class Recorder : public RunObserver {
public:
    QStringList events;
    int memoChanges = 0;
    void RunStarted() override { events.append(QStringLiteral("started")); }
    void MemoChanged() override { ++memoChanges; }
    void WritingStarted() override { events.append(QStringLiteral("writing")); }
    void RunFinished(RunOutcome outcome) override
    {
        static const char* const names[] = {"no circles", "succeeded", "failed"};
        events.append(QString::fromLatin1(names[static_cast<int>(outcome)]));
    }
    void RunFailed(const BorvaneError& error) override
    {
        events.append(QStringLiteral("error"));
        errorMessage = error.message();
    }
    QString errorMessage;
};

const QByteArray kTwoCircles = "0\nCIRCLE\n10\n10\n20\n20\n40\n2.5\n0\nCIRCLE\n10\n5\n20\n5\n40\n0.4\n";

RunInputs NoOutputs()
{
    RunInputs inputs;
    inputs.Text = inputs.Excel = inputs.NcData = false;
    return inputs;
}

TEST(ExtractionRun, DrawingWithoutCirclesSaysSoAndWritesNothing)
{
    QTemporaryDir dir;
    BorvaneSession session;
    session.TakeDrop(WriteFile(dir, "  0\nLINE\n  8\n0\n  0\nEOF\n", QStringLiteral("plain.dxf")));
    ScriptedInteraction ui;
    Recorder observer;
    EXPECT_EQ(session.RunExtraction(RunInputs{}, ui, &observer).Outcome, RunOutcome::NoCircles);
    EXPECT_TRUE(ui.messages.isEmpty()); // the front end words the outcome
    EXPECT_EQ(observer.events, (QStringList{"started", "no circles"}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("plain.dxf")});
}

TEST(ExtractionRun, AllOutputsOffListsTheCirclesAndSucceeds)
{
    QTemporaryDir dir;
    BorvaneSession session;
    session.OutputText = session.OutputExcel = true;
    session.TakeDrop(WriteFile(dir, kTwoCircles, QStringLiteral("two.dxf")));
    ScriptedInteraction ui;
    Recorder observer;
    EXPECT_EQ(session.RunExtraction(NoOutputs(), ui, &observer).Outcome, RunOutcome::Succeeded);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(observer.events, (QStringList{"started", "writing", "succeeded"}));
    EXPECT_EQ(observer.memoChanges, 1);
    EXPECT_EQ(Lines(session.Memo), (std::vector<std::string>{"R002.500 X10.000 Y20.000", "R000.400 X5.000 Y5.000"}));
    EXPECT_FALSE(session.OutputText || session.OutputExcel || session.OutputNcData);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("two.dxf")});
}

TEST(ExtractionRun, ScanErrorEndsTheRunAndIsReported)
{
    QTemporaryDir dir;
    BorvaneSession session;
    const QString path = WriteFile(dir, kTwoCircles + "0\nCIRCLE\n10\n1\n20\n", QStringLiteral("cut.dxf"));
    session.TakeDrop(path);
    ScriptedInteraction ui;
    Recorder observer;
    try {
        session.RunExtraction(NoOutputs(), ui, &observer);
        FAIL() << "no error";
    } catch (const ScanError& e) {
        EXPECT_TRUE(e.message().contains(path)) << e.what();
    }
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(observer.events, (QStringList{"started", "error"}));
    EXPECT_TRUE(observer.errorMessage.contains(path)); // the same error reaches the caller
    EXPECT_EQ(observer.memoChanges, 1);
    EXPECT_EQ(session.Memo.size(), 2u); // the circles found before the cut stay listed
}

// Arcs are holes only on request; what was left out is counted, never listed.
TEST(ExtractionRun, ArcOptionAndSkippedCirclesNote)
{
    QTemporaryDir dir;
    BorvaneSession session;
    session.TakeDrop(WriteFile(dir, kTwoCircles + "0\nARC\n10\n7\n20\n8\n40\n1\n50\n0\n51\n90\n"
                                                  "0\nCIRCLE\n67\n1\n10\n0\n20\n0\n40\n9\n",
                               QStringLiteral("arcs.dxf")));
    ScriptedInteraction ui;
    RunInputs inputs = NoOutputs();
    ASSERT_EQ(session.RunExtraction(inputs, ui).Outcome, RunOutcome::Succeeded);
    EXPECT_EQ(session.Memo.size(), 2u);
    inputs.Arcs = true;
    ASSERT_EQ(session.RunExtraction(inputs, ui).Outcome, RunOutcome::Succeeded);
    EXPECT_EQ(Lines(session.Memo), (std::vector<std::string>{"R002.500 X10.000 Y20.000", "R000.400 X5.000 Y5.000",
                                                              "R001.000 X7.000 Y8.000"}));
    // The count is kept for the front ends to tell; the run itself shows nothing.
    EXPECT_EQ(session.Result().Skipped.paperSpace, 1u);
    EXPECT_EQ(session.Result().Skipped.arcs, 0u);
    EXPECT_TRUE(ui.messages.isEmpty());
}

// A block-heavy drawing: 2,000 references to a block of 100 circles.
QByteArray BlockHeavyDrawing()
{
    QByteArray bytes = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nP\n10\n0\n20\n0\n";
    for (int i = 0; i < 100; ++i)
        bytes += "0\nCIRCLE\n10\n" + QByteArray::number(i) + "\n20\n0\n40\n0.5\n";
    bytes += "0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    for (int k = 0; k < 2000; ++k)
        bytes += "0\nINSERT\n2\nP\n10\n0\n20\n" + QByteArray::number(k) + "\n";
    return bytes + "0\nENDSEC\n0\nEOF\n";
}

// Follows the scan's progress; asked to, cancels once the walk has reported.
class ProgressRecorder : public RunObserver {
public:
    std::vector<std::pair<qint64, qint64>> told;
    bool cancelInWalk = false;
    void ScanProgress(qint64 done, qint64 total) override { told.emplace_back(done, total); }
    bool CancelRequested() override { return cancelInWalk && InWalk(); }
    bool InWalk() const
    {
        return std::any_of(told.begin(), told.end(), [](const auto& t) { return t.first > t.second / 5; });
    }
};

// While block references are expanded the scan's share of the bar still moves on, and a cancel
// then stops the run with nothing written, as a cancel while the file is read does.
TEST(ExtractionRun, WalkThroughBlocksTellsItsProgressAndCanBeCancelled)
{
    QTemporaryDir dir;
    BorvaneSession session;
    const QString drawing = WriteFile(dir, BlockHeavyDrawing(), QStringLiteral("blocks.dxf"));
    session.TakeDrop(drawing);
    ScriptedInteraction ui;
    ProgressRecorder observer;
    ASSERT_EQ(session.RunExtraction(NoOutputs(), ui, &observer).Outcome, RunOutcome::Succeeded);
    EXPECT_EQ(session.Memo.size(), 200000u);
    ASSERT_GE(observer.told.size(), 3u);
    qint64 previous = 0, inWalk = 0;
    for (const auto& [done, total] : observer.told) {
        EXPECT_GE(done, previous);
        EXPECT_LE(done, total);
        inWalk += done > total / 5 && done < total;
        previous = done;
    }
    EXPECT_GE(inWalk, 2);

    observer.told.clear();
    observer.cancelInWalk = true;
    RunInputs inputs = NoOutputs();
    inputs.Text = true;
    try {
        session.RunExtraction(inputs, ui, &observer);
        FAIL() << "not cancelled";
    } catch (const BorvaneError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Cancelled) << e.what();
    }
    EXPECT_TRUE(observer.InWalk());
    EXPECT_LT(session.Memo.size(), 200000u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("blocks.dxf")});
}

TEST(ExtractionRun, SecondRunHoldsOnlyItsOwnCircles)
{
    QTemporaryDir dir;
    BorvaneSession session;
    ScriptedInteraction ui;
    session.TakeDrop(WriteFile(dir, kTwoCircles, QStringLiteral("a.dxf")));
    ASSERT_EQ(session.RunExtraction(NoOutputs(), ui).Outcome, RunOutcome::Succeeded);
    session.TakeDrop(WriteFile(dir, "0\nCIRCLE\n10\n1\n20\n2\n40\n3\n", QStringLiteral("b.dxf")));
    ASSERT_EQ(session.RunExtraction(NoOutputs(), ui).Outcome, RunOutcome::Succeeded);
    EXPECT_EQ(Lines(session.Memo), std::vector<std::string>{"R003.000 X1.000 Y2.000"});
    EXPECT_NE(session.NcXYZ.get(), nullptr); // each run gives the writers a fresh block reader
}

// Another run holds the drawing's outputs; the user cancels while this run waits for them.
// The wait ends at the cancel, not after the lock's whole wait, and nothing is written.
TEST(ExtractionRun, ACancelWhileWaitingForTheOutputsEndsTheWaitAtOnce)
{
    class CancelsWhileWaiting : public Recorder {
    public:
        void WritingStarted() override
        {
            Recorder::WritingStarted();
            writingSince = std::chrono::steady_clock::now();
        }
        bool CancelRequested() override
        {
            return writingSince && std::chrono::steady_clock::now() - *writingSince > std::chrono::milliseconds(300);
        }
        std::optional<std::chrono::steady_clock::time_point> writingSince;
    };
    QTemporaryDir dir;
    BorvaneSession session;
    session.TakeDrop(WriteFile(dir, kTwoCircles, QStringLiteral("plate.dxf")));
    const OutputLock otherRun(session.DxfFilePath);
    ScriptedInteraction ui;
    CancelsWhileWaiting observer;
    RunInputs inputs = NoOutputs();
    inputs.Text = true;
    inputs.TextFileName = QStringLiteral("plate.TXT");
    const auto start = std::chrono::steady_clock::now();
    try {
        session.RunExtraction(inputs, ui, &observer);
        FAIL() << "the run went on";
    } catch (const BorvaneError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Cancelled) << e.what();
    }
    // Far below the lock's own wait; a loose bound for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, OutputLock::kWait - std::chrono::seconds(2));
    EXPECT_EQ(observer.events, (QStringList{"started", "writing", "error"}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral(".borvane-lock"), QStringLiteral("plate.dxf")}));
}

} // namespace

namespace {

class ScanCounter : public RunObserver {
public:
    int progress = 0;
    void ScanProgress(qint64, qint64) override { ++progress; }
};

// A drawing is checked before anything is written: the preview reads it, and the run writes
// from that reading while the drawing and the options that change the reading stay the same.
TEST(ExtractionRun, PreviewWritesNothingAndTheRunWritesFromIt)
{
    QTemporaryDir dir;
    const QString drawing = WriteFile(dir, kTwoCircles, QStringLiteral("two.dxf"));
    BorvaneSession session;
    session.TakeDrop(drawing);
    RunInputs inputs;
    inputs.Excel = false;
    inputs.TextFileName = QStringLiteral("two.TXT");
    ScanCounter preview;
    ASSERT_TRUE(session.PreviewDrawing(inputs, &preview));
    EXPECT_GT(preview.progress, 0);
    EXPECT_EQ(session.Result().Holes.size(), 2u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("two.dxf")});

    ScriptedInteraction ui;
    ScanCounter run;
    EXPECT_EQ(session.RunExtraction(inputs, ui, &run).Outcome, RunOutcome::Succeeded);
    EXPECT_EQ(run.progress, 0); // not read again
    QFile report(dir.filePath(QStringLiteral("two.TXT")));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QByteArray written = report.readAll();

    // Another reading option, or the drawing saved anew: read again.
    inputs.Order = DrillOrder::Rows;
    ScanCounter reordered;
    EXPECT_EQ(session.RunExtraction(inputs, ui, &reordered).Outcome, RunOutcome::Succeeded);
    EXPECT_GT(reordered.progress, 0);
    WriteFile(dir, kTwoCircles + "0\nCIRCLE\n10\n1\n20\n1\n40\n1\n", QStringLiteral("two.dxf"));
    ScanCounter changed;
    EXPECT_EQ(session.RunExtraction(inputs, ui, &changed).Outcome, RunOutcome::Succeeded);
    EXPECT_GT(changed.progress, 0);
    EXPECT_EQ(session.Result().Holes.size(), 3u);

    // A fresh session writes the same report as the one written from the preview.
    QTemporaryDir again;
    WriteFile(again, kTwoCircles, QStringLiteral("two.dxf"));
    BorvaneSession fresh;
    fresh.TakeDrop(again.filePath(QStringLiteral("two.dxf")));
    inputs.Order = DrillOrder::Table;
    EXPECT_EQ(fresh.RunExtraction(inputs, ui).Outcome, RunOutcome::Succeeded);
    QFile freshReport(again.filePath(QStringLiteral("two.TXT")));
    ASSERT_TRUE(freshReport.open(QIODevice::ReadOnly));
    EXPECT_EQ(freshReport.readAll(), written);
}

} // namespace
