#include "app/Messages.h"

#include "dialogs/ToolTableDialog.h"

#include "extract/DrawingReader.h"
#include "platform/BorvaneError.h"
#include "platform/FileFault.h"
#include "platform/TemplateLocation.h"
#include "platform/UserInteraction.h"
#include "platform/xlsx/WorkbookError.h"
#include "util/Utility.h"
#include "writers/NcPlot.h"
#include "writers/NcProof.h"

#include <QDir>
#include <QHash>
#include <QFileInfo>

#include <cerrno>
#include <exception>
#include <cstring>

namespace WindowText {

namespace {

// The system's reason in a machinist's words, where we know it; else as the system gave it.
QString WordReason(const QString& reason, bool writing)
{
    struct Known {
        int error;
        QString words;
    };
    const Known known[] = {
        {EACCES, writing ? ReasonNoPermissionWrite : ReasonNoPermissionRead},
        {EPERM, writing ? ReasonNoPermissionWrite : ReasonNoPermissionRead},
        {ENOENT, ReasonMissing},
        {ENOSPC, ReasonDiskFull},
        {EROFS, ReasonReadOnly},
        {EISDIR, ReasonIsFolder},
        {EFBIG, ReasonTooLarge},
        {EDQUOT, ReasonQuota},
    };
    // The core gives the reason as the system words it (strerror in this locale).
    for (const Known& k : known)
        if (reason == QString::fromLocal8Bit(std::strerror(k.error)))
            return k.words;
    return reason;
}

QString NativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Why a file could not be used: a cause of the file's own, else the system's reason.
QString WordCause(FileOpenFailure::Cause cause, const QString& systemReason, bool writing)
{
    switch (cause) {
    case FileOpenFailure::Cause::System: break;
    case FileOpenFailure::Cause::NoName: return ReasonNoName;
    case FileOpenFailure::Cause::IsFolder: return ReasonIsFolder;
    case FileOpenFailure::Cause::NotRegularFile: return ReasonNotRegularFile;
    case FileOpenFailure::Cause::IsTemplate: return ReasonIsTemplate;
    }
    return systemReason.isEmpty() ? ReasonUnknown : WordReason(systemReason, writing);
}

QString WordDamage(const WorkbookError& error)
{
    switch (error.damage()) {
    case WorkbookError::Damage::Archive: return DamagedArchive;
    case WorkbookError::Damage::MissingPart: return DamagedPartMissing.arg(error.detail());
    case WorkbookError::Damage::UnreadablePart: return DamagedPartUnreadable.arg(error.detail());
    case WorkbookError::Damage::NotXml: return DamagedPartNotXml.arg(error.detail());
    case WorkbookError::Damage::BadSheet: return DamagedSheet.arg(error.detail());
    }
    return DamagedArchive;
}

// A failure of the Excel template (read, checked, filled) or of the workbook being written.
QString WordWorkbookError(const WorkbookError& error)
{
    using Kind = WorkbookError::Kind;
    const QString path = NativePath(error.path());
    switch (error.kind()) {
    case Kind::NoSuchFile: return TemplateCannotRead.arg(path, ReasonMissing);
    case Kind::NotARegularFile: return TemplateCannotRead.arg(path, ReasonNotRegularFile);
    case Kind::Unreadable: return TemplateCannotRead.arg(path, WordCause(FileOpenFailure::Cause::System, error.systemReason(), false));
    case Kind::NotAWorkbook: return TemplateNotAWorkbook.arg(path);
    case Kind::EncryptedOrLegacy: return TemplateEncryptedOrLegacy.arg(path);
    case Kind::Damaged: return TemplateDamaged.arg(path, WordDamage(error));
    case Kind::TooLarge: return error.detail().isEmpty() ? SheetFull.arg(path) : TemplateTooLarge.arg(path, error.detail());
    case Kind::NoSheet: return TemplateNoSheet.arg(path, error.detail());
    case Kind::SharedFormulaCell: return TemplateSharedFormula.arg(path, error.detail());
    case Kind::FormMismatch: return WorkbookFormMismatch.arg(path, NativePath(error.detail()));
    case Kind::OutputReadOnly:
    case Kind::OutputFull:
    case Kind::OutputFailed: return CannotWrite.arg(path, WordCause(error.fileCause(), error.systemReason(), true));
    }
    return OtherError.arg(error.message());
}

// A drawing the reader refused: worded by what the reader found wrong, when the error carries
// the reader's own; empty otherwise.
QString WordDrawingError(const BorvaneError& error)
{
    const auto* nested = dynamic_cast<const std::nested_exception*>(&error);
    if (!nested || !nested->nested_ptr())
        return QString();
    try {
        nested->rethrow_nested();
    } catch (const ReaderError& e) {
        using Kind = ReaderError::Kind;
        const QString path = NativePath(error.path());
        const QString place = (e.unit() == ReaderError::Unit::Byte ? AtByte : AtLine).arg(e.at());
        switch (e.kind()) {
        case Kind::NotThisFormat: return DrawingNotDxf.arg(path);
        case Kind::CutOff: return DrawingCutOff.arg(path, place);
        case Kind::BadNumber: return DrawingBadNumber.arg(path, place);
        case Kind::MissingValue: return DrawingMissingValue.arg(path, place);
        case Kind::BlockCycle: return DrawingBlockCycle.arg(path, place);
        case Kind::TooDeep: return DrawingTooDeep.arg(path, place);
        case Kind::TooMany: return DrawingTooMany.arg(path, place);
        }
    } catch (...) {
    }
    return QString();
}

QString OutputName(OutputReport::Kind kind)
{
    switch (kind) {
    case OutputReport::Kind::TextReport: return OutputTextReport;
    case OutputReport::Kind::Workbook: return OutputWorkbook;
    case OutputReport::Kind::NcPrograms: return OutputNcPrograms;
    }
    return QString();
}

QString Heading(const RunReport& report)
{
    switch (report.ending) {
    case RunReport::Ending::Succeeded:
        return report.notMachined > 0 ? NotMachinedHeading.arg(report.notMachined) : Succeeded;
    case RunReport::Ending::NoCircles: return NoCircles;
    case RunReport::Ending::Cancelled: return Cancelled;
    case RunReport::Ending::Failed:
    case RunReport::Ending::Error: return Failed;
    }
    return Failed;
}

// The O-numbers of written NC programs, as "（メイン O1000、サブ O1001–O1003）"; else empty.
QString ONumbersOf(const OutputReport& out)
{
    if (out.kind != OutputReport::Kind::NcPrograms || out.status != OutputReport::Status::Written || out.mainONumber <= 0)
        return QString();
    const auto name = [](int number) { return QStringLiteral("O") + ZeroPadded(number, 4); };
    const QString subs = out.lastSubONumber > out.firstSubONumber
                             ? name(out.firstSubONumber) + QStringLiteral("–") + name(out.lastSubONumber)
                             : name(out.firstSubONumber);
    return QStringLiteral("（") + ONumbersWritten.arg(ZeroPadded(out.mainONumber, 4), subs) +
           QStringLiteral("）");
}

// The lists below the heading: written, skipped, failed, not reached.
QString Details(const RunReport& report)
{
    QStringList lines;
    if (report.ending == RunReport::Ending::Error && !report.error.isEmpty())
        lines << report.error;
    const auto list = [&](OutputReport::Status status, const QString& title) {
        QStringList items;
        for (const OutputReport& out : report.outputs)
            if (out.status == status)
                items << QStringLiteral("  %1: %2%3%4")
                             .arg(OutputName(out.kind), NativePath(out.path), ONumbersOf(out),
                                  out.reason.isEmpty() ? QString() : QStringLiteral("\n    ") + out.reason);
        if (!items.isEmpty())
            lines << title << items;
    };
    list(OutputReport::Status::Written, SummaryWritten);
    list(OutputReport::Status::SkippedByAnswer, SummarySkipped);
    list(OutputReport::Status::Failed, SummaryFailed);
    if (report.ending == RunReport::Ending::Error || report.ending == RunReport::Ending::Cancelled)
        list(OutputReport::Status::NotWritten, SummaryNotReached);
    if (report.unmergedRanges > 0)
        lines << UnmergedRanges.arg(report.unmergedRanges);
    if (!report.note.isEmpty())
        lines << report.note;
    return lines.join(QLatin1Char('\n'));
}

// What an NC proof's rule means, in the window's words; the rule's own name where none is given.
QString WordNcProofRule(const QString& rule)
{
    static const QHash<QString, QString> words = {
        {QStringLiteral("hole-missing"), QStringLiteral("加工されない穴があります")},
        {QStringLiteral("hole-extra"), QStringLiteral("図面にない位置か、別の工具の位置を加工します")},
        {QStringLiteral("hole-twice"), QStringLiteral("同じ穴を 2 回加工します")},
        {QStringLiteral("hole-data"), QStringLiteral("工具表と違う条件（深さ、R、Q、P、S、F、H、サイクル）で加工します")},
        {QStringLiteral("rigid-tap"), QStringLiteral("タップの直前に M29 がありません")},
        {QStringLiteral("spindle-stopped"), QStringLiteral("主軸が止まったまま加工します")},
        {QStringLiteral("wrong-direction"), QStringLiteral("主軸の回転方向がサイクルと合いません")},
        {QStringLiteral("cycle-across-tool-change"), QStringLiteral("固定サイクルを G80 で取り消さずに工具を交換します")},
        {QStringLiteral("cycle-at-tool-position"), QStringLiteral("工具の今の位置で固定サイクルを実行します")},
        {QStringLiteral("below-top"), QStringLiteral("サイクルの外で R 点より下へ動きます")},
        {QStringLiteral("no-g43-before-z"), QStringLiteral("工具長補正 G43 の前に Z を動かします")},
        {QStringLiteral("missing-program"), QStringLiteral("呼び出すプログラムがありません")},
        {QStringLiteral("unreadable"), QStringLiteral("制御装置が読めない語があります")},
        {QStringLiteral("comment"), QStringLiteral("コメントの括弧が閉じていません")},
        {QStringLiteral("word-twice"), QStringLiteral("同じアドレスが 1 ブロックに 2 回あります")},
        {QStringLiteral("decimal-point"), QStringLiteral("小数点の有無が誤っています")},
        {QStringLiteral("unknown-code"), QStringLiteral("穴あけに使わない G/M コードがあります")},
        {QStringLiteral("unsupported"), QStringLiteral("円弧や他の平面（G02/G03、G18/G19）は扱えません")},
        {QStringLiteral("inches"), QStringLiteral("インチ指定（G20）です")},
        {QStringLiteral("two-motion-codes"), QStringLiteral("1 ブロックに動きのコードが 2 つあります")},
        {QStringLiteral("no-units"), QStringLiteral("G21 の前に穴を加工します")},
        {QStringLiteral("no-work-offset"), QStringLiteral("ワーク座標系（G54-G59）の前に穴を加工します")},
        {QStringLiteral("no-tool"), QStringLiteral("工具交換（T M06）の前に穴を加工します")},
        {QStringLiteral("no-length-offset"), QStringLiteral("工具長補正 G43 H がないか、別の工具の H です")},
        {QStringLiteral("negative-length-offset"), QStringLiteral("G44 を使っています")},
        {QStringLiteral("cycle-at-end"), QStringLiteral("固定サイクルを取り消さずにプログラムを終えます")},
        {QStringLiteral("no-feed"), QStringLiteral("送り F がありません")},
        {QStringLiteral("cycle-data"), QStringLiteral("固定サイクルの Z、R、Q が足りないか誤っています")},
        {QStringLiteral("unknown-position"), QStringLiteral("位置の分からないところから動きます")},
        {QStringLiteral("move-without-motion"), QStringLiteral("G00/G01 なしで軸を動かします")},
        {QStringLiteral("call-depth"), QStringLiteral("サブプログラムの呼び出しが深すぎます")},
        {QStringLiteral("block-limit"), QStringLiteral("ブロックが多すぎます（終わらない繰り返しかもしれません）")},
        {QStringLiteral("program-end"), QStringLiteral("プログラムの終わり（M30、M99）が誤っています")},
    };
    return words.value(rule, rule);
}

QString WordNcProofError(const NcProofError& error)
{
    const QString details = error.rule() + QStringLiteral(": ") + error.detail();
    if (error.line() > 0)
        return NcProofFailed.arg(NativePath(error.path()), QString::number(error.line()), error.block(), WordNcProofRule(error.rule()),
                                 details);
    return NcProofFailedNoBlock.arg(NativePath(error.path()), WordNcProofRule(error.rule()), details);
}

} // namespace

QString WordNcRule(const QString& rule)
{
    return WordNcProofRule(rule);
}

QString WordNcDifference(NcEventStatus status)
{
    switch (status) {
    case NcEventStatus::NotMachined: return QStringLiteral("図面の穴を加工していません");
    case NcEventStatus::NoHole: return QStringLiteral("図面に穴のない位置を加工します");
    case NcEventStatus::WrongTool: return QStringLiteral("穴と径の違う工具です");
    case NcEventStatus::WrongDepth: return QStringLiteral("深さが図面の加工と違います");
    case NcEventStatus::BelowPlate: return QStringLiteral("板の下まで深く加工します");
    case NcEventStatus::Twice: return QStringLiteral("同じ工具で同じ穴を二度加工します");
    case NcEventStatus::Plain: break;
    }
    return QStringLiteral("図面との違い");
}

QString WordError(const BorvaneError& error)
{
    // The error arrives as thrown (by reference), so its own type still tells its kind.
    if (const auto* workbook = dynamic_cast<const WorkbookError*>(&error))
        return WordWorkbookError(*workbook);
    if (const auto* table = dynamic_cast<const ToolTableError*>(&error))
        return ToolTableProblemText(*table);
    if (const auto* proof = dynamic_cast<const NcProofError*>(&error))
        return WordNcProofError(*proof);
    const QString path = NativePath(error.path());
    const QString reason = error.systemReason();
    const FileOpenFailure::Cause cause = FileFaultError::CauseOf(error);
    // A cause of the file's own, else the system's reason, else (as a last resort) the text.
    const auto why = [&](bool writing) {
        return cause != FileOpenFailure::Cause::System ? WordCause(cause, reason, writing)
                                                       : WordReason(reason.isEmpty() ? error.message() : reason, writing);
    };
    switch (error.kind()) {
    case ErrorKind::CannotRead: return CannotRead.arg(path, why(false));
    case ErrorKind::CannotWrite: return CannotWrite.arg(path, why(true));
    case ErrorKind::BadDrawing:
        if (const QString worded = WordDrawingError(error); !worded.isEmpty())
            return worded;
        return error.line() > 0 ? BadDrawingAtLine.arg(path, ReasonBadDrawing).arg(error.line())
                                : BadDrawing.arg(path, ReasonBadDrawing);
    case ErrorKind::BadValue: return BadValue.arg(error.message());
    case ErrorKind::OutOfMemory: return OutOfMemory.arg(path);
    case ErrorKind::Cancelled: return Cancelled;
    case ErrorKind::OutputsBusy: return OutputsBusy.arg(path);
    case ErrorKind::NcProofFailed: return OtherError.arg(error.message());
    case ErrorKind::Other: break;
    }
    return OtherError.arg(error.message());
}

QString WordMissingTemplates(bool workbook, const QString& missingPath, const QString& exeDir)
{
    const auto folder = [](const QString& dir) {
        const QString native = NativePath(dir);
        return native.endsWith(QDir::separator()) ? native : native + QDir::separator();
    };
    const QString places = QStringList{QStringLiteral("  %1（%2）").arg(folder(exeDir), TemplatePlaceBesideProgram),
                                       QStringLiteral("  %1（%2）").arg(folder(UserTemplateDir()), TemplatePlaceUserFolder),
                                       QStringLiteral("  %1（%2）").arg(folder(InstalledTemplateDir(exeDir)), TemplatePlaceInstalled)}
                               .join(QLatin1Char('\n'));
    return (workbook ? ExcelTemplateMissing : NcTemplateMissing) + QStringLiteral("\r\n") + NativePath(missingPath) +
           QStringLiteral("\n") + TemplatesMissing.arg(places, folder(UserTemplateDir()));
}

QString WordFileOpenFailure(const FileOpenFailure& failure)
{
    return (failure.writing ? CannotWrite : CannotRead)
        .arg(NativePath(failure.path), WordCause(failure.cause, failure.systemReason, failure.writing));
}

QString Summary(const RunReport& report)
{
    const QString details = Details(report);
    return details.isEmpty() ? Heading(report) : Heading(report) + QStringLiteral("\n") + details;
}

QString Summary(const QList<RunReport>& reports)
{
    if (reports.size() == 1)
        return Summary(reports.first());
    qsizetype succeeded = 0;
    QStringList blocks;
    for (const RunReport& report : reports) {
        if (report.ending == RunReport::Ending::Succeeded)
            ++succeeded;
        QString block = QStringLiteral("■ %1: %2").arg(QFileInfo(report.drawing).fileName(),
                                                        Heading(report).section(QStringLiteral("\r\n"), 0, 0));
        const QString details = Details(report);
        if (!details.isEmpty())
            block += QStringLiteral("\n") + details;
        blocks << block;
    }
    const QString done = SeveralDone.arg(reports.size()).arg(succeeded) + QStringLiteral("\n") + blocks.join(QLatin1Char('\n'));
    const size_t left = NotMachined(reports);
    return left > 0 ? NotMachinedHeading.arg(left) + QStringLiteral("\n") + done : done;
}

size_t NotMachined(const QList<RunReport>& reports)
{
    size_t left = 0;
    for (const RunReport& report : reports)
        left += report.notMachined;
    return left;
}

QStringList AllMessages()
{
    return {NoCircles, Succeeded, NotMachinedHeading, LooseCallouts, Failed, Cancelled, ExcelTemplateMissing, NcTemplateMissing, TemplatesMissing, GuideMissing,
            FileNameMissing, ArcsNotRead, DrawingNotDxf, DrawingCutOff, DrawingBadNumber, DrawingMissingValue, DrawingBlockCycle,
            DrawingTooDeep, DrawingTooMany,
            AskCancelOnClose, ONumberMissing, ONumberTooLarge, NotAnInteger, UnexpectedError, SummaryWritten, SummarySkipped, SummaryFailed,
            SummaryNotReached, UnmergedRanges, SkippedNote, SeveralDone, CannotRead, CannotWrite, BadDrawing, BadDrawingAtLine, BadValue,
            OutOfMemory, OtherError, TemplateCannotRead, TemplateNotAWorkbook, TemplateEncryptedOrLegacy, TemplateDamaged,
            TemplateTooLarge, SheetFull, TemplateNoSheet, TemplateSharedFormula, WorkbookFormMismatch, NcProofFailed,
            NcProofFailedNoBlock};
}

QString OpenDialogFilter()
{
    QStringList filters, every;
    for (const DrawingFormat& format : DrawingFormats()) {
        const QString patterns = DrawingFilePatterns(format);
        filters << OpenDialogFormat.arg(format.name, patterns);
        every << patterns;
    }
    if (filters.size() > 1)
        filters.prepend(OpenDialogEveryDrawing.arg(every.join(QLatin1Char(' '))));
    filters << OpenDialogAllFiles;
    return filters.join(QStringLiteral(";;"));
}

QString WordQuestion(Question question)
{
    switch (question) {
    case Question::ReplaceWorkbook: return ReplaceWorkbookQuestion;
    case Question::WriteIntoNcFolder: return NcFolderExistsQuestion;
    }
    return QString();
}

} // namespace WindowText
