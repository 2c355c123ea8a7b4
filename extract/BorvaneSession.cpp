#include "extract/BorvaneSession.h"

#include "platform/FileStatus.h"
#include "platform/HugePages.h"
#include "platform/OutputLock.h"
#include "platform/UserInteraction.h"
#include "util/Utility.h"
#include "extract/MachiningPlanner.h"
#include "features/CalloutTies.h"
#include "writers/ExcelWorkbook.h"
#include "writers/FeatureNcPrograms.h"
#include "writers/TextReport.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <exception>
#include <optional>
#include <system_error>
#include <thread>

BorvaneSession::BorvaneSession() = default;
BorvaneSession::~BorvaneSession() = default;

namespace {

// The table read into a block reader on a thread of its own (or at once, where no thread can
// be made), joined before it goes, whatever happens meanwhile.
class BlocksReadAhead {
public:
    BlocksReadAhead(const CircleLines& table, const HoleTable& holes) : m_table(table), m_holes(holes)
    {
        try {
            m_thread = std::thread([this] { Read(); });
        } catch (const std::system_error&) {
            Read();
        }
    }
    ~BlocksReadAhead() { Join(); }
    BlocksReadAhead(const BlocksReadAhead&) = delete;
    BlocksReadAhead& operator=(const BlocksReadAhead&) = delete;

    // The blocks, once read; rethrows what stopped the reading.
    std::unique_ptr<qNcXYZ> Take()
    {
        Join();
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
        return std::move(m_blocks);
    }
    // The blocks, or nothing when the reading failed or they were taken; never throws.
    std::unique_ptr<qNcXYZ> TakeIfRead() noexcept
    {
        Join();
        return std::move(m_blocks);
    }

private:
    void Read()
    {
        try {
            m_blocks = ReadBlocks(m_table, m_holes);
        } catch (...) {
            m_error = std::current_exception();
        }
    }
    void Join() noexcept
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    const CircleLines& m_table;
    const HoleTable& m_holes;
    std::unique_ptr<qNcXYZ> m_blocks;
    std::exception_ptr m_error;
    std::thread m_thread;
};

} // namespace

static bool FileExists(const QString& path)
{
    const QFileInfo info(path); // follows symbolic links
    return info.exists() && info.isFile();
}

BorvaneSession::TemplateCheck BorvaneSession::LocateTemplates(const QString& exeDir, TemplateNeeds needs)
{
    const QChar sep = PathSeparator();
    ExeDir = exeDir.endsWith(sep) ? exeDir : exeDir + sep;
    ExcelTempDir = ExeDir + QStringLiteral("Excel") + sep;
    // Circle.xlsx, or the macro-enabled Circle.xlsm where that is the only one.
    ExcelTempFilePath = ExeDir + QDir::toNativeSeparators(WorkbookTemplateFile(ExeDir));
    TempFileDir = ExeDir + QStringLiteral("TempFile") + sep;
    HeaderFilePath = TempFileDir + QStringLiteral("Header.txt");
    ToolBeginFilePath = TempFileDir + QStringLiteral("ToolBegin.txt");
    ToolEndFilePath = TempFileDir + QStringLiteral("ToolEnd.txt");
    FooterFilePath = TempFileDir + QStringLiteral("Footer.txt");
    MissingTemplatePath.clear();
    if (needs.excel && !FileExists(ExcelTempFilePath)) {
        MissingTemplatePath = ExcelTempFilePath;
        return TemplateCheck::ExcelTemplateMissing;
    }
    if (needs.nc) {
        for (const QString* path : {&HeaderFilePath, &ToolBeginFilePath, &ToolEndFilePath, &FooterFilePath}) {
            if (!FileExists(*path)) {
                MissingTemplatePath = *path;
                return TemplateCheck::NcTemplateMissing;
            }
        }
    }
    if (needs.featureNc) {
        const NcTemplateSet feature = FeatureNcTemplates();
        for (const QString* path : {&feature.headerPath, &feature.toolBeginPath, &feature.toolEndPath, &feature.footerPath}) {
            if (!FileExists(*path)) {
                MissingTemplatePath = *path;
                return TemplateCheck::NcTemplateMissing;
            }
        }
    }
    MainONumber = kDefaultMainONumber;
    SubONumber = kDefaultSubONumber;
    NcXYZ = std::make_unique<qNcXYZ>();
    Placeholders = DefaultPlaceholders();
    return TemplateCheck::Ok;
}

