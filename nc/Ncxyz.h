#pragma once

#include "nc/Ncword.h"

#include <memory>
#include <string_view>

// Reads the X and Y words of NC blocks; a word missing from a block repeats the previous one.
class qNcXY {
public:
    qNcXY();
    virtual ~qNcXY() = default;
    // Virtual: a qNcXYZ read through a qNcXY& must still read its Z word.
    virtual int ReadBlock(QStringView block);
    // Room for this many more blocks, each word's texts about textChars characters in all.
    virtual void Reserve(size_t blocks, size_t textChars);

    std::unique_ptr<qNcWord> XWord;
    std::unique_ptr<qNcWord> YWord;
    int BlockCount = 0;

    // What ReadAsciiBlock does for one word of a block, for a reader filled a word at a time
    // (each word may be read on a thread of its own; the caller sets BlockCount once every word
    // has its blocks). first: the block is the reader's first, so a missing word repeats nothing.
    static void ReadAsciiWordOf(qNcWord& word, std::string_view block, bool first);

protected:
    void ReadWord(qNcWord& word, QStringView block) const;
    void ReadAsciiWord(qNcWord& word, std::string_view block) const;
};

// As qNcXY, and the Z word.
class qNcXYZ : public qNcXY {
public:
    qNcXYZ();
    ~qNcXYZ() override = default;
    int ReadBlock(QStringView block) override;
    // ReadBlock of a block of ASCII bytes (none above 0x7F), read in place: a table of a million
    // entries is read without making a UTF-16 copy of each.
    int ReadAsciiBlock(std::string_view block);
    void Reserve(size_t blocks, size_t textChars) override;

    std::unique_ptr<qNcWord> ZWord;
};
