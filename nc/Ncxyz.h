#pragma once

#include "nc/Ncword.h"

#include <memory>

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

protected:
    void ReadWord(qNcWord& word, QStringView block) const;
};

// As qNcXY, and the Z word.
class qNcXYZ : public qNcXY {
public:
    qNcXYZ();
    ~qNcXYZ() override = default;
    int ReadBlock(QStringView block) override;
    void Reserve(size_t blocks, size_t textChars) override;

    std::unique_ptr<qNcWord> ZWord;
};