BorvaneSession::TemplateCheck BorvaneSession::FindAndLocateTemplates(const QString& exeDir, TemplateNeeds needs)
{
    Templates = FindTemplates(exeDir);
    return LocateTemplates(Templates.dir, needs);
}

QString BorvaneSession::TemplateCheckMessage(TemplateCheck check, const QString& missingPath)
{
    QString text;
    switch (check) {
    case TemplateCheck::ExcelTemplateMissing: text = QStringLiteral("Excel temporary file does not exist."); break;
    case TemplateCheck::NcTemplateMissing: text = QStringLiteral("Template file does not exist."); break;
    case TemplateCheck::Ok: return QString();
    }
    return missingPath.isEmpty() ? text : text + QStringLiteral("\r\n") + missingPath;
}

NcTemplateSet BorvaneSession::NcTemplates() const
{
    return NcTemplateSet{HeaderFilePath, ToolBeginFilePath, ToolEndFilePath, FooterFilePath, Placeholders};
}

NcTemplateSet BorvaneSession::FeatureNcTemplates() const
{
    const QString dir = TempFileDir + QStringLiteral("Tools") + PathSeparator();
    return NcTemplateSet{dir + QStringLiteral("Header.txt"), dir + QStringLiteral("ToolBegin.txt"),
                         dir + QStringLiteral("ToolEnd.txt"), dir + QStringLiteral("Footer.txt"), Placeholders};
}

void BorvaneSession::TakeDrop(const QString& path)
{
    m_prepared.reset();
    const QChar sep = PathSeparator();
    DxfFilePath = path;
    if (IsDirectory(DxfFilePath)) {
        DxfDir = DxfFilePath.endsWith(sep) ? DxfFilePath : DxfFilePath + sep;
        DxfFileName = QStringLiteral("NcFile.NC");
        DxfFilePath = DxfDir + DxfFileName;
    } else {
        const QString dir = DirectoryName(DxfFilePath);
        DxfDir = dir.endsWith(sep) ? dir : dir + sep;
        DxfFileName = FileNamePart(DxfFilePath);
    }
    TextFilePath = PathWithoutExtension(DxfFilePath) + QStringLiteral(".TXT");
    ExcelFilePath = PathWithoutExtension(DxfFilePath) + QStringLiteral(".xlsx");
    NcDataDir = DxfDir + QStringLiteral("NcData") + sep;
    MainProFilePath = NcDataDir + QStringLiteral("MainPro.nc");
}

bool BorvaneSession::WriteTextReport(const CircleLines& table, const RunInputs& inputs)
{
    NcXYZ = ReadBlocks(table);
    return WriteTextReportFrom(*NcXYZ, inputs);
}

void BorvaneSession::SetTextReportPath(const RunInputs& inputs)
{
    // The name box holds a file name beside the drawing; it is joined to the drawing's folder
    // at every run, so a name with a folder part never nests deeper on the next run.
    if (inputs.TextFileName.trimmed().isEmpty())
        throw BorvaneError(QStringLiteral("The text report of the drawing %1 has no file name: enter a name for it.")
                               .arg(DxfFilePath),
                           ErrorKind::BadValue, DxfFilePath);
    TextFilePath = DxfDir + inputs.TextFileName;
}

bool BorvaneSession::WriteTextReportFrom(const qNcXYZ& blocks, const RunInputs& inputs)
{
    SetTextReportPath(inputs);
    ::WriteTextReport(TextFilePath, blocks);
    return true;
}

bool BorvaneSession::WriteTextReportFrom(const HoleTable& holes, const RunInputs& inputs)
{
    SetTextReportPath(inputs);
    ::WriteTextReport(TextFilePath, holes);
    return true;
}

