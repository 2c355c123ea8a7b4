#pragma once

#include "dxf/Annotations.h"
#include "dxf/Circles.h"
#include "extract/CircleTable.h"
#include "extract/DxfScanner.h"
#include "extract/ScanError.h"
#include "features/HoleFeatures.h"
#include "features/MachiningPlan.h"
#include "features/ToolTable.h"
#include "extract/TableOrder.h"
#include "nc/Ncxyz.h"
#include "platform/TemplateLocation.h"
#include "platform/BorvaneError.h"
#include "platform/FileStatus.h"
#include "platform/TextFile.h"
#include "util/CircleLines.h"
#include "util/ONumber.h"
#include "writers/HoleMapData.h"
#include "writers/NcPrograms.h"
#include "writers/NcTemplates.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include "util/MachineProfile.h"

#include <optional>
#include <utility>
#include <vector>

class UserInteraction;

// What the controls of the options panel and the file-name edits hold when a run starts.
struct RunInputs {
    bool Text = true;                            // cboxText
    bool Excel = true;                           // cboxExcel
    bool NcData = false;                         // cboxNcData
    bool Arcs = false;                           // cboxArcs: arc centres are holes too
    QString TextFileName;                        // editTextFile
    QString ExcelFileName;                       // editExcelFile
    QString NcDirName = QStringLiteral("NcData"); // leditNcDir
    QString MainONumberText;                     // leditONumber
    QString SubONumberText;                      // leditSubONumber
    DrillOrder Order = DrillOrder::Table;        // cmbOrder
    bool LongONumbers = false;                   // O-numbers of up to eight digits, not four
    bool Part = false;                           // collect the drawing's outline for the hole map
    // The feature mode: with a tool table, the NC set is made per tool of the table from the
    // hole features recognised in the drawing; empty: every output as without it.
    QString ToolTablePath;
    std::optional<double> Thickness;             // plate thickness (mm) for "through" depths
    // The machine profile: the feature mode's NC set is built from it (the default profile
    // when none is chosen); the default mode's O-numbers and tool numbers are checked against
    // it when one is chosen.
    std::optional<MachineProfile> Machine;
    // Without a tool table: note the table entry of every memo line (MemoHoles), so a front end
    // can keep the lines as the holes they are rather than as text.
    bool MemoHoles = false;
};

enum class RunOutcome { NoCircles, Succeeded, Failed };

// What a run (or a reading before it) found and did: everything a front end tells or shows
// of it. The session keeps the last one until the next reading or ReleaseRunData.
struct RunResult {
    RunOutcome Outcome = RunOutcome::NoCircles;
    // The circles the scan left out (ellipses, tilted, paper space...): told, never written.
    SkippedShapes Skipped;
    // The drawing's outline for the hole map, when the run asked for it (RunInputs::Part).
    PartGeometry Part;
    // The circle table, in drilling order, and the travel it saved (the hole map and the
    // summaries read them); empty when no circles were found. Holes is the same table in
    // numbers (entry k is line k), which everything after the scan reads.
    CircleLines Table;
    HoleTable Holes;
    TravelSummary Travel;
    // Memo line k is Holes entry MemoHoles[k] (written as the scan writes a hole), when the
    // run's inputs asked for it; empty otherwise.
    std::vector<uint32_t> MemoHoles;
    // The feature mode: the tool table used, the features read (and the holes no row
    // machines), and what each tool machines. Empty without a tool table.
    bool FeatureMode = false;
    ToolTable Tools;
    Recognition Features;
    MachiningPlan Plan;
    // The drawing was in inches and was read in millimetres (feature mode only).
    bool InchesConverted = false;
    // Merged ranges of the workbook's "Data" sheet that the run split, because circles were
    // written into them (for the summaries); 0 when no workbook was written.
    int UnmergedRanges = 0;
    // The control simulator's estimate of the NC set written (known only when one was).
    NcCycleTime CycleTime;
};

// Each output, as OutputStarted and OutputFinished name it.
enum class RunOutput { TextReport, Workbook, NcPrograms };

