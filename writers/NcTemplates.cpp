#include "writers/NcTemplates.h"

#include "platform/BorvaneError.h"
#include "platform/TextFile.h"
#include "util/Utility.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

enum PlaceholderIndex {
    ONumber = 0, MainComment, NNumber, BoreDia, TNumber, HNumber, SubPro,
    // The feature mode's, after the default ones.
    ToolName, Spindle, Cycle, ToolList,
    // The machine profile's blocks.
    Safety, FirstReturn, Call, CoolantOff, End
};

// Each placeholder is replaced once per line (its first occurrence), in the order given.
void ExpandInto(const QString& templatePath, const QStringList& placeholders,
                std::initializer_list<std::pair<int, QString>> values, QStringList& out)
{
    const QStringList lines = LoadTextFile(templatePath);
    for (QString line : lines) {
        for (const auto& [index, value] : values) {
            const QString pattern = placeholders.value(index);
            if (!pattern.isEmpty())
                line = ReplaceFirst(line, pattern, value);
        }
        out.append(line);
    }
}

} // namespace

QStringList DefaultPlaceholders()
{
    return QStringList{QStringLiteral("#ONumber#"), QStringLiteral("#MainComment#"), QStringLiteral("#NNumber#"),
                       QStringLiteral("#BoreDia#"), QStringLiteral("#TNumber#"), QStringLiteral("#HNumber#"),
                       QStringLiteral("#SubPro#")};
}

void ExpandHeader(const NcTemplateSet& templates, QStringList& mainProgram, int mainONumber)
{
    ExpandInto(templates.headerPath, templates.placeholders,
               {{ONumber, QStringLiteral("O") + ZeroPadded(mainONumber, 4)},
                {MainComment, QStringLiteral("MainProgram")}},
               mainProgram);
}

void ExpandToolBegin(const NcTemplateSet& templates, QStringList& mainProgram, int n, int t,
                     const QString& boreDiameterText, const QString& subProgramName)
{
    ExpandInto(templates.toolBeginPath, templates.placeholders,
               {{NNumber, QStringLiteral("N") + ZeroPadded(n, 4)},
                {BoreDia, boreDiameterText},
                {TNumber, QStringLiteral("T") + ZeroPadded(t, 2)},
                {HNumber, QStringLiteral("H") + ZeroPadded(t, 2)},
                {SubPro, ReplaceFirst(subProgramName, QStringLiteral("O"), QStringLiteral("P"))}},
               mainProgram);
}

namespace {

// A placeholder of the feature mode: the set's own, or the feature mode's name where the set's
// list stops short of it.
QString FeaturePattern(const NcTemplateSet& templates, int index)
{
    return index < templates.placeholders.size() ? templates.placeholders[index] : FeaturePlaceholders().value(index);
}

QString FillLine(QString line, const NcTemplateSet& templates, std::initializer_list<std::pair<int, QString>> values)
{
    for (const auto& [index, value] : values) {
        const QString pattern = FeaturePattern(templates, index);
        if (!pattern.isEmpty())
            line = ReplaceFirst(line, pattern, value);
    }
    return line;
}

bool Holds(const QString& line, const NcTemplateSet& templates, int index)
{
    const QString pattern = FeaturePattern(templates, index);
    return !pattern.isEmpty() && line.contains(pattern);
}

} // namespace

QStringList FeaturePlaceholders()
{
    return DefaultPlaceholders() + QStringList{QStringLiteral("#ToolName#"), QStringLiteral("#Spindle#"),
                                               QStringLiteral("#Cycle#"), QStringLiteral("#ToolList#"),
                                               QStringLiteral("#Safety#"), QStringLiteral("#FirstReturn#"),
                                               QStringLiteral("#Call#"), QStringLiteral("#CoolantOff#"),
                                               QStringLiteral("#End#")};
}

namespace {

// A line holding a placeholder of whole blocks: alone on its line, the blocks replace the line
// (none: the line goes); with other text, the first block takes the placeholder's place and the
// others follow on lines of their own. False when the line does not hold it.
bool FillBlocks(const QString& line, const NcTemplateSet& templates, int index, const QStringList& blocks,
                QStringList& out)
{
    if (!Holds(line, templates, index))
        return false;
    const QString pattern = FeaturePattern(templates, index);
    if (line.trimmed() == pattern) {
        out.append(blocks);
        return true;
    }
    out.append(ReplaceFirst(line, pattern, blocks.value(0)));
    for (qsizetype k = 1; k < blocks.size(); ++k)
        out.append(blocks[k]);
    return true;
}

QStringList Blocks(const QString& block)
{
    return block.isEmpty() ? QStringList() : QStringList{block};
}

// The profile's blocks of the frame, in place of their placeholders.
void FillFrame(const QString& line, const NcTemplateSet& templates, const FeatureFrame& frame, QStringList& out)
{
    if (FillBlocks(line, templates, Safety, Blocks(frame.safety), out) ||
        FillBlocks(line, templates, FirstReturn, Blocks(frame.firstReturn), out) ||
        FillBlocks(line, templates, CoolantOff, Blocks(frame.coolantOff), out) ||
        FillBlocks(line, templates, End, frame.end, out))
        return;
    out.append(line);
}

} // namespace

