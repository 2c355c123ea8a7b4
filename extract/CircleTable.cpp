#include "extract/CircleTable.h"

#include "platform/HugePages.h"
#include "util/Parallel.h"

#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
// Below this many lines a second thread costs more than it saves.
constexpr size_t kSortInTwoFrom = 16384;
constexpr size_t kReadByWordFrom = 4096;

// A line's first 24 bytes as three big-endian numbers: comparing them compares those bytes as
// text (radius, X and the start of Y), so most comparisons of the sort never touch the lines.
// The key also says which line it is.
struct SortKey {
    uint64_t head[3];
    uint32_t index;
    uint32_t length; // of the line's table entry, where the table is written from numbers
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

// The first words of a table's lines and a group for each, in a small table of open
// addressing: a drawing's lines fall into a few groups (one a radius), looked up a million
// times.
class FirstWords {
public:
    static constexpr int kMostGroups = 1024;

    // The group of word, or -1.
    int find(uint64_t word) const
    {
        for (size_t slot = SlotOf(word);; slot = (slot + 1) & (kSlots - 1)) {
            if (m_groups[slot] < 0 || m_words[slot] == word)
                return m_groups[slot];
        }
    }
    // The group of word, a new one when it is new; -1 when that would be one over the most.
    int add(uint64_t word)
    {
        size_t slot = SlotOf(word);
        for (; m_groups[slot] >= 0; slot = (slot + 1) & (kSlots - 1)) {
            if (m_words[slot] == word)
                return m_groups[slot];
        }
        if (m_byGroup.size() == size_t(kMostGroups))
            return -1;
        m_words[slot] = word;
        m_groups[slot] = static_cast<int16_t>(m_byGroup.size());
        m_byGroup.push_back(word);
        return m_groups[slot];
    }
    // The words, group by group.
    const std::vector<uint64_t>& words() const { return m_byGroup; }

private:
    static constexpr size_t kSlots = 2 * kMostGroups;
    static size_t SlotOf(uint64_t word) { return static_cast<size_t>((word * 0x9E3779B97F4A7C15u) >> 53); }

