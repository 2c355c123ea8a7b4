#include "cli/BatchRun.h"

#include "extract/FeatureHoleMap.h"
#include "extract/HoleMapInput.h"
#include "util/Utility.h"
#include "writers/HolePicture.h"
#include "writers/SetupSheet.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <exception>
#include <string>

namespace {

// "1 hole", "2 holes": a count with its noun.
QString Counted(qint64 count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

class BatchInteraction : public UserInteraction {
public:
    explicit BatchInteraction(bool yes) : m_yes(yes) {}

    MessageAnswer ShowMessage(const QString& text, MessageMode mode) override
    {
        Print(stderr, text);
        if (mode != MessageMode::OkCancel && mode != MessageMode::OkCancelAbort)
            return MessageAnswer::Ok;
        if (m_yes) {
            Print(stderr, QStringLiteral("  -> OK (--yes)"));
            return MessageAnswer::Ok;
        }
        Print(stderr, QStringLiteral("  -> Cancel (give --yes to answer OK)"));
        return MessageAnswer::Cancel;
    }
    // "File Open Error: No Open <path>", then why in English.
    void ShowFileOpenError(const FileOpenFailure& failure) override
    {
        QString reason;
        switch (failure.cause) {
        case FileOpenFailure::Cause::System: reason = failure.systemReason; break;
        case FileOpenFailure::Cause::NoName: reason = QStringLiteral("no file name given"); break;
        case FileOpenFailure::Cause::IsFolder: reason = QStringLiteral("a folder of that name exists"); break;
        case FileOpenFailure::Cause::NotRegularFile: reason = QStringLiteral("it is not a regular file"); break;
        case FileOpenFailure::Cause::IsTemplate: reason = QStringLiteral("it is the template itself"); break;
        }
        Print(stderr, QStringLiteral("File Open Error: No Open ") + failure.path +
                          (reason.isEmpty() ? QString() : QStringLiteral(" (%1%2)").arg(failure.writing ? QStringLiteral("cannot write: ") : QStringLiteral("cannot read: "), reason)));
    }

    // The writers' questions, in English, answered from --yes as the others are.
    MessageAnswer Ask(Question question, const QString& path) override
    {
        const QString text = question == Question::ReplaceWorkbook
                                 ? QStringLiteral("The workbook %1 exists: replace it? (the old one goes to the trash)")
                                 : QStringLiteral("The NC folder %1 exists: write the new NC programs into it? (the old "
                                                  "ones go to the trash; other files stay)");
        return ShowMessage(text.arg(path), MessageMode::OkCancel);
    }
    void TellTooManyTools(size_t diameters, int limit) override
    {
        Print(stderr, QStringLiteral("borvane-batch: the drawing has %1 hole diameters; NC programs can be made for at most "
                                     "%2 (one tool each): no NC programs were written")
                          .arg(diameters)
                          .arg(limit));
    }

private:
    bool m_yes;
};

// Lists the circles when asked, and says the run's result on standard output.
class BatchObserver : public RunObserver {
public:
    BatchObserver(const BorvaneSession& session, const Options& options)
        : m_session(session), m_list(options.list), m_options(options)
    {
    }
    // The hole map's picture is written with the other outputs, under the same lock.
    bool WritesOwnOutput() override { return m_options.picture || m_options.setupSheet; }
    void WriteOwnOutput() override
    {
        // In the feature mode the map shows the features by the shop's tools.
        const auto map = [this] {
            return m_session.Result().FeatureMode ? HoleMapFromPlan(m_session.Result().Features, m_session.Result().Plan, m_session.Result().Tools, m_session.Result().Part)
                                         : HoleMapFromTable(m_session.Result().Holes, m_session.Result().Part);
        };
        if (m_options.picture) {
            const QString path = AbsolutePath(*m_options.picture);
            WriteHolePicture(map(), path, m_options.pictureSize);
            Print(stdout, QStringLiteral("picture: ") + path);
        }
        if (m_options.setupSheet && m_session.Result().FeatureMode) {
            const QString path = AbsolutePath(*m_options.setupSheet);
            const RunResult& result = m_session.Result();
            SetupSheet sheet = FeatureSetupSheet(map(), result.Tools, result.Features, result.Plan, result.CycleTime);
            sheet.drawing = m_session.DxfFileName;
            sheet.date = QDate::currentDate().toString(Qt::ISODate);
            WriteSetupSheet(path, sheet);
            Print(stdout, QStringLiteral("setup sheet: ") + path);
        }
    }
    void MemoChanged() override
    {
        if (!m_list)
            return;
        std::string out;
        for (size_t i = 0; i < m_session.Memo.size(); ++i) {
            out.append(m_session.Memo.at(i));
            out.push_back('\n');
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
    }
    void OutputFinished(RunOutput output, bool written) override
    {
        // The place as written (a macro-enabled template makes the workbook .xlsm).
        const QString path = output == RunOutput::TextReport ? m_session.TextFilePath
                             : output == RunOutput::Workbook ? m_session.ExcelFilePath
                                                             : QDir::toNativeSeparators(QDir::cleanPath(m_session.NcDataDir));
        (written ? m_written : m_notWritten).append(path);
        if (output == RunOutput::Workbook && written && m_session.Result().UnmergedRanges > 0)
            Print(stderr, QStringLiteral("borvane-batch: split %1 of the sheet \"Data\" in %2, "
                                         "because circles were written into %3")
                              .arg(Counted(m_session.Result().UnmergedRanges, "merged cell range", "merged cell ranges"),
                                   m_session.ExcelFilePath,
                                   m_session.Result().UnmergedRanges == 1 ? QStringLiteral("it") : QStringLiteral("them")));
    }
    // The drawing's closing line: what was written, and what was not.
    void RunFinished(RunOutcome outcome) override
    {
        const QString written = m_written.join(QStringLiteral(", "));
        switch (outcome) {
        case RunOutcome::Succeeded:
            Print(stdout, m_written.isEmpty() ? QStringLiteral("done: nothing to write (every output is off)")
                                              : QStringLiteral("done, written: ") + written);
            break;
        case RunOutcome::Failed:
            Print(stdout, QStringLiteral("not done: %1; not written: %2")
                              .arg(m_written.isEmpty() ? QStringLiteral("nothing written") : QStringLiteral("written: ") + written,
                                   m_notWritten.join(QStringLiteral(", "))));
            break;
        case RunOutcome::NoCircles: Print(stdout, QStringLiteral("no circles in the drawing: nothing written")); break;
        }
    }

private:
    const BorvaneSession& m_session;
    bool m_list;
    const Options& m_options;
    QStringList m_written, m_notWritten;
};

void PrintSkipped(const SkippedShapes& skipped)
{
    QStringList parts;
    const auto add = [&parts](size_t count, const char* one, const char* many) {
        if (count)
            parts.append(Counted(static_cast<qint64>(count), one, many));
    };
    add(skipped.ellipses, "circle turned into an ellipse", "circles turned into ellipses");
    add(skipped.tilted, "tilted circle", "tilted circles");
    add(skipped.paperSpace, "paper-space circle", "paper-space circles");
    add(skipped.nonPositiveRadius, "circle with a radius of 0 or less", "circles with a radius of 0 or less");
    add(skipped.missingBlocks, "reference to an undefined block", "references to undefined blocks");
    if (!parts.isEmpty())
        Print(stderr, QStringLiteral("borvane-batch: left out ") + parts.join(QStringLiteral(", ")));
}

// The travel within each tool before and after the drilling order (only when it reordered).
void PrintTravel(const TravelSummary& travel)
{
    if (travel.tools.empty())
        return;
    QString text;
    for (size_t t = 0; t < travel.tools.size(); ++t) {
        const ToolTravel& tool = travel.tools[t];
        text += QStringLiteral("travel T%1 D=%2 %3: %4 -> %5 mm\n")
                    .arg(t + 1, 2, 10, QLatin1Char('0'))
                    .arg(tool.diameter, 0, 'f', 3)
                    .arg(Counted(static_cast<qint64>(tool.holes), "hole", "holes"))
                    .arg(tool.before, 0, 'f', 1)
                    .arg(tool.after, 0, 'f', 1);
    }
    text += QStringLiteral("travel total (%1): %2 -> %3 mm")
                .arg(QString::fromLatin1(DrillOrderName(travel.order).data(),
                                         static_cast<qsizetype>(DrillOrderName(travel.order).size())))
                .arg(travel.totalBefore, 0, 'f', 1)
                .arg(travel.totalAfter, 0, 'f', 1);
    Print(stdout, text);
}

QString Millimetres(Milli value)
{
    std::string text;
    AppendMilli(text, value);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// What one tool-table row makes: "tapped hole M6x1.000", "counterbore D11.000 over D6.600".
QString FeatureName(const FeatureCount& count, const ToolTable& table)
{
    const ToolRow& row = table.rows[count.row];
    const QString dia = Millimetres(row.diaMilli);
    const QString predrill = row.predrillMilli ? Millimetres(*row.predrillMilli) : QString();
    switch (count.kind) {
    case FeatureKind::Drilled: return QStringLiteral("drilled hole D%1").arg(dia);
    case FeatureKind::Reamed: return QStringLiteral("reamed hole D%1").arg(dia);
    case FeatureKind::Counterbore: return QStringLiteral("counterbore D%1 over D%2").arg(dia, predrill);
    case FeatureKind::Countersink: return QStringLiteral("countersink D%1 over D%2").arg(dia, predrill);
    case FeatureKind::Tapped:
        return QStringLiteral("tapped hole M%1x%2").arg(QString::number(row.dia), QString::number(row.pitch.value_or(0)));
    }
    return QString();
}

QString Plural(size_t count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

// Why a hole is not machined, as the batch says it.
QString UnassignedReasonWords(UnassignedReason reason, const ToolTable& table)
{
    switch (reason) {
    case UnassignedReason::NoTool: return QStringLiteral("no row of the tool table %1 fits").arg(table.path);
    case UnassignedReason::Ambiguous: return QStringLiteral("more than one row would fit");
    case UnassignedReason::NoTapForPitch: return QStringLiteral("no tap row has this thread's size and pitch");
    case UnassignedReason::TapFeed: return QStringLiteral("the tap's F is not S x pitch");
    case UnassignedReason::NoThickness: return QStringLiteral("it goes through and no plate thickness was given");
    case UnassignedReason::BreaksThrough: return QStringLiteral("blind, but it would break through the plate");
    case UnassignedReason::ThinFloor: return QStringLiteral("it would leave less than 1.0 mm of floor");
    case UnassignedReason::TapBelowPredrill:
        return QStringLiteral("the tap would end less than one pitch above its drill's full diameter");
    case UnassignedReason::CalloutNotUnderstood: return QStringLiteral("the callout is not understood");
    case UnassignedReason::CalloutDisagrees: return QStringLiteral("the callout disagrees with the drawn circles");
    case UnassignedReason::CalloutAmbiguous: return QStringLiteral("it cannot be told which callout covers it");
    case UnassignedReason::BackSide: return QStringLiteral("machined from the back: another setup");
    case UnassignedReason::OtherView: return QStringLiteral("another view of the part, with no callout");
    }
    return QString();
}

// The features found (standard output) and the holes no row machines (standard error, with
// every place); true when there are such holes.
bool PrintFeatures(const BorvaneSession& session)
{
    if (session.Result().InchesConverted)
        Print(stderr, QStringLiteral("borvane-batch: the drawing is in inches ($INSUNITS 1): read in millimetres (x 25.4)"));
    QStringList made;
    for (const FeatureCount& count : CountFeatures(session.Result().Features))
        made << QStringLiteral("%1: %2").arg(FeatureName(count, session.Result().Tools), Plural(count.count, "place", "places"));
    if (!made.isEmpty())
        Print(stdout, QStringLiteral("features: ") + made.join(QStringLiteral("; ")));
    // Callouts that point at no hole are applied nowhere: the drawing may mean a hole not drawn.
    const std::vector<LooseCallout>& loose = session.Result().Features.loose;
    if (!loose.empty()) {
        QString text = QStringLiteral("borvane-batch: %1 at no hole, applied nowhere:\n")
                           .arg(Plural(loose.size(), "callout points", "callouts point"));
        for (const LooseCallout& callout : loose) {
            text += QStringLiteral("  \"%1\" at X%2 Y%3").arg(callout.text, Millimetres(ToMilli(callout.x)), Millimetres(ToMilli(callout.y)));
            if (!callout.problem.isEmpty())
                text += QStringLiteral(" (not understood: %1)").arg(callout.problem);
            text += u'\n';
        }
        Print(stderr, text.chopped(1));
    }
    if (session.Result().Features.unassigned.empty())
        return false;
    QString text = QStringLiteral("borvane-batch: %1 not machined:\n")
                       .arg(Plural(session.Result().Features.unassigned.size(), "hole is", "holes are"));
    for (const UnassignedGroup& group : GroupUnassigned(session.Result().Features)) {
        QStringList sizes;
        for (const Milli d : group.diameters)
            sizes << QStringLiteral("D") + Millimetres(d);
        QString seen = group.diameters.size() == 1 ? QStringLiteral("a circle of %1").arg(sizes.first())
                                                   : QStringLiteral("concentric circles %1").arg(sizes.join(u'/'));
        for (const Milli d : group.threadArcs)
            seen += QStringLiteral(" with a thread arc of D%1").arg(Millimetres(d));
        if (!group.callout.isEmpty())
            seen += QStringLiteral(" called out \"%1\"").arg(QString(group.callout).replace(u'\n', u' '));
        text += QStringLiteral("  %1 (%2), %3:")
                    .arg(seen, UnassignedReasonWords(group.reason, session.Result().Tools),
                         Plural(group.centres.size(), "place", "places"));
        for (const auto& [x, y] : group.centres)
            text += QStringLiteral(" X%1 Y%2").arg(Millimetres(x), Millimetres(y));
        text += u'\n';
    }
    Print(stderr, text);
    return true;
}

} // namespace

void Print(std::FILE* stream, const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!out.endsWith(u'\n'))
        out.append(u'\n');
    const QByteArray bytes = out.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

QString AbsolutePath(const QString& path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

std::unique_ptr<UserInteraction> MakeBatchInteraction(bool yes)
{
    return std::make_unique<BatchInteraction>(yes);
}

int RunDrawing(BorvaneSession& session, const Options& options, const QString& path, UserInteraction& ui)
{
    session.TakeDrop(path);
    RunInputs inputs = options.inputs;
    inputs.TextFileName = options.textName ? *options.textName : FileNamePart(session.TextFilePath);
    inputs.ExcelFileName = options.excelName ? *options.excelName : FileNamePart(session.ExcelFilePath);
    inputs.MainONumberText = ZeroPadded(session.MainONumber, 4);
    inputs.SubONumberText = ZeroPadded(session.SubONumber, 4);
    inputs.Part = options.picture || options.setupSheet; // the outline costs time only when it is drawn
    if (options.tools) {
        inputs.ToolTablePath = *options.tools;
        inputs.Thickness = options.thickness;
    }

    Print(stdout, session.DxfFilePath + QLatin1Char(':'));
    BatchObserver observer(session, options);
    try {
        const RunOutcome outcome = session.RunExtraction(inputs, ui, &observer).Outcome;
        PrintSkipped(session.Result().Skipped);
        if (options.list)
            PrintTravel(session.Result().Travel);
        const bool unassigned = session.Result().FeatureMode && outcome != RunOutcome::NoCircles && PrintFeatures(session);
        switch (outcome) {
        case RunOutcome::Succeeded: return unassigned ? Unassigned : Success;
        case RunOutcome::Failed: return WriterFailed;
        case RunOutcome::NoCircles: return NoCircles;
        }
    } catch (const ScanError& e) {
        Print(stderr, QStringLiteral("borvane-batch: ") + e.message());
        return BadInput;
    } catch (const ToolTableError& e) { // refused before anything was written
        Print(stderr, QStringLiteral("borvane-batch: ") + e.message());
        return BadInput;
    } catch (const ONumberRangeError& e) { // refused before anything was written
        Print(stderr, QStringLiteral("borvane-batch: ") + e.message());
        return BadInput;
    } catch (const BorvaneError& e) {
        Print(stderr, QStringLiteral("borvane-batch: ") + e.message());
        return WriterFailed;
    } catch (const std::exception& e) {
        Print(stderr, QStringLiteral("borvane-batch: ") + QString::fromLocal8Bit(e.what()));
        return WriterFailed;
    }
    return WriterFailed;
}
