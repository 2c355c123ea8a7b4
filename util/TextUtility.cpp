#include "util/Utility.h"

#include <algorithm>

// Texts: search, replace and split, positions 1-based.

int FindText(const QString& text, const QString& pattern)
{
    if (pattern.isEmpty())
        return 0;
    return static_cast<int>(text.indexOf(pattern, 0, Qt::CaseSensitive));
}

QString ReplaceFirst(const QString& text, const QString& pattern, const QString& replacement)
{
    const int p = FindText(text, pattern);
    if (p < 0)
        return text;
    QString result = text;
    result.replace(p, pattern.size(), replacement);
    return result;
}

// The result is the fixed point of ReplaceFirst applied again and again, but reached in one
// left-to-right pass: characters are moved to the output one by one, and whenever the output
// ends with the pattern, the pattern is taken off and the replacement is fed back in front
// of the unread text. No occurrence can start before that point, because the output held
// none before, so the first match to complete is always the leftmost one of the whole text,
// exactly as the repeated ReplaceFirst finds it. A line of 100,000 blanks costs one pass.
QString ReplaceAll(const QString& text, const QString& pattern, const QString& replacement)
{
    if (text.isEmpty())
        return text;
    if (pattern.isEmpty())
        return replacement.isEmpty() ? text : replacement + text; // would never settle
    if (replacement == pattern)
        return text;
    if (replacement.contains(pattern))
        return ReplaceFirst(text, pattern, replacement); // would never settle

    const qsizetype plen = pattern.size();
    QString out;
    out.reserve(text.size());
    QString fedBack; // characters to read before the rest of the text, last one first
    qsizetype next = 0;
    while (!fedBack.isEmpty() || next < text.size()) {
        if (!fedBack.isEmpty()) {
            out.append(fedBack.back());
            fedBack.chop(1);
        } else {
            out.append(text[next++]);
        }
        if (out.size() >= plen && out.endsWith(pattern)) {
            out.chop(plen);
            for (qsizetype i = replacement.size(); i-- > 0;)
                fedBack.append(replacement[i]);
        }
    }
    return out;
}

QString RemoveBlanks(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c != u' ' && c != QChar(0x3000) && c != u'\t')
            out.append(c);
    return out;
}

QString SubText(const QString& text, int start, int count)
{
    const qsizetype length = text.size();
    if (start > length || count < 1)
        return QString();
    if (start < 1)
        start = 1;
    return text.mid(start - 1, std::min<qsizetype>(count, length - start + 1));
}


QStringList SplitText(const QString& text, const QString& delimiters)
{
    QStringList tokens;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && delimiters.contains(text[i]))
            ++i;
        const qsizetype begin = i;
        while (i < n && !delimiters.contains(text[i]))
            ++i;
        if (i > begin)
            tokens.append(text.mid(begin, i - begin));
    }
    return tokens;
}