    std::array<uint64_t, kSlots> m_words{};
    std::array<int16_t, kSlots> m_groups = [] {
        std::array<int16_t, kSlots> empty;
        empty.fill(-1);
        return empty;
    }();
    std::vector<uint64_t> m_byGroup;
};
static_assert(size_t(1) << 11 == 2 * FirstWords::kMostGroups, "SlotOf gives 11 bits");

// Sorts [begin, end) with both threads: nth_element puts every key of the first half before
// every key of the second, so the two sorted halves are the sorted whole.
template <class Less>
void SortInTwo(SortKey* begin, SortKey* end, const Less& less)
{
    SortKey* const middle = begin + (end - begin) / 2;
    std::nth_element(begin, middle, end, less);
    RunTogether({[&] { std::sort(begin, middle, less); }, [&] { std::sort(middle, end, less); }});
}

// The keys of a large table, made straight into the places of their lines' groups by first
// word ("R" and the radius field of a circle line) and sorted group by group, both threads
// taking the groups in turn: sorts that stay in the cache, and no split of the whole list
// first. The order is the one sort of the whole gives. False, with no key made, when the lines
// have more first words than FirstWords holds.
template <class KeyOf, class Less>
bool SortInGroups(const CircleLines& memo, SortKey* keys, size_t n, const KeyOf& keyOf, const Less& less)
{
    struct Half {
        size_t begin, end;
        FirstWords words;
        std::vector<size_t> counts; // by group of this half
        bool tooMany = false;
    };
    const size_t half = n / 2;
    Half halves[2] = {{0, half, {}, {}}, {half, n, {}, {}}};
    const auto count = [&](Half& part) {
        for (size_t i = part.begin; i < part.end; ++i) {
            const int group = part.words.add(BigEndianWord(memo.at(i), 0));
            if (group < 0) {
                part.tooMany = true;
                return;
            }
            if (size_t(group) == part.counts.size())
                part.counts.push_back(0);
            ++part.counts[size_t(group)];
        }
    };
    RunTogether({[&] { count(halves[0]); }, [&] { count(halves[1]); }});
    if (halves[0].tooMany || halves[1].tooMany)
        return false;
    std::vector<uint64_t> words = halves[0].words.words();
    words.insert(words.end(), halves[1].words.words().begin(), halves[1].words.words().end());
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    if (words.size() > size_t(FirstWords::kMostGroups))
        return false;

    // Groups in the order of their words; in each, the first half's lines before the second's.
    FirstWords ranks;
    std::vector<size_t> starts(words.size() + 1, 0);
    std::vector<size_t> places[2] = {std::vector<size_t>(words.size()), std::vector<size_t>(words.size())};
    for (size_t r = 0; r < words.size(); ++r) {
        ranks.add(words[r]);
        size_t at = starts[r];
        for (size_t h = 0; h < 2; ++h) {
            const int group = halves[h].words.find(words[r]);
            places[h][r] = at;
            at += group < 0 ? 0 : halves[h].counts[size_t(group)];
        }
        starts[r + 1] = at;
    }
    const auto place = [&](const Half& part, std::vector<size_t>& at) {
        for (size_t i = part.begin; i < part.end; ++i) {
            const SortKey key = keyOf(i);
            keys[at[size_t(ranks.find(key.head[0]))]++] = key;
        }
    };
    RunTogether({[&] { place(halves[0], places[0]); }, [&] { place(halves[1], places[1]); }});

    // A group of a quarter of the lines or more is sorted with both threads on its own; the
    // rest are taken largest first, so that the two threads end together.
    std::vector<size_t> rest;
    for (size_t r = 0; r < words.size(); ++r) {
        const size_t size = starts[r + 1] - starts[r];
        if (size >= kSortInTwoFrom && size >= n / 4)
            SortInTwo(keys + starts[r], keys + starts[r + 1], less);
        else if (size > 1)
            rest.push_back(r);
    }
    std::sort(rest.begin(), rest.end(), [&](size_t a, size_t b) {
        return starts[a + 1] - starts[a] > starts[b + 1] - starts[b];
    });
    ForEachTogether(rest.size(), [&](size_t k) { std::sort(keys + starts[rest[k]], keys + starts[rest[k] + 1], less); });
    return true;
}

// The table of a large scan from its sorted keys, in two halves at once. The memo's lines are
// the scanner's own, line k the hole scanned[k]: equal lines are equal holes, and each entry is
// the hole written as the table writes it (the line without the radius's leading zeros). A
// first pass finds the lines kept and their lengths, so each half then writes its entries
// straight into place, with no line of the memo read again.
CircleLines DistinctFromNumbers(SortKey* keys, size_t n, const std::vector<HoleRecord>& scanned, HoleTable& holes,
                                std::vector<uint32_t>* memoHoles)
{
    const size_t half = n / 2;
    struct Part {
        size_t begin, end;
        size_t entries = 0, chars = 0;
    };
    Part parts[2] = {{0, half}, {half, n}};
    // A repeated line is marked by a length of 0 (no entry is empty).
    const auto classify = [&](Part& part) {
        for (size_t k = part.begin; k < part.end; ++k) {
            SortKey& key = keys[k];
            if (k > 0 && std::equal(key.head, key.head + 3, keys[k - 1].head) &&
                scanned[key.index] == scanned[keys[k - 1].index]) {
                key.length = 0;
                continue;
            }
            ++part.entries;
            part.chars += key.length;
        }
    };
    RunTogether({[&] { classify(parts[0]); }, [&] { classify(parts[1]); }});

    const size_t entries = parts[0].entries + parts[1].entries;
    CircleLines table;
    table.reserveLarge(entries, parts[0].chars + parts[1].chars);
    const CircleLines::Room room = table.grow(entries, parts[0].chars + parts[1].chars);
    // Both lists are filled whole below: made in huge pages where offered, so that the
    // zeroing of resize costs a few faults and not one per 4 KiB.
    const auto sized = [](auto& list, size_t size) {
        list.clear();
        list.reserve(size);
        AdviseHugePages(list.data(), list.capacity() * sizeof(list[0]));
        list.resize(size);
    };
    sized(holes.holes, entries);
    if (memoHoles)
        sized(*memoHoles, n);
    const auto write = [&](const Part& part, size_t entry, size_t at) {
        for (size_t k = part.begin; k < part.end; ++k) {
            if (k + 16 < part.end)
                __builtin_prefetch(scanned.data() + keys[k + 16].index);
            const SortKey& key = keys[k];
            if (key.length == 0) { // the entry just written, or the first half's last
                if (memoHoles)
                    (*memoHoles)[key.index] = static_cast<uint32_t>(entry - 1);
                continue;
            }
            const HoleRecord& hole = scanned[key.index];
            at = static_cast<size_t>(PutTableLine(room.text + at, hole) - room.text);
            room.ends[entry] = room.offset + at;
            holes.holes[entry] = hole;
            if (memoHoles)
                (*memoHoles)[key.index] = static_cast<uint32_t>(entry);
            ++entry;
        }
    };
    RunTogether({[&] { write(parts[0], 0, 0); }, [&] { write(parts[1], parts[0].entries, parts[0].chars); }});
    return table;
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
    if (n > UINT32_MAX)
        throw std::length_error("more than 4,294,967,295 circle lines");
    const auto keyOf = [&](size_t i) {
        const std::string_view line = memo.at(i);
        const size_t length = scanned ? TableLineLength((*scanned)[i]) : 0;
        return SortKey{{BigEndianWord(line, 0), BigEndianWord(line, 8), BigEndianWord(line, 16)},
                       static_cast<uint32_t>(i), static_cast<uint32_t>(length)};
    };
    const auto makeKeys = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            keys[i] = keyOf(i);
    };
    const auto less = [&](const SortKey& a, const SortKey& b) {
        if (a.head[0] != b.head[0])
            return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1])
            return a.head[1] < b.head[1];
        if (a.head[2] != b.head[2])
            return a.head[2] < b.head[2];
        return memo.at(a.index) < memo.at(b.index);
    };
    // A large table is sorted with both threads, by groups of lines where it has few first
    // words, else in two halves. Equal keys are equal lines, of which only the first is kept,
    // with the same numbers.
    if (n >= kSortInTwoFrom) {
        if (!SortInGroups(memo, keys, n, keyOf, less)) {
            const size_t half = n / 2;
            RunTogether({[&] { makeKeys(0, half); }, [&] { makeKeys(half, n); }});
            SortInTwo(keys, keys + n, less);
        }
    } else {
        makeKeys(0, n);
        std::sort(keys, keys + n, less);
    }

    if (scanned && n >= kSortInTwoFrom)
        return DistinctFromNumbers(keys, n, *scanned, *holes, memoHoles);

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
        // The lines are read in sorted order, all over the list: ask for where they are kept
        // (and for their numbers and entries) well ahead, and for their text a little ahead.
        if (k + 16 < n) {
            const size_t ahead = keys[k + 16].index;
            memo.prefetch(ahead);
            if (scanned)
                __builtin_prefetch(scanned->data() + ahead);
            if (memoHoles)
                __builtin_prefetch(memoHoles->data() + ahead);
        }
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