// Lets a front end follow a run and tell the user about it in its own words. The events come
// in this order: RunStarted, MemoChanged, then WritingStarted only when circles were found,
// then RunFinished with the outcome, or RunFailed with the error that ends the run (the error
// is thrown on to the caller after it).
// Between WritingStarted and the end, each output called comes as OutputStarted and (unless
// an error ends the run in it) OutputFinished. ScanProgress comes during the scan. The run
// asks CancelRequested at its safe points (while the drawing is read, every so many entities
// of the walk through it, before each output); true ends the run with a BorvaneError of kind Cancelled,
// leaving the outputs already written complete and writing no more.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual void RunStarted() {}
    virtual void ScanProgress(qint64 done, qint64 total) { (void)done, (void)total; }
    virtual void MemoChanged() {} // after the scan, also when it failed part way
    virtual void WritingStarted() {}
    virtual void OutputStarted(RunOutput output, const QString& path) { (void)output, (void)path; }
    virtual void OutputFinished(RunOutput output, bool written) { (void)output, (void)written; }
    virtual bool CancelRequested() { return false; }
    // Another run holds the drawing's outputs: this one waits for them (told once a run).
    virtual void WaitingForOutputs() {}
    // An output of the front end's own (the batch front end's picture), written after the
    // others while the run still holds the drawing's outputs, so no other run writes beside it.
    // WritesOwnOutput says whether there is one; a throw from WriteOwnOutput ends the run as a
    // writer's error does.
    virtual bool WritesOwnOutput() { return false; }
    virtual void WriteOwnOutput() {}
    virtual void RunFinished(RunOutcome outcome) { (void)outcome; }
    virtual void RunFailed(const BorvaneError& error) { (void)error; }
};

// The templates a front end needs: the window all of them at start-up, the batch front end only
// those of the outputs it writes.
struct TemplateNeeds {
    bool excel = true;
    bool nc = true;
    bool featureNc = false; // the feature mode's NC templates (TempFile/Tools/)
};

// The state behind the main window: every path derived from a drop, the template paths, the
// NC numbers, the block reader and the output flags, and the extraction run over them. The
// main window and the batch front end each own one.
class BorvaneSession {
public:
    BorvaneSession();
    ~BorvaneSession();

    // Paths of the drop.
    QString DxfFilePath, DxfDir, DxfFileName, TextFilePath, ExcelFilePath;
    // Template paths.
    QString ExeDir, ExcelTempDir, ExcelTempFilePath;
    QString NcDataDir, MainProFilePath;
    std::array<QString, kMaxNcTools> SubProgramNames;
    QString TempFileDir, HeaderFilePath, ToolBeginFilePath, ToolEndFilePath, FooterFilePath;
    QStringList Placeholders;
    // The last run's circle table read as NC blocks, read once per run (ReadBlocks).
    std::unique_ptr<qNcXYZ> NcXYZ;
    int MainONumber = 0;
    int SubONumber = 0;
    bool OutputText = false, OutputExcel = false, OutputNcData = false;

    // The circle lines of the last scan, in file order (the memo's content).
    CircleLines Memo;
    // How many scans this session has made: a front end that took the memo's lines knows by it
    // whether the session holds newer ones.
    uint64_t ScansMade() const { return m_scans; }
    // What the last run or reading found and did.
    const RunResult& Result() const { return m_run; }
    // Hands the memo's table entries (RunResult::MemoHoles) to a front end that keeps them.
    std::vector<uint32_t> TakeMemoHoles() { return std::exchange(m_run.MemoHoles, {}); }

    enum class TemplateCheck { Ok, ExcelTemplateMissing, NcTemplateMissing };
    // Forms the template paths in exeDir (ending in a separator) and checks that the needed files
    // exist, the workbook first; on success sets the O-numbers to their defaults and makes the
    // block reader and the placeholder list. A failed check names the file in MissingTemplatePath.
    TemplateCheck LocateTemplates(const QString& exeDir, TemplateNeeds needs = {});
    // Chooses the template folder for a program in exeDir (FindTemplates: beside the program,
    // the user's folder, the installed defaults) and checks it as LocateTemplates does.
    TemplateCheck FindAndLocateTemplates(const QString& exeDir, TemplateNeeds needs = {});
    // Where the templates in use come from (set by FindAndLocateTemplates).
    TemplateLocation Templates;
    // The first missing template of the last failed check.
    QString MissingTemplatePath;
    // The start-up message for a failed check: "Excel temporary file does not exist." or
    // "Template file does not exist.", then a line naming the missing file; empty for Ok.
    static QString TemplateCheckMessage(TemplateCheck check, const QString& missingPath);