void ExpandFeatureFrame(const QString& templatePath, const NcTemplateSet& templates, QStringList& mainProgram,
                        const FeatureFrame& frame)
{
    const QStringList lines = LoadTextFile(templatePath);
    for (const QString& line : lines)
        FillFrame(line, templates, frame, mainProgram);
}

void ExpandFeatureHeader(const NcTemplateSet& templates, QStringList& mainProgram, int mainONumber,
                         const QStringList& toolList, const FeatureFrame& frame)
{
    const QString oNumber = QStringLiteral("O") + ZeroPadded(mainONumber, 4);
    const QString comment = QStringLiteral("MainProgram");
    const QStringList lines = LoadTextFile(templates.headerPath);
    for (const QString& line : lines) {
        const QString filled = FillLine(line, templates, {{ONumber, oNumber}, {MainComment, comment}});
        if (!Holds(filled, templates, ToolList)) {
            FillFrame(filled, templates, frame, mainProgram);
            continue;
        }
        for (const QString& tool : toolList)
            mainProgram.append(FillLine(filled, templates, {{ToolList, tool}}));
    }
}

void ExpandFeatureToolBegin(const NcTemplateSet& templates, QStringList& mainProgram,
                            const FeatureToolSection& section)
{
    const QStringList lines = LoadTextFile(templates.toolBeginPath);
    // The lines that repeat per depth: from the cycle's to the sub program call's.
    qsizetype from = -1, to = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (from < 0 && Holds(lines[i], templates, Cycle))
            from = i;
        if (Holds(lines[i], templates, SubPro) || Holds(lines[i], templates, Call))
            to = i;
    }
    const bool repeat = from >= 0 && to >= from;
    if (section.groups.size() > 1 && !repeat)
        throw BorvaneError(QStringLiteral("The NC template %1 has no line with %2 before the line with %3; a tool that "
                                          "machines several depths writes those lines once per depth.")
                               .arg(templates.toolBeginPath, FeaturePattern(templates, Cycle), FeaturePattern(templates, SubPro)),
                           ErrorKind::BadValue, templates.toolBeginPath, 0);
    bool coolantOn = section.coolantOn.isEmpty();
    const auto fill = [&](const QString& line, const FeatureCycleGroup& group) {
        // The coolant goes on before the tool's first cycle, and the rigid-tap blocks stand
        // right before each cycle block, whatever else the line holds.
        if (Holds(line, templates, Cycle)) {
            if (!coolantOn)
                mainProgram.append(section.coolantOn);
            coolantOn = true;
            mainProgram.append(section.rigidTap);
        }
        if (Holds(line, templates, SubPro) && group.subProgramName.isEmpty() && !section.groups.empty())
            throw BorvaneError(QStringLiteral("The NC template %1 calls a sub program with %2, but the machine profile "
                                              "writes these places without one; use %3 in its place.")
                                   .arg(templates.toolBeginPath, FeaturePattern(templates, SubPro),
                                        FeaturePattern(templates, Call)),
                               ErrorKind::BadValue, templates.toolBeginPath, 0);
        if (FillBlocks(line, templates, Call, group.call, mainProgram))
            return;
        mainProgram.append(FillLine(
            line, templates,
            {{NNumber, QStringLiteral("N") + ZeroPadded(section.n, 4)},
             {BoreDia, section.boreDiameterText},
             {TNumber, QStringLiteral("T") + ZeroPadded(section.t, 2)},
             {HNumber, QStringLiteral("H") + ZeroPadded(section.h, 2)},
             {SubPro, ReplaceFirst(group.subProgramName, QStringLiteral("O"), QStringLiteral("P"))},
             {Spindle, section.spindle},
             {Cycle, group.cycle},
             // Last: a name is free text and must not be taken for a placeholder.
             {ToolName, section.toolName}}));
    };
    const FeatureCycleGroup none;
    const FeatureCycleGroup& first = section.groups.empty() ? none : section.groups.front();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (repeat && i == from && section.groups.size() > 1) {
            for (const FeatureCycleGroup& group : section.groups)
                for (qsizetype k = from; k <= to; ++k)
                    fill(lines[k], group);
            i = to;
            continue;
        }
        fill(lines[i], first);
    }
}

void CopyTemplateVerbatim(const QString& templatePath, QStringList& mainProgram)
{
    mainProgram.append(LoadTextFile(templatePath));
}
