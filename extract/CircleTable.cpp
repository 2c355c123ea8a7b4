#include "extract/CircleTable.h"

#include "platform/HugePages.h"

#include <QString>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace {
// A line's first 24 bytes as three big-endian numbers: comparing them compares those bytes as
// text (radius, X and the start of Y), so most comparisons of the sort never touch the lines.
// The key also says which line it is.
struct SortKey {
    uint64_t head[3];
    uint64_t index;
};

uint64_t BigEndianWord(std::string_view line, size_t from)
{
    if (from + 8 <= line.size()) {
        uint64_t word;
        std::memcpy(&word, line.data() + from, 8);
        if constexpr (std::endian::native == std::endian::little)
            word = __builtin_bswap64(word); // the first byte must weigh most
        return word;
    }
    uint64_t word = 0;
    for (size_t i = 0; i < 8; ++i) {
        const size_t at = from + i;
        word = (word << 8) | (at < line.size() ? static_cast<unsigned char>(line[at]) : 0u);
    }
    return word;
}

// The table's lines and, with scanned, its holes in numbers: the same sort, the same lines kept.
CircleLines SortDistinct(const CircleLines& memo, const std::vector<HoleRecord>* scanned, HoleTable* holes,
                         std::vector<uint32_t>* memoHoles)
{
    // Sorted by the text of the padded lines (the fixed-width radius field orders the radii),
    // each distinct line once. Circle lines hold no zero bytes, so padding the key with zeros
    // keeps a shorter line ahead of a longer one it begins. Plain byte order differs from a
    // locale's collation only where X or Y texts differ by a minus sign (negatives come first
    // here), which keeps equal radii together all the same.
    const size_t n = memo.size();
    HugePageBuffer keyBuffer(n * sizeof(SortKey));
    SortKey* const keys = reinterpret_cast<SortKey*>(keyBuffer.get());
    for (size_t i = 0; i < n; ++i) {
        const std::string_view line = memo.at(i);
        keys[i] = SortKey{{BigEndianWord(line, 0), BigEndianWord(line, 8), BigEndianWord(line, 16)}, i};
    }
    const auto less = [&](const SortKey& a, const SortKey& b) {
        if (a.head[0] != b.head[0])
            return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1])
            return a.head[1] < b.head[1];
        if (a.head[2] != b.head[2])
            return a.head[2] < b.head[2];
        return memo.at(a.index) < memo.at(b.index);
    };
    std::sort(keys, keys + n, less);

    CircleLines table;
    table.reserveLarge(n, memo.chars() + 1);
    if (holes) {
        holes->holes.clear();
        holes->holes.reserve(n);
    }
    if (memoHoles)
        memoHoles->assign(n, 0);
    std::string line; // only for lines that are not the scanner's own
    std::string_view previous;
    bool first = true;
    for (size_t k = 0; k < n; ++k) {
        // The lines are read in sorted order, all over the list: ask for them a little ahead.
        if (k + 8 < n)
            __builtin_prefetch(memo.at(keys[k + 8].index).data());
        const std::string_view padded = memo.at(keys[k].index);
        const bool repeated = !first && padded.size() == previous.size() && padded == previous;
        if (memoHoles) // the entry this line is, kept or repeated
            (*memoHoles)[keys[k].index] = static_cast<uint32_t>(repeated ? table.size() - 1 : table.size());
        if (repeated)
            continue;
        first = false;
        previous = padded;
        if (holes)
            holes->holes.push_back((*scanned)[keys[k].index]);
        // "R00" -> "R", then "R0" -> "R", each at its first occurrence. A circle line holds its
        // only "R" at the front, so both replacements act on the radius field or not at all.
        if (padded.starts_with('R') && padded.find('R', 1) == std::string_view::npos) {
            std::string_view rest = padded.substr(1);
            if (rest.starts_with("00"))
                rest.remove_prefix(2);
            if (rest.starts_with('0'))
                rest.remove_prefix(1);
            table.append("R", rest);
            continue;
        }
        line.assign(padded);
        for (const std::string_view prefix : {std::string_view("R00"), std::string_view("R0")}) {
            const size_t at = line.find(prefix);
            if (at != std::string::npos)
                line.replace(at, prefix.size(), "R");
        }
        table.append(line);
    }
    return table;
}
} // namespace

CircleLines BuildCircleTable(const CircleLines& memo)
{
    return SortDistinct(memo, nullptr, nullptr, nullptr);
}

CircleLines BuildCircleTable(const CircleLines& memo, const std::vector<HoleRecord>& scanned, HoleTable& holes,
                             std::vector<uint32_t>* memoHoles)
{
    return SortDistinct(memo, &scanned, &holes, memoHoles);
}

void ReadTableIntoBlockReader(qNcXYZ& reader, const CircleLines& table)
{
    // One block buffer for all entries: no text is allocated per entry here. Each word's
    // texts take about a third of the table's characters.
    reader.Reserve(table.size(), table.chars() / 3 + table.size());
    std::string ascii;
    QString block;
    for (size_t k = 0; k < table.size(); ++k) {
        const std::string_view entry = table.at(k);
        // The scanner's entries are ASCII: read as bytes (no UTF-16 copy), the first "R" as "Z".
        if (std::all_of(entry.begin(), entry.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            ascii.assign(entry);
            const size_t r = ascii.find('R');
            if (r != std::string::npos)
                ascii[r] = 'Z';
            reader.ReadAsciiBlock(ascii);
            continue;
        }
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

std::unique_ptr<qNcXYZ> ReadBlocks(const CircleLines& table)
{
    auto reader = std::make_unique<qNcXYZ>();
    ReadTableIntoBlockReader(*reader, table);
    return reader;
}