    // The NC templates as the writers take them; the feature mode's stand in TempFile/Tools/.
    NcTemplateSet NcTemplates() const;
    NcTemplateSet FeatureNcTemplates() const;

    // Derives every path of a run from a dropped file or folder (native paths).
    void TakeDrop(const QString& path);

    // The whole run of the start button. Its progress and outcome go to observer; the writers'
    // questions to ui. Throws BorvaneError (ScanError for the drawing) when an error ends the
    // run, after telling observer.
    const RunResult& RunExtraction(const RunInputs& inputs, UserInteraction& ui, RunObserver* observer = nullptr);

    // Reads the drawing as the run would (the tool table first in the feature mode) and keeps
    // what it found (Memo, Table, Holes, Part, Features, Plan), writing nothing; false when it
    // holds no circle. The run that follows with the same drawing, unchanged on disk, and the
    // same options that change what is read writes from this scan instead of reading again.
    // Throws as the run's scan does.
    bool PreviewDrawing(const RunInputs& inputs, RunObserver* observer = nullptr);
    // The next run reads the drawing again.
    void ForgetPreview();
    // Lets go of everything a finished run built but the circle lines (Memo): the tables, the
    // block reader's entries, the features and the plan, the outline. A front end that keeps
    // the run's hole map calls it once it has made the map.
    void ReleaseRunData();

    // The run's steps, for the front ends and the tests. Each forms its output path from the
    // drawing's folder and the name in inputs and calls the writer of the same name. Called
    // alone, the text report and the NC programs read the table into a fresh NcXYZ first.
    // Memo := the circle lines of DxfFilePath (Part := its outline when part is set; with
    // features, every circle and arc for the recognition too, in millimetres).
    void ScanDxfCircles(bool arcs = false, bool part = false, const ScanProgress& progress = {}, bool features = false);
    bool WriteTextReport(const CircleLines& table, const RunInputs& inputs);
    bool WriteExcelWorkbook(const HoleTable& table, const RunInputs& inputs, UserInteraction& ui);
    bool GenerateNcPrograms(const CircleLines& table, const RunInputs& inputs, UserInteraction& ui);

private:
    // What a scan was made of: the drawing as it stood on disk and the options that change what
    // is read or how it is ordered.
    struct PreparedKey {
        QString path;
        std::optional<FileStatus> drawing;
        bool arcs = false, part = false;
        DrillOrder order = DrillOrder::Table;
        QString toolTable;
        std::optional<FileStatus> table;
        std::optional<double> thickness;
        bool Serves(const PreparedKey& wanted) const;
    };
    PreparedKey KeyOf(const RunInputs& inputs) const;
    // The scan, the tables and the features of a run, or of a preview the run may write from.
    bool Prepare(const RunInputs& inputs, RunObserver& events);
    std::optional<PreparedKey> m_prepared;
    uint64_t m_scans = 0;
    RunResult m_run;

    // Memo line k in numbers, and every circle and arc of the last scan (feature mode); both
    // let go once the run has built its tables from them.
    std::vector<HoleRecord> m_scannedHoles;
    std::vector<DrawnCircle> m_drawn;
    std::vector<dxf::Annotation> m_annotations; // the drawing's texts, for the feature mode's callouts

    void SetTextReportPath(const RunInputs& inputs);
    bool WriteTextReportFrom(const qNcXYZ& blocks, const RunInputs& inputs);
    bool WriteTextReportFrom(const HoleTable& holes, const RunInputs& inputs);
    bool GenerateNcProgramsFrom(const qNcXYZ& blocks, const RunInputs& inputs, UserInteraction& ui);
};
