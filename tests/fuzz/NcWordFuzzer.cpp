// The NC words on raw blocks ("Z5.000 X10.000 Y20.000"): the X/Y/Z block reader, a word of any
// address letter, and the circle table read into the block reader as the NC writer reads it.
// The first input byte picks how the rest is read: bit 0 UTF-8 or Latin-1 text, bits 1-3 the
// letter of the free word; every line is one block.
#include "extract/CircleTable.h"
#include "nc/Ncxyz.h"
#include "platform/TextFile.h"
#include "tests/fuzz/FuzzCheck.h"
#include "util/Utility.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

bool SameValue(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// What a word must hold for block k: the number after its letter, or with no number there the
// previous block's word again (nothing at all for the first block).
void CheckWord(const qNcWord& word, QStringView block, int k)
{
    FUZZ_CHECK(word.Count() == k + 1 && word.TextCount() == k + 1);
    const QStringView span = word.ValueSpan(block);
    if (span.isEmpty()) {
        if (k == 0) {
            FUZZ_CHECK(SameValue(word.Item(0), NoValue) && word.Text(0).isEmpty());
        } else {
            FUZZ_CHECK(SameValue(word.Item(k), word.Item(k - 1)));
            FUZZ_CHECK(word.Text(k) == word.Text(k - 1));
        }
        return;
    }
    // The fast reading of a word must give what the general number reader gives.
    const double expected = span[0] == u'$' ? 0.0 : ReadNumber(span.toString(), 1);
    FUZZ_CHECK(SameValue(word.Item(k), expected));
    // The text whole, a NUL included (a lone surrogate cannot pass through UTF-8 unchanged).
    if (span.isValidUtf16())
        FUZZ_CHECK(word.Text(k) == word.Letter() + span.toString());
    FUZZ_CHECK(word.Text(k).startsWith(word.Letter()));
}

void CheckReader(const qNcXYZ& reader, QStringView block, int k)
{
    FUZZ_CHECK(reader.BlockCount == k + 1);
    CheckWord(*reader.XWord, block, k);
    CheckWord(*reader.YWord, block, k);
    CheckWord(*reader.ZWord, block, k);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 1 << 16)
        return 0;
    static const char* const kLetters[] = {"X", "Y", "Z", "R", "D=", "T", "O", ""};
    const uint8_t mode = data[0];
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const qsizetype restSize = static_cast<qsizetype>(size - 1);
    const QString text = (mode & 1) ? QString::fromUtf8(rest, restSize) : QString::fromLatin1(rest, restSize);
    const QStringList blocks = SplitLines(text);

    qNcXYZ reader;
    qNcWord free(QString::fromLatin1(kLetters[(mode >> 1) % std::size(kLetters)]));
    for (int k = 0; k < blocks.size(); ++k) {
        const QString& block = blocks[k];
        FUZZ_CHECK(reader.ReadBlock(block) == k + 1);
        CheckReader(reader, block, k);
        FUZZ_CHECK(free.Read(block) == k + 1);
        const QStringView span = free.ValueSpan(block);
        FUZZ_CHECK(free.ValueText(block) == span.toString());
        if (span.isEmpty())
            FUZZ_CHECK(SameValue(free.Item(k), NoValue) && free.Text(k).isEmpty());
    }

    // The circle table's entries, bytes as they stand, read with their radius word as Z: the
    // k-th X, Y and Z belong to entry k as they would for the block with R read as Z.
    CircleLines table;
    std::string_view all(rest, static_cast<size_t>(restSize));
    while (!all.empty()) {
        const size_t end = all.find('\n');
        table.append(all.substr(0, end));
        all.remove_prefix(end == std::string_view::npos ? all.size() : end + 1);
    }
    qNcXYZ fromTable;
    ReadTableIntoBlockReader(fromTable, table);
    FUZZ_CHECK(fromTable.BlockCount == static_cast<int>(table.size()));
    qNcXYZ byBlocks;
    for (size_t k = 0; k < table.size(); ++k) {
        QString block = table.text(k);
        const qsizetype r = block.indexOf(u'R');
        if (r >= 0)
            block[r] = u'Z';
        byBlocks.ReadBlock(block);
        const int i = static_cast<int>(k);
        FUZZ_CHECK(SameValue(fromTable.XWord->Item(i), byBlocks.XWord->Item(i)));
        FUZZ_CHECK(SameValue(fromTable.YWord->Item(i), byBlocks.YWord->Item(i)));
        FUZZ_CHECK(SameValue(fromTable.ZWord->Item(i), byBlocks.ZWord->Item(i)));
        FUZZ_CHECK(fromTable.ZWord->Text(i) == byBlocks.ZWord->Text(i));
    }
    return 0;
}