bool BorvaneSession::WriteExcelWorkbook(const HoleTable& table, const RunInputs& inputs, UserInteraction& ui)
{
    // The name box is joined to the drawing's folder at every run, so a name with a folder part
    // does not nest into the previous one and an emptied name never climbs to the parent.
    ExcelFilePath = DxfDir + inputs.ExcelFileName;
    const ExcelWorkbookResult result = WriteExcelWorkbookFile(table, ExcelFilePath, ExcelTempFilePath, ui);
    ExcelFilePath = result.path;
    m_run.UnmergedRanges = result.unmergedRanges;
    return result.written;
}

bool BorvaneSession::GenerateNcPrograms(const CircleLines& table, const RunInputs& inputs, UserInteraction& ui)
{
    NcXYZ = ReadBlocks(table);
    return GenerateNcProgramsFrom(*NcXYZ, inputs, ui);
}

bool BorvaneSession::GenerateNcProgramsFrom(const qNcXYZ& blocks, const RunInputs& inputs, UserInteraction& ui)
{
    const QString folder = DxfDir + inputs.NcDirName;
    NcDataDir = folder + PathSeparator();
    MainProFilePath = NcDataDir + QStringLiteral("MainPro.nc");
    const NcProgramsResult result =
        m_run.FeatureMode ? ::GenerateFeatureNcPrograms(folder, m_run.Plan, m_run.Tools, FeatureNcTemplates(), inputs.MainONumberText,
                                                  inputs.SubONumberText, ui, m_run.Features.unassigned.size(),
                                                  inputs.Machine.value_or(DefaultMachineProfile()))
                    : ::GenerateNcPrograms(folder, blocks, NcTemplates(), inputs.MainONumberText, inputs.SubONumberText, ui,
                                           inputs.Machine ? &*inputs.Machine : nullptr);
    if (!result.written)
        return false;
    MainONumber = result.mainONumber;
    SubONumber = result.nextSubONumber;
    m_run.CycleTime = result.cycleTime;
    for (qsizetype g = 0; g < result.subProgramNames.size(); ++g)
        SubProgramNames[static_cast<size_t>(g)] = result.subProgramNames[g];
    return true;
}

BorvaneSession::PreparedKey BorvaneSession::KeyOf(const RunInputs& inputs) const
{
    PreparedKey key;
    key.path = DxfFilePath;
    key.drawing = StatusOf(DxfFilePath);
    key.arcs = inputs.Arcs;
    key.part = inputs.Part;
    key.order = inputs.Order;
    key.toolTable = inputs.ToolTablePath;
    if (!inputs.ToolTablePath.isEmpty())
        key.table = StatusOf(inputs.ToolTablePath);
    key.thickness = inputs.Thickness;
    return key;
}

bool BorvaneSession::PreparedKey::Serves(const PreparedKey& wanted) const
{
    // An outline read serves a run that needs none; everything else must be the same.
    const auto same = [](const std::optional<FileStatus>& a, const std::optional<FileStatus>& b) {
        return a && b && a->SameVersionAs(*b);
    };
    return path == wanted.path && same(drawing, wanted.drawing) && arcs == wanted.arcs && (part || !wanted.part) &&
           order == wanted.order && toolTable == wanted.toolTable && (toolTable.isEmpty() || same(table, wanted.table)) &&
           thickness == wanted.thickness;
}

