#include "app/Messages.h"

#include "platform/BorvaneError.h"
#include "platform/UserInteraction.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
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
    case RunReport::Ending::Succeeded: return Succeeded;
    case RunReport::Ending::NoCircles: return NoCircles;
    case RunReport::Ending::Cancelled: return Cancelled;
    case RunReport::Ending::Failed:
    case RunReport::Ending::Error: return Failed;
    }
    return Failed;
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
                items << QStringLiteral("  %1: %2%3")
                             .arg(OutputName(out.kind), NativePath(out.path),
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

} // namespace

QString WordError(const BorvaneError& error)
{
    const QString path = NativePath(error.path());
    const QString reason = error.systemReason();
    switch (error.kind()) {
    case ErrorKind::CannotRead:
        return CannotRead.arg(path, WordReason(reason.isEmpty() ? error.message() : reason, false));
    case ErrorKind::CannotWrite:
        return CannotWrite.arg(path, WordReason(reason.isEmpty() ? error.message() : reason, true));
    case ErrorKind::BadDrawing:
        return error.line() > 0 ? BadDrawingAtLine.arg(path, ReasonBadDrawing).arg(error.line())
                                : BadDrawing.arg(path, ReasonBadDrawing);
    case ErrorKind::BadValue: return BadValue.arg(error.message());
    case ErrorKind::OutOfMemory: return OutOfMemory.arg(path);
    case ErrorKind::Cancelled: return Cancelled;
    case ErrorKind::OutputsBusy: return OutputsBusy.arg(path);
    case ErrorKind::Other: break;
    }
    return OtherError.arg(error.message());
}

QString WordFileOpenFailure(const FileOpenFailure& failure)
{
    QString reason;
    switch (failure.cause) {
    case FileOpenFailure::Cause::System:
        reason = failure.systemReason.isEmpty() ? ReasonUnknown : WordReason(failure.systemReason, failure.writing);
        break;
    case FileOpenFailure::Cause::NoName: reason = ReasonNoName; break;
    case FileOpenFailure::Cause::IsFolder: reason = ReasonIsFolder; break;
    case FileOpenFailure::Cause::IsTemplate: reason = ReasonIsTemplate; break;
    }
    return (failure.writing ? CannotWrite : CannotRead).arg(NativePath(failure.path), reason);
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
    return SeveralDone.arg(reports.size()).arg(succeeded) + QStringLiteral("\n") + blocks.join(QLatin1Char('\n'));
}

QStringList AllMessages()
{
    return {NoCircles, Succeeded, Failed, Cancelled, ExcelTemplateMissing, NcTemplateMissing, GuideMissing,
            AskCancelOnClose, ONumberMissing, ONumberTooLarge, NotAnInteger, UnexpectedError, SummaryWritten, SummarySkipped, SummaryFailed,
            SummaryNotReached, UnmergedRanges, SeveralDone, CannotRead, CannotWrite, BadDrawing, BadDrawingAtLine, BadValue,
            OutOfMemory, OtherError};
}

} // namespace WindowText