namespace {
bool IsAscii(std::string_view entry)
{
    unsigned char bits = 0;
    for (const char c : entry)
        bits |= static_cast<unsigned char>(c);
    return bits < 0x80;
}

bool AllAscii(const CircleLines& table)
{
    return IsAscii(table.allChars()); // one pass over the whole text, not a call per entry
}

// A number of an entry the table writes itself: its text, and its value as the block reader
// reads that text.
struct EntryNumber {
    std::string_view text;
    double value;
    bool asWritten; // the text is the value written with three decimals ("0.500", not ".500" or "00.500")
};

// Reads a number "-12.345" / ".400" at `at` (exactly three decimals, at most fifteen digits, so
// the digits divided by 1000 are the value the reader's parse gives), followed by `next` (a NUL:
// by the end of the entry); moves at past both. False for anything else.
bool ReadEntryNumber(std::string_view entry, size_t& at, char next, EntryNumber& number)
{
    const char* const end = entry.data() + entry.size();
    const char* const begin = entry.data() + at;
    const char* p = begin;
    const bool negative = p != end && *p == '-';
    p += negative ? 1 : 0;
    const char* const whole = p;
    uint64_t digits = 0;
    for (; p != end && static_cast<unsigned>(*p - '0') < 10; ++p)
        digits = digits * 10 + static_cast<unsigned>(*p - '0');
    const size_t wholeDigits = static_cast<size_t>(p - whole);
    if (end - p < 4 || *p != '.' || wholeDigits > 12)
        return false;
    const unsigned d1 = static_cast<unsigned>(p[1] - '0'), d2 = static_cast<unsigned>(p[2] - '0'),
                   d3 = static_cast<unsigned>(p[3] - '0');
    if (d1 > 9 || d2 > 9 || d3 > 9)
        return false;
    digits = digits * 1000 + d1 * 100 + d2 * 10 + d3;
    p += 4;
    if (next ? p == end || *p != next : p != end)
        return false;
    number.text = std::string_view(begin, static_cast<size_t>(p - begin));
    const double value = static_cast<double>(digits) / 1000.0;
    number.value = negative ? -value : value;
    // The digits below 2^53 make the value the double nearest to the text, which three
    // decimals write back as the text itself: no whole digit missing, no zero before the
    // others, and no "-0.000".
    number.asWritten = wholeDigits > 0 && !(wholeDigits > 1 && *whole == '0') && !(negative && digits == 0);
    at = static_cast<size_t>(p - entry.data()) + (next ? 1 : 0);
    return true;
}

// The radius alone, for the Z word: an entry that begins "R2.500 " has its Z word there,
// whatever follows. Moves at past it.
bool ReadOwnRadius(std::string_view entry, size_t& at, EntryNumber& radius)
{
    at = 1;
    return entry.starts_with('R') && ReadEntryNumber(entry, at, ' ', radius);
}

// The radius, X and Y of an entry as the table writes it ("R2.500 X10.000 Y-20.000"), read as
// the block reader reads the entry's words; false for an entry of any other form, which is
// then read word by word.
bool ReadOwnEntry(std::string_view entry, EntryNumber (&numbers)[3])
{
    size_t at = 0;
    return ReadOwnRadius(entry, at, numbers[0]) && entry.substr(at).starts_with('X') &&
           ReadEntryNumber(entry, ++at, ' ', numbers[1]) && entry.substr(at).starts_with('Y') &&
           ReadEntryNumber(entry, ++at, '\0', numbers[2]);
}

// An ASCII entry as the block reader reads it: the first "R" as "Z".
void AsBlock(std::string_view entry, std::string& ascii)
{
    ascii.assign(entry);
    const size_t r = ascii.find('R');
    if (r != std::string::npos)
        ascii[r] = 'Z';
}
} // namespace

