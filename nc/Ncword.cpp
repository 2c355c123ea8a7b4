#include "nc/Ncword.h"

#include "util/Utility.h"

qNcWord::qNcWord(const QString& letter) : m_letter(letter) {}

QString qNcWord::ValueText(QStringView block) const
{
    qsizetype i = 0;
    if (!m_letter.isEmpty()) {
        const qsizetype at = block.indexOf(m_letter);
        if (at >= 0)
            i = at + m_letter.size();
    }
    const qsizetype start = i;
    if (i >= block.size())
        return QString();
    const QChar first = block[i];
    if (first == u'$')
        return block.mid(i).toString();
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    if (!(first == u'+' || first == u'-' || first == u'.' || isDigit(first)))
        return QString();
    bool point = first == u'.';
    for (++i; i < block.size(); ++i) {
        const QChar c = block[i];
        if (c == u'.') {
            if (point)
                break;
            point = true;
        } else if (!isDigit(c)) {
            break;
        }
    }
    return block.mid(start, i - start).toString();
}

int qNcWord::Read(QStringView block)
{
    const QString t = ValueText(block);
    if (t.isEmpty()) {
        Add(NoValue);
    } else {
        Add(ReadNumber(t, 1));
        m_texts.append(reinterpret_cast<const char16_t*>(m_letter.utf16()), static_cast<size_t>(m_letter.size()));
        m_texts.append(reinterpret_cast<const char16_t*>(t.utf16()), static_cast<size_t>(t.size()));
    }
    m_textEnds.push_back(m_texts.size());
    m_textCount = static_cast<int>(m_textEnds.size());
    return m_textCount;
}

QString qNcWord::Text(int index) const
{
    if (index < 0 || index >= m_textCount)
        return QString();
    const size_t begin = index == 0 ? 0 : m_textEnds[static_cast<size_t>(index) - 1];
    const size_t end = m_textEnds[static_cast<size_t>(index)];
    return QString(reinterpret_cast<const QChar*>(m_texts.data() + begin), static_cast<qsizetype>(end - begin));
}

QString qNcWord::LastText() const
{
    return Text(m_textCount - 1);
}
