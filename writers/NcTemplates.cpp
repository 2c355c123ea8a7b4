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

void AppendFixedDecimals(std::string& out, double value, int decimals)
{
    // Scaled to an integer, a value that is clearly away from a rounding tie (farther than the
    // error of the scaling and of the 18 significant digits FixedDecimalsAscii works with)
    // rounds to the same digits; ties and large values take the general path.
    static constexpr double kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    if (decimals >= 0 && decimals <= 6 && std::isfinite(value)) {
        const double scaled = std::fabs(value) * kPowers[decimals];
        const double fraction = scaled - std::floor(scaled);
        if (scaled < 1e15 && std::fabs(fraction - 0.5) > scaled * 1e-15 + 1e-9) {
            const auto rounded = static_cast<unsigned long long>(std::floor(scaled + 0.5));
            unsigned long long n = rounded;
            char text[40];
            char* p = text + sizeof text; // filled from the right
            for (int i = 0; i < decimals; ++i, n /= 10)
                *--p = static_cast<char>('0' + n % 10);
            if (decimals > 0)
                *--p = '.';
            do { // at least one integer digit
                *--p = static_cast<char>('0' + n % 10);
                n /= 10;
            } while (n != 0);
            if (value < 0 && rounded != 0) // no sign on a zero
                *--p = '-';
            out.append(p, static_cast<size_t>(text + sizeof text - p));
            return;
        }
    }
    out += FixedDecimalsAscii(value, decimals);
}

void AppendZeroPadded(std::string& out, int value, int width)
{
    if (value < 0 || width < 1 || width > 9) {
        out += ZeroPaddedAscii(value, width);
        return;
    }
    char digits[16];
    int len = 0;
    unsigned n = static_cast<unsigned>(value);
    do {
        digits[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (len < width)
        digits[len++] = '0';
    while (len > 0)
        out.push_back(digits[--len]);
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