bool BorvaneSession::Prepare(const RunInputs& inputs, RunObserver& events)
{
    const PreparedKey key = KeyOf(inputs);
    if (m_prepared && m_prepared->Serves(key)) {
        events.MemoChanged();
        return !m_run.Holes.empty(); // the memo's lines may have gone to the front end
    }
    m_prepared.reset();
    m_run.Table.clear();
    m_run.Holes = HoleTable{};
    m_run.Travel = TravelSummary{};
    m_run.FeatureMode = !inputs.ToolTablePath.isEmpty();
    m_run.Tools = ToolTable{};
    m_run.Features = Recognition{};
    m_run.Plan = MachiningPlan{};
    // A table that cannot be used stops the run before the drawing is even read.
    if (m_run.FeatureMode) {
        m_run.Tools = LoadToolTable(inputs.ToolTablePath);
        if (m_run.Tools.NeedsThickness() && !(inputs.Thickness && *inputs.Thickness > 0))
            throw ToolTableError(ToolTableError::Problem::ThicknessMissing,
                                 QStringLiteral("The tool table %1 drills through the plate (depth \"through\"), but no "
                                                "plate thickness was given.")
                                     .arg(inputs.ToolTablePath),
                                 inputs.ToolTablePath, 0, QStringLiteral("depth"));
    }
    try {
        ScanDxfCircles(
            inputs.Arcs, inputs.Part,
            [&events](qint64 done, qint64 total) {
                events.ScanProgress(done, total);
                return !events.CancelRequested();
            },
            m_run.FeatureMode);
    } catch (...) {
        events.MemoChanged();
        throw;
    }
    events.MemoChanged();
    if (!Memo.empty()) {
        std::vector<uint32_t>* memoHoles = inputs.MemoHoles && !m_run.FeatureMode ? &m_run.MemoHoles : nullptr;
        m_run.Table = BuildCircleTable(Memo, m_scannedHoles, m_run.Holes, memoHoles);
        m_run.Travel = ApplyDrillOrder(m_run.Table, m_run.Holes, inputs.Order, memoHoles);
        if (m_run.FeatureMode) {
            // Depths and kinds from the drawing's callouts where it has them.
            const std::vector<DrawnCentre> centres = GroupByCentre(std::move(m_drawn));
            CalloutReading callouts = TieCallouts(centres, m_annotations, m_run.Part.polylines);
            RecognitionInputs recognition;
            recognition.thickness = inputs.Thickness.value_or(0.0);
            recognition.words = std::move(callouts.words);
            m_run.Features = RecogniseCentres(centres, m_run.Tools, recognition);
            m_run.Features.loose = std::move(callouts.loose);
            m_run.Plan = PlanMachining(m_run.Features, m_run.Tools, inputs.Order, inputs.Thickness.value_or(0.0));
        }
    }
    std::vector<HoleRecord>().swap(m_scannedHoles);
    std::vector<DrawnCircle>().swap(m_drawn);
    std::vector<dxf::Annotation>().swap(m_annotations);
    m_prepared = key;
    return !Memo.empty();
}

bool BorvaneSession::PreviewDrawing(const RunInputs& inputs, RunObserver* observer)
{
    RunObserver silent;
    return Prepare(inputs, observer ? *observer : silent);
}

void BorvaneSession::ForgetPreview()
{
    m_prepared.reset();
}

void BorvaneSession::ReleaseRunData()
{
    m_prepared.reset();
    m_run.Table = CircleLines{};
    m_run.Holes = HoleTable{};
    std::vector<uint32_t>().swap(m_run.MemoHoles);
    NcXYZ = std::make_unique<qNcXYZ>();
    m_run.Tools = ToolTable{};
    m_run.Features = Recognition{};
    m_run.Plan = MachiningPlan{};
    m_run.Part = PartGeometry{};
    ReturnFreeMemory();
}

