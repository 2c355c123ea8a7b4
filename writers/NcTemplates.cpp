#include "writers/NcTemplates.h"

#include "extract/BorvaneSession.h"
#include "extract/CircleLines.h"
#include "nc/Ncxyz.h"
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

void ExpandHeader(const BorvaneSession& session, QStringList& mainProgram, int mainONumber)
{
    ExpandInto(session.HeaderFilePath, session.Placeholders,
               {{ONumber, QStringLiteral("O") + ZeroPadded(mainONumber, 4)},
                {MainComment, QStringLiteral("MainProgram")}},
               mainProgram);
}

void ExpandToolBegin(const BorvaneSession& session, QStringList& mainProgram, int n, int t,
                     const QString& boreDiameterText, const QString& subProgramName)
{
    ExpandInto(session.ToolBeginFilePath, session.Placeholders,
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

void ReadTableIntoBlockReader(qNcXYZ& reader, const CircleLines& table)
{
    // One block buffer for all entries: no text is allocated per entry here. Each word's
    // texts take about a third of the table's characters.
    reader.Reserve(table.size(), table.chars() / 3 + table.size());
    QString block;
    for (size_t k = 0; k < table.size(); ++k) {
        const std::string_view entry = table.at(k);
        block.resize(static_cast<qsizetype>(entry.size()));
        QChar* chars = block.data();
        bool replaced = false;
        for (size_t i = 0; i < entry.size(); ++i) {
            char c = entry[i];
            if (c == 'R' && !replaced) {
                c = 'Z';
                replaced = true;
            }
            chars[i] = QChar::fromLatin1(c);
        }
        reader.ReadBlock(block);
    }
}