void ReadTableIntoBlockReader(qNcXYZ& reader, const CircleLines& table)
{
    // A large table of ASCII entries (the scanner's) is read a word at a time, on two threads at
    // once: each word's list is touched by one thread only, and a missing word repeats that
    // word's previous one, so the words are as block-by-block reading makes them.
    // The words are filled as new lists, each made on the thread that fills it (so no two
    // threads write near each other in memory), and take the reader's place once all are read.
    if (table.size() >= kReadByWordFrom && table.size() < size_t(INT_MAX) && reader.BlockCount == 0 &&
        reader.XWord->Count() == 0 && reader.YWord->Count() == 0 && reader.ZWord->Count() == 0 && AllAscii(table)) {
        const size_t textChars = table.chars() / 3 + table.size();
        std::unique_ptr<qNcWord> xs, ys, zs;
        // X and Y on one thread, in one pass, from the entry itself (only a "$" text, which runs
        // on over the "R", sees the block's "Z"); the Z word, which needs the block, on the other.
        const auto readXY = [&] {
            xs = std::make_unique<qNcWord>(reader.XWord->Letter());
            ys = std::make_unique<qNcWord>(reader.YWord->Letter());
            xs->Reserve(table.size(), textChars);
            ys->Reserve(table.size(), textChars);
            std::string ascii;
            EntryNumber numbers[3];
            bool xsAsWritten = true, ysAsWritten = true;
            for (size_t k = 0; k < table.size(); ++k) {
                std::string_view block = table.at(k);
                if (ReadOwnEntry(block, numbers)) {
                    xs->ReadAsciiNumber(numbers[1].text, numbers[1].value);
                    ys->ReadAsciiNumber(numbers[2].text, numbers[2].value);
                    xsAsWritten = xsAsWritten && numbers[1].asWritten;
                    ysAsWritten = ysAsWritten && numbers[2].asWritten;
                    continue;
                }
                xsAsWritten = ysAsWritten = false;
                if (block.find('$') != std::string_view::npos) {
                    AsBlock(block, ascii);
                    block = ascii;
                }
                qNcXY::ReadAsciiWordOf(*xs, block, k == 0);
                qNcXY::ReadAsciiWordOf(*ys, block, k == 0);
            }
            // The scanner's tables: the writers copy these texts.
            if (xsAsWritten)
                xs->SetTextsAreThreeDecimals();
            if (ysAsWritten)
                ys->SetTextsAreThreeDecimals();
        };
        const auto readZ = [&] {
            zs = std::make_unique<qNcWord>(reader.ZWord->Letter());
            zs->Reserve(table.size(), textChars);
            std::string ascii;
            EntryNumber radius;
            size_t at = 0;
            for (size_t k = 0; k < table.size(); ++k) {
                if (ReadOwnRadius(table.at(k), at, radius)) {
                    zs->ReadAsciiNumber(radius.text, radius.value);
                    continue;
                }
                AsBlock(table.at(k), ascii);
                qNcXY::ReadAsciiWordOf(*zs, ascii, k == 0);
            }
        };
        RunTogether({readXY, readZ});
        reader.XWord = std::move(xs);
        reader.YWord = std::move(ys);
        reader.ZWord = std::move(zs);
        reader.BlockCount = static_cast<int>(table.size());
        return;
    }
    // One block buffer for all entries: no text is allocated per entry here. Each word's
    // texts take about a third of the table's characters.
    reader.Reserve(table.size(), table.chars() / 3 + table.size());
    std::string ascii;
    QString block;
    for (size_t k = 0; k < table.size(); ++k) {
        const std::string_view entry = table.at(k);
        // The scanner's entries are ASCII: read as bytes (no UTF-16 copy), the first "R" as "Z".
        if (IsAscii(entry)) {
            AsBlock(entry, ascii);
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

std::unique_ptr<qNcXYZ> ReadBlocks(const CircleLines& table, const HoleTable& holes)
{
    const size_t n = table.size();
    if (n != holes.size() || n < kReadByWordFrom || n >= size_t(INT_MAX))
        return ReadBlocks(table);
    // Each entry is checked against its hole's line written anew, which costs less than
    // reading its numbers; the words' texts are then the entry's own, their values the hole's
    // thousandths over 1000, which is what reading "-12.345" gives. X and Y on one thread
    // (which checks the whole line), the Z word on the other, as the reading does.
    auto reader = std::make_unique<qNcXYZ>();
    const size_t textChars = table.chars() / 3 + n;
    std::unique_ptr<qNcWord> xs, ys, zs;
    std::atomic<bool> differs{false};
    const auto readXY = [&] {
        xs = std::make_unique<qNcWord>(reader->XWord->Letter());
        ys = std::make_unique<qNcWord>(reader->YWord->Letter());
        xs->Reserve(n, textChars);
        ys->Reserve(n, textChars);
        char line[3 * (kMilliRoom + 2) + 8];
        // Up to fifteen digits the reading gives the thousandths over 1000 exactly.
        constexpr Milli kExact = 999'999'999'999'999;
        const auto exact = [](Milli v) { return v >= -kExact && v <= kExact; };
        for (size_t k = 0; k < n; ++k) {
            const HoleRecord& hole = holes.holes[k];
            const std::string_view entry = table.at(k);
            const size_t length = TableLineLength(hole);
            if (!exact(hole.r) || !exact(hole.x) || !exact(hole.y) || length > sizeof line || entry.size() != length ||
                PutTableLine(line, hole) != line + length || std::memcmp(line, entry.data(), length) != 0) {
                differs = true;
                return;
            }
            const size_t x = entry.find(" X") + 2, y = entry.rfind(" Y") + 2;
            xs->ReadAsciiNumber(entry.substr(x, y - 2 - x), ToMillimetres(hole.x));
            ys->ReadAsciiNumber(entry.substr(y), ToMillimetres(hole.y));
        }
        xs->SetTextsAreThreeDecimals();
        ys->SetTextsAreThreeDecimals();
    };
    const auto readZ = [&] {
        zs = std::make_unique<qNcWord>(reader->ZWord->Letter());
        zs->Reserve(n, textChars);
        for (size_t k = 0; k < n && !differs.load(std::memory_order_relaxed); ++k) {
            const std::string_view entry = table.at(k);
            zs->ReadAsciiNumber(entry.substr(1, entry.find(' ') - 1), ToMillimetres(holes.holes[k].r));
        }
    };
    RunTogether({readXY, readZ});
    if (differs)
        return ReadBlocks(table);
    reader->XWord = std::move(xs);
    reader->YWord = std::move(ys);
    reader->ZWord = std::move(zs);
    reader->BlockCount = static_cast<int>(n);
    return reader;
}
