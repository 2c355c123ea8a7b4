#include "cli/BatchCheck.h"

#include "cli/BatchRun.h"
#include "extract/NcCheck.h"
#include "extract/ScanError.h"

#include <QDir>

namespace {

QString Mm(Milli value)
{
    std::string text;
    AppendMilli(text, value);
    return QString::fromLatin1(text);
}

QString Plural(size_t count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

// "O1001:12: wrong-tool X10.000 Y20.000: T08 (drill D5.000) machines ..."
QString Line(const NcCheckResult& result, const NcDifference& d)
{
    QString kind = QLatin1String(NcDifferenceName(d.kind));
    if (d.kind == NcDifferenceKind::ControlFault)
        kind += QStringLiteral(" (%1)").arg(QLatin1String(nccontrol::RuleName(d.rule)));
    const QString place = d.hasPlace ? QStringLiteral(" X%1 Y%2").arg(Mm(d.x), Mm(d.y)) : QString();
    return QStringLiteral("%1: %2%3: %4").arg(result.Where(d.where), kind, place, d.detail);
}

QString Summary(const NcCheckResult& result)
{
    QString text = QStringLiteral("%1 of the drawing's %2 machined, %3")
                       .arg(result.machinedPlaces)
                       .arg(Plural(result.drawingPlaces, "hole place", "hole places"),
                            Plural(result.run.holes.size(), "hole event", "hole events"));
    if (result.Clean())
        return text + QStringLiteral("; no differences: every hole of the drawing is machined, nothing else");
    QStringList parts;
    const auto add = [&](NcDifferenceKind kind, const char* one, const char* many) {
        if (const size_t n = result.Count(kind))
            parts << Plural(n, one, many);
    };
    add(NcDifferenceKind::NotMachined, "hole not machined", "holes not machined");
    add(NcDifferenceKind::NoHole, "hole where the drawing has none", "holes where the drawing has none");
    add(NcDifferenceKind::WrongTool, "wrong tool", "wrong tools");
    add(NcDifferenceKind::WrongDepth, "depth not the plan's", "depths not the plan's");
    add(NcDifferenceKind::BelowPlate, "depth below the plate", "depths below the plate");
    add(NcDifferenceKind::Twice, "place machined twice", "places machined twice");
    add(NcDifferenceKind::ControlFault, "control fault", "control faults");
    return text + QStringLiteral("; %1: %2").arg(Plural(result.differences.size(), "difference", "differences"),
                                                 parts.join(QStringLiteral(", ")));
}

} // namespace

int CheckNcAgainstDrawing(const Options& options)
{
    const QString program = AbsolutePath(*options.checkNc);
    NcCheckDrawingInputs inputs;
    inputs.drawing = options.drawings.front();
    inputs.toolTable = options.tools.value_or(QString());
    inputs.thickness = options.thickness;
    inputs.arcs = options.inputs.Arcs;
    try {
        const NcCheckDrawing drawing = ReadDrawingForCheck(inputs);
        const NcCheckResult result = CheckNcProgram(program, drawing);
        Print(stdout, QStringLiteral("checking %1 against %2 (%3):")
                          .arg(result.program, inputs.drawing,
                               drawing.featureMode ? QStringLiteral("places, tools and depths by the tool table %1").arg(inputs.toolTable)
                                                   : QStringLiteral("places only")));
        QString text;
        for (const NcDifference& d : result.differences)
            text += Line(result, d) + u'\n';
        for (const nccontrol::Finding& note : result.run.notes)
            text += QStringLiteral("%1: note (%2): %3\n")
                        .arg(result.Where(note.place), QLatin1String(nccontrol::RuleName(note.rule)), QString::fromStdString(note.message));
        if (!text.isEmpty())
            Print(stdout, text.chopped(1));
        Print(stdout, Summary(result));
        return result.Clean() ? Success : Differences;
    } catch (const BorvaneError& e) { // the program, the drawing or the tool table cannot be read
        Print(stderr, QStringLiteral("borvane-batch: ") + e.message());
        return BadInput;
    } catch (const std::exception& e) {
        Print(stderr, QStringLiteral("borvane-batch: ") + QString::fromLocal8Bit(e.what()));
        return BadInput;
    }
}
