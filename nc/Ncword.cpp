#include "nc/Ncword.h"

#include "platform/HugePages.h"
#include "util/Utility.h"

#include <stdexcept>

static void AppendUtf8(std::string& out, QStringView text);

// Where the value text that starts at `start` ends, in a QStringView or a std::string_view: a
// "$" text runs to the end of the block; a number is a sign, a point or a digit, then digits and
// at most one point; anything else is no value, and ends where it starts.
template <typename View>
static auto ValueTextEnd(View block, decltype(block.size()) start)
{
    const auto end = block.size();
    if (start >= end)
        return start;
    if (block[start] == u'$')
        return end;
    const auto isDigit = [](auto c) { return c >= u'0' && c <= u'9'; };
    const auto first = block[start];
    if (!(first == u'+' || first == u'-' || first == u'.' || isDigit(first)))
        return start;
    bool point = first == u'.';
    auto i = start + 1;
    for (; i < end; ++i) {
        if (block[i] == u'.') {
            if (point)
                break;
            point = true;
        } else if (!isDigit(block[i])) {
            break;
        }
    }
    return i;
}

qNcWord::qNcWord(const QString& letter) : m_letter(letter)
{
    AppendUtf8(m_letterUtf8, m_letter);
}

QStringView qNcWord::ValueSpan(QStringView block) const
{
    qsizetype i = 0;
    if (!m_letter.isEmpty()) {
        const qsizetype at = block.indexOf(m_letter);
        if (at >= 0)
            i = at + m_letter.size();
    }
    return block.mid(i, ValueTextEnd(block, i) - i);
}

QString qNcWord::ValueText(QStringView block) const
{
    return ValueSpan(block).toString();
}

// A number text holds a sign, digits and a point only, or begins with "$" (which reads as 0),
// so it reads as ReadNumber would read it without going through copies of it.
static double NumberOfValueText(QStringView t)
{
    if (t.isEmpty() || t[0] == u'$')
        return 0.0;
    char ascii[64];
    if (t.size() >= qsizetype(sizeof ascii))
        return ReadNumber(t.toString(), 1);
    for (qsizetype i = 0; i < t.size(); ++i)
        ascii[i] = static_cast<char>(t[i].unicode());
    return ParseLeadingNumber(std::string_view(ascii, static_cast<size_t>(t.size())));
}

// Number texts are ASCII; only a "$" text can carry anything else.
static void AppendUtf8(std::string& out, QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            // With its size: a "$" text may hold a NUL.
            const QByteArray utf8 = text.toUtf8();
            out.append(utf8.constData(), static_cast<size_t>(utf8.size()));
            return;
        }
    }
    for (const QChar c : text)
        out.push_back(static_cast<char>(c.unicode()));
}

void qNcWord::Reserve(size_t blocks, size_t textChars)
{
    qDoubleList::Reserve(blocks);
    m_textEnds.reserve(m_textEnds.size() + blocks);
    m_texts.reserve(m_texts.size() + textChars);
    AdviseHugePages(m_textEnds.data(), m_textEnds.capacity() * sizeof(uint32_t));
    AdviseHugePages(m_texts.data(), m_texts.capacity());
}

int qNcWord::ReadValueText(QStringView t)
{
    if (t.isEmpty()) {
        Add(NoValue);
    } else {
        Add(NumberOfValueText(t));
        AppendUtf8(m_texts, m_letter);
        AppendUtf8(m_texts, t);
    }
    return EndText();
}

std::string_view qNcWord::AsciiValueSpan(std::string_view block) const
{
    // As ValueSpan: a letter beyond ASCII cannot stand in an ASCII block.
    size_t i = 0;
    if (!m_letterUtf8.empty()) {
        const size_t at = block.find(m_letterUtf8);
        if (at != std::string_view::npos)
            i = at + m_letterUtf8.size();
    }
    return block.substr(i, ValueTextEnd(block, i) - i);
}

int qNcWord::ReadAsciiValueText(std::string_view t)
{
    if (t.empty()) {
        Add(NoValue);
        return EndText();
    }
    if (t.front() == '$')
        return ReadAsciiNumber(t, 0.0);
    if (t.size() >= 64) // as NumberOfValueText
        return ReadAsciiNumber(t, ReadNumber(QString::fromLatin1(t.data(), static_cast<qsizetype>(t.size())), 1));
    return ReadAsciiNumber(t, ParseLeadingNumber(t));
}

int qNcWord::Read(QStringView block)
{
    return ReadValueText(ValueSpan(block));
}

QString qNcWord::Text(int index) const
{
    if (index < 0 || index >= m_textCount)
        return QString();
    const std::string_view text = TextBytes(index);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString qNcWord::LastText() const
{
    return Text(m_textCount - 1);
}
