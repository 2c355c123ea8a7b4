#include "nc/Ncxyz.h"

qNcXY::qNcXY()
    : XWord(std::make_unique<qNcWord>(QStringLiteral("X"))), YWord(std::make_unique<qNcWord>(QStringLiteral("Y")))
{
}

void qNcXY::ReadWord(qNcWord& word, QStringView block) const
{
    const QStringView t = word.ValueSpan(block);
    if (t.isEmpty() && BlockCount > 0)
        word.Read(word.LastText()); // the previous word text, parsed again
    else
        word.ReadValueText(t);
}

void qNcXY::ReadAsciiWord(qNcWord& word, std::string_view block) const
{
    ReadAsciiWordOf(word, block, BlockCount == 0);
}

void qNcXY::ReadAsciiWordOf(qNcWord& word, std::string_view block, bool first)
{
    const std::string_view t = word.AsciiValueSpan(block);
    if (t.empty() && !first)
        word.Read(word.LastText());
    else
        word.ReadAsciiValueText(t);
}

int qNcXY::ReadBlock(QStringView block)
{
    ReadWord(*XWord, block);
    ReadWord(*YWord, block);
    return ++BlockCount;
}

void qNcXY::Reserve(size_t blocks, size_t textChars)
{
    XWord->Reserve(blocks, textChars);
    YWord->Reserve(blocks, textChars);
}

void qNcXYZ::Reserve(size_t blocks, size_t textChars)
{
    qNcXY::Reserve(blocks, textChars);
    ZWord->Reserve(blocks, textChars);
}

qNcXYZ::qNcXYZ() : ZWord(std::make_unique<qNcWord>(QStringLiteral("Z"))) {}

int qNcXYZ::ReadBlock(QStringView block)
{
    // Z is read against the count of blocks before this one, like X and Y.
    const int before = BlockCount;
    ReadWord(*XWord, block);
    ReadWord(*YWord, block);
    ReadWord(*ZWord, block);
    BlockCount = before + 1;
    return BlockCount;
}

int qNcXYZ::ReadAsciiBlock(std::string_view block)
{
    const int before = BlockCount;
    ReadAsciiWord(*XWord, block);
    ReadAsciiWord(*YWord, block);
    ReadAsciiWord(*ZWord, block);
    BlockCount = before + 1;
    return BlockCount;
}
