#pragma once

#include "nc/Vlist.h"

#include <QString>

#include <string>
#include <vector>

// One address letter of NC blocks across a sequence of blocks: every Read appends the number
// that follows the letter in the block, and the word text (letter and number text).
class qNcWord : public qDoubleList {
public:
    explicit qNcWord(const QString& letter);
    ~qNcWord() override = default;

    QString ValueText(QStringView block) const;
    int Read(QStringView block);
    QString LastText() const;
    QString Text(int index) const; // entry of Texts, empty outside the range
    int TextCount() const { return m_textCount; }
    const QString& Letter() const { return m_letter; }

private:
    QString m_letter;
    // The word texts, kept back to back (UTF-16) with their end offsets: a million blocks
    // must not cost a million separate strings.
    std::u16string m_texts;
    std::vector<size_t> m_textEnds;
    int m_textCount = 0;
};
