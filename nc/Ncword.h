#pragma once

#include "nc/Vlist.h"

#include <QString>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// One address letter of NC blocks across a sequence of blocks: every Read appends the number
// that follows the letter in the block, and the word text (letter and number text).
class qNcWord : public qDoubleList {
public:
    explicit qNcWord(const QString& letter);
    ~qNcWord() override = default;

    QString ValueText(QStringView block) const;
    int Read(QStringView block);
    // The number text of ValueText as a view into the block (empty when there is none): the
    // block reader asks this for every word of every block, so it must not allocate.
    QStringView ValueSpan(QStringView block) const;
    // Appends the text and the value of a number text found by ValueSpan, or NoValue for an
    // empty one; as Read does.
    int ReadValueText(QStringView numberText);
    // ValueSpan and ReadValueText for a block of ASCII bytes (none above 0x7F), read in place
    // without a UTF-16 copy: the same span, value and text as for that block as a QString.
    std::string_view AsciiValueSpan(std::string_view block) const;
    int ReadAsciiValueText(std::string_view numberText);
    // ReadAsciiValueText for a plain number text ("-12.345") whose value the caller has read
    // already, exactly as ReadAsciiValueText reads it.
    // Inline: the block reader reads a million entries' words here.
    int ReadAsciiNumber(std::string_view numberText, double value)
    {
        Add(value);
        m_texts.append(m_letterUtf8);
        m_texts.append(numberText);
        return EndText();
    }
    QString LastText() const;
    QString Text(int index) const; // entry of Texts, empty outside the range
    // The same text as stored, in UTF-8, without a copy (index within the range).
    std::string_view TextBytes(int index) const
    {
        const size_t k = static_cast<size_t>(index);
        const size_t begin = k == 0 ? 0 : m_textEnds[k - 1];
        return std::string_view(m_texts).substr(begin, m_textEnds[k] - begin);
    }
    // Whether every text is the letter and then the value written with exactly three decimals
    // ("X-12.345", "X0.500"), as the text report and the NC programs write a coordinate: they
    // then copy the text instead of writing the value again. The block reader says so of the
    // words it reads from the scanner's own tables; any later read takes it back.
    bool TextsAreThreeDecimals() const { return m_threeDecimals && m_textCount == Count(); }
    void SetTextsAreThreeDecimals() { m_threeDecimals = m_textCount == Count(); }
    int TextCount() const { return m_textCount; }
    // Room for this many more blocks with texts of about this many characters in all, so a
    // large table is read without growing the storage again and again.
    void Reserve(size_t blocks, size_t textChars);
    const QString& Letter() const { return m_letter; }

private:
    // Closes the word text just appended (or none), returns the count.
    int EndText()
    {
        if (m_texts.size() > UINT32_MAX)
            throw std::length_error("NC word texts beyond 4 GB");
        m_textEnds.push_back(static_cast<uint32_t>(m_texts.size()));
        m_textCount = static_cast<int>(m_textEnds.size());
        m_threeDecimals = false;
        return m_textCount;
    }
    QString m_letter;
    std::string m_letterUtf8; // as it is stored before each word text
    // The word texts, kept back to back in UTF-8 with their end offsets: a million blocks
    // must not cost a million separate strings.
    std::string m_texts;
    std::vector<uint32_t> m_textEnds;
    int m_textCount = 0;
    bool m_threeDecimals = false;
};
