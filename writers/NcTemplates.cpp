#include "writers/NcTemplates.h"

#include "platform/TextFile.h"
#include "util/Utility.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

enum PlaceholderIndex { ONumber = 0, MainComment, NNumber, BoreDia, TNumber, HNumber, SubPro };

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

void CopyTemplateVerbatim(const QString& templatePath, QStringList& mainProgram)
{
    mainProgram.append(LoadTextFile(templatePath));
}
