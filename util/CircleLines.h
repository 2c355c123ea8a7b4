#pragma once

#include "platform/HugePages.h"

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

// A list of short ASCII lines (circle lines, circle-table entries) kept back to back in one
// buffer: a drawing with a million circles must not cost a million separate strings.
class CircleLines {
public:
    CircleLines() = default;
    CircleLines(const CircleLines&) = default;
    CircleLines& operator=(const CircleLines&) = default;
    CircleLines(CircleLines&&) noexcept = default;
    // Lets go of this list's memory, also when the other list is empty: `lines = CircleLines{}`
    // frees a million lines (a string moved from an empty one would keep its buffer).
    CircleLines& operator=(CircleLines&& other) noexcept
    {
        std::string chars(std::move(other.m_chars));
        m_chars.swap(chars);
        m_ends = std::move(other.m_ends);
        other.m_chars.clear();
        other.m_ends.clear();
        return *this;
    }
    void append(std::string_view line)
    {
        m_chars.append(line);
        m_ends.push_back(m_chars.size());
    }
    void append(std::string_view head, std::string_view tail)
    {
        m_chars.append(head);
        m_chars.append(tail);
        m_ends.push_back(m_chars.size());
    }
    // Room for `lines` more lines of `chars` characters in all, to be written in place (by
    // several threads at once, each its own lines): `text` is where the new characters begin,
    // and each new line k must get its end, counted from the start of the whole list, in
    // ends[k]. Until every new line is written, the list is not to be read.
    struct Room {
        char* text;
        size_t* ends;
        size_t offset; // the characters before the new ones
    };
    Room grow(size_t lines, size_t chars)
    {
        const size_t offset = m_chars.size();
        const size_t first = m_ends.size();
        m_chars.resize(offset + chars);
        m_ends.resize(first + lines);
        return {m_chars.data() + offset, m_ends.data() + first, offset};
    }
    void clear()
    {
        m_chars.clear();
        m_ends.clear();
    }
    void reserve(size_t lines, size_t chars)
    {
        m_ends.reserve(lines);
        m_chars.reserve(chars);
    }
    // reserve() for a list of a million lines, backed by huge pages where the system offers them.
    void reserveLarge(size_t lines, size_t chars)
    {
        reserve(lines, chars);
        AdviseHugePages(m_ends.data(), m_ends.capacity() * sizeof(size_t));
        AdviseHugePages(m_chars.data(), m_chars.capacity());
    }
    size_t size() const { return m_ends.size(); }
    size_t chars() const { return m_chars.size(); } // all lines together, without separators
    std::string_view allChars() const { return m_chars; } // the same, as one text
    bool empty() const { return m_ends.empty(); }
    std::string_view at(size_t i) const
    {
        const size_t begin = i == 0 ? 0 : m_ends[i - 1];
        return std::string_view(m_chars).substr(begin, m_ends[i] - begin);
    }
    // Asks for where line i is kept, ahead of at(i) on a list read out of order.
    void prefetch(size_t i) const
    {
        __builtin_prefetch(m_ends.data() + i);
        if (i > 0)
            __builtin_prefetch(m_ends.data() + i - 1);
    }
    QString text(size_t i) const
    {
        const std::string_view line = at(i);
        return QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
    }
    static CircleLines fromStringList(const QStringList& lines)
    {
        CircleLines out;
        for (const QString& line : lines)
            out.append(line.toLatin1().toStdString());
        return out;
    }

private:
    std::string m_chars;
    std::vector<size_t> m_ends;
};