const RunResult& BorvaneSession::RunExtraction(const RunInputs& inputs, UserInteraction& ui, RunObserver* observer)
{
    RunObserver silent;
    RunObserver& events = observer ? *observer : silent;
    events.RunStarted();
    m_run.UnmergedRanges = 0;
    m_run.CycleTime = NcCycleTime{};
    m_run.Outcome = RunOutcome::Failed; // until the run ends otherwise
    const auto stopIfCancelled = [&events] {
        if (events.CancelRequested())
            throw BorvaneError(QStringLiteral("The run was cancelled."), ErrorKind::Cancelled);
    };
    try {
        const bool found = Prepare(inputs, events);
        // A preview serves the one run that follows it; a later run reads the drawing anew.
        m_prepared.reset();
        if (!found) {
            m_run.Outcome = RunOutcome::NoCircles;
            events.RunFinished(RunOutcome::NoCircles);
            return m_run;
        }
        events.WritingStarted();

        bool succeeded = true;
        {
            OutputText = inputs.Text;
            OutputExcel = inputs.Excel;
            OutputNcData = inputs.NcData;
            // O-numbers the controller cannot take stop the run before anything is written.
            if (OutputNcData) {
                const size_t tools = m_run.FeatureMode ? m_run.Plan.SubPrograms() : m_run.Holes.Tools().size();
                if (tools <= size_t(kMaxNcTools))
                    CheckONumberRange(ONumberFromText(inputs.MainONumberText), ONumberFromText(inputs.SubONumberText),
                                      static_cast<int>(tools), inputs.LongONumbers ? kLargestONumber : kLargestShortONumber);
                // And those the machine profile keeps for the control's own programs.
                if (m_run.FeatureMode || inputs.Machine) {
                    const MachineProfile profile = inputs.Machine.value_or(DefaultMachineProfile());
                    const bool subs = !m_run.FeatureMode || profile.layout == ProgramLayout::SubPrograms;
                    if (tools <= size_t(kMaxNcTools))
                        CheckProfileONumbers(profile, ONumberFromText(inputs.MainONumberText),
                                             ONumberFromText(inputs.SubONumberText), subs ? static_cast<int>(tools) : 0);
                    // And a tool the magazine cannot hold.
                    if (m_run.FeatureMode) {
                        CheckFeatureToolPockets(m_run.Plan, m_run.Tools, profile);
                    } else if (tools <= size_t(kMaxNcTools) && tools > size_t(profile.pockets)) {
                        const HoleRun beyond = m_run.Holes.Tools()[static_cast<size_t>(profile.pockets)];
                        CheckTablePockets(profile, tools, 2.0 * static_cast<double>(m_run.Holes.holes[beyond.first].r) / 1000.0,
                                          beyond.first + 1);
                    }
                }
            }
            // The block reader reads the table once, for the NC programs, on a thread of its own
            // while the text report and the workbook are written from the table's numbers.
            BlocksReadAhead blocks(m_run.Table, m_run.Holes);
            // A run that ends early keeps the blocks all the same, as when they were read first.
            const auto keepBlocks = qScopeGuard([&] {
                if (std::unique_ptr<qNcXYZ> read = blocks.TakeIfRead())
                    NcXYZ = std::move(read);
            });
            // One run at a time writes the outputs of a drawing; let go before the result is told.
            // A cancel while another run holds the lock ends the wait at once.
            std::optional<OutputLock> lock;
            const bool ownOutput = events.WritesOwnOutput();
            if (OutputText || OutputExcel || OutputNcData || ownOutput)
                lock.emplace(DxfFilePath, OutputLock::kWait, [&events, told = false]() mutable {
                    if (!told) { // asked only once the first try found the outputs held
                        told = true;
                        events.WaitingForOutputs();
                    }
                    return events.CancelRequested();
                });
            // Each output is whole or absent: the run stops only between them.
            const auto write = [&](RunOutput output, const QString& path, const auto& writer) {
                stopIfCancelled();
                events.OutputStarted(output, path);
                const bool written = writer();
                events.OutputFinished(output, written);
                if (!written)
                    succeeded = false;
            };
            if (OutputText)
                write(RunOutput::TextReport, DxfDir + inputs.TextFileName, [&] { return WriteTextReportFrom(m_run.Holes, inputs); });
            if (OutputExcel)
                write(RunOutput::Workbook, DxfDir + inputs.ExcelFileName, [&] { return WriteExcelWorkbook(m_run.Holes, inputs, ui); });
            NcXYZ = blocks.Take();
            if (OutputNcData)
                write(RunOutput::NcPrograms, DxfDir + inputs.NcDirName, [&] { return GenerateNcProgramsFrom(*NcXYZ, inputs, ui); });
            if (ownOutput) {
                stopIfCancelled();
                events.WriteOwnOutput();
            }
        }
        m_run.Outcome = succeeded ? RunOutcome::Succeeded : RunOutcome::Failed;
        events.RunFinished(m_run.Outcome);
        return m_run;
    } catch (const BorvaneError& error) {
        events.RunFailed(error);
        throw;
    } catch (const std::exception& error) {
        events.RunFailed(BorvaneError(QString::fromLocal8Bit(error.what())));
        throw;
    }
}
