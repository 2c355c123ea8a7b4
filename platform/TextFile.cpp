#include "platform/TextFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <memory>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Code pages

namespace {

// The locale's character set, looked up again only when the environment that decides it
// changes: writers encode line by line and must not pay for a locale lookup per line.
struct CodePageCache {
    QByteArray key;
    QString name;
    bool utf8 = true;
};

QByteArray CodePageKey()
{
    QByteArray key;
    for (const char* variable : {"BORVANE_CODEPAGE", "LC_ALL", "LC_CTYPE", "LANG"}) {
        key += qgetenv(variable);
        key += '\0';
    }
    return key;
}

const CodePageCache& CurrentCodePage()
{
    thread_local CodePageCache cache;
    thread_local bool filled = false;
    QByteArray key = CodePageKey();
    if (filled && key == cache.key)
        return cache;
    QString name = QStringLiteral("UTF-8");
    const QByteArray forced = qgetenv("BORVANE_CODEPAGE").trimmed();
    if (!forced.isEmpty()) {
        name = QString::fromLatin1(forced);
    } else if (locale_t user = newlocale(LC_CTYPE_MASK, "", nullptr)) {
        const char* codeset = nl_langinfo_l(CODESET, user);
        // The C/POSIX locale reports plain ASCII; a current system means UTF-8 there too.
        if (codeset && *codeset && std::strcmp(codeset, "ANSI_X3.4-1968") != 0)
            name = QString::fromLatin1(codeset);
        freelocale(user);
    }
    const QString folded = name.toUpper().remove(u'-').remove(u'_');
    cache.key = std::move(key);
    cache.name = name;
    cache.utf8 = folded == QLatin1String("UTF8");
    filled = true;
    return cache;
}

// One converter per direction and code page, kept for the next call (reset before use).
class Iconv {
public:
    Iconv(const QString& to, const QString& from, const QString& codePage)
        : m_to(to), m_from(from), m_cd(iconv_open(to.toLatin1().constData(), from.toLatin1().constData()))
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw BorvaneError(QStringLiteral("The code page \"%1\" is not known to this system (BORVANE_CODEPAGE).")
                                   .arg(codePage));
    }
    ~Iconv() { iconv_close(m_cd); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool converts(const QString& to, const QString& from) const { return to == m_to && from == m_from; }
    iconv_t handle() const
    {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        return m_cd;
    }

private:
    QString m_to;
    QString m_from;
    iconv_t m_cd;
};

iconv_t Converter(std::unique_ptr<Iconv>& slot, const QString& to, const QString& from, const QString& codePage)
{
    if (!slot || !slot->converts(to, from)) {
        slot.reset();
        auto converter = std::make_unique<Iconv>(to, from, codePage);
        // Lines are cut at CR and LF bytes and many writers emit ASCII directly, so the code
        // page must keep ASCII as it is (UTF-16 or EBCDIC would garble every file).
        const bool decoding = to == QLatin1String("UTF-16LE");
        const char ascii[] = "A0.\r\n";
        const char16_t wide[] = u"A0.\r\n";
        const char* probe = decoding ? ascii : reinterpret_cast<const char*>(wide);
        const size_t probeSize = decoding ? 5 : 10;
        char result[64];
        char* in = const_cast<char*>(probe);
        size_t inLeft = probeSize;
        char* out = result;
        size_t outLeft = sizeof result;
        const iconv_t cd = converter->handle();
        const bool converted = iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) && inLeft == 0
                               && iconv(cd, nullptr, nullptr, &out, &outLeft) != static_cast<size_t>(-1);
        const char* expected = decoding ? reinterpret_cast<const char*>(wide) : ascii;
        const size_t expectedSize = decoding ? 10 : 5;
        if (!converted || sizeof result - outLeft != expectedSize || std::memcmp(result, expected, expectedSize) != 0)
            throw BorvaneError(QStringLiteral("The code page \"%1\" (BORVANE_CODEPAGE) cannot be used for text files: "
                                              "it does not keep ASCII characters as they are.")
                                   .arg(codePage));
        slot = std::move(converter);
    }
    return slot->handle();
}

} // namespace

QString AnsiCodePage()
{
    return CurrentCodePage().name;
}

bool AnsiCodePageIsUtf8()
{
    return CurrentCodePage().utf8;
}

namespace {
// The bytes through a converter to UTF-16; an invalid or cut-off sequence becomes one
// replacement character and the conversion goes on after its first byte.
QString DecodeWith(iconv_t cd, QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char16_t buffer[4096];
    while (inLeft > 0) {
        char* outPtr = reinterpret_cast<char*>(buffer);
        size_t outLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(QStringView(buffer, static_cast<qsizetype>((sizeof buffer - outLeft) / 2)));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            out.append(QChar(QChar::ReplacementCharacter));
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}
} // namespace

QString DecodeAnsi(QByteArrayView bytes)
{
    const CodePageCache& codePage = CurrentCodePage();
    if (codePage.utf8)
        return QString::fromUtf8(bytes);
    thread_local std::unique_ptr<Iconv> slot;
    return DecodeWith(Converter(slot, QStringLiteral("UTF-16LE"), codePage.name, codePage.name), bytes);
}

QString DecodeCodePage(QByteArrayView bytes, const QString& codePage)
{
    thread_local std::unique_ptr<Iconv> slot;
    return DecodeWith(Converter(slot, QStringLiteral("UTF-16LE"), codePage, codePage), bytes);
}

namespace {

QByteArray EncodeWith(iconv_t cd, QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    char* in = reinterpret_cast<char*>(const_cast<QChar*>(text.data()));
    size_t inLeft = static_cast<size_t>(text.size()) * 2;
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<qsizetype>(sizeof buffer - outLeft));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // A character the code page cannot hold (a surrogate pair counts as one).
            out.append('?');
            char16_t units[2] = {};
            std::memcpy(units, in, inLeft >= 4 ? 4 : 2);
            const bool pair = inLeft >= 4 && QChar::isHighSurrogate(units[0]) && QChar::isLowSurrogate(units[1]);
            in += pair ? 4 : 2;
            inLeft -= pair ? 4 : 2;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

} // namespace

QByteArray EncodeAnsi(QStringView text)
{
    const CodePageCache& codePage = CurrentCodePage();
    if (codePage.utf8)
        return text.toUtf8();
    thread_local std::unique_ptr<Iconv> slot;
    return EncodeWith(Converter(slot, codePage.name, QStringLiteral("UTF-16LE"), codePage.name), text);
}

QByteArray EncodeCodePage(QStringView text, const QString& codePage)
{
    thread_local std::unique_ptr<Iconv> slot;
    return EncodeWith(Converter(slot, codePage, QStringLiteral("UTF-16LE"), codePage), text);
}

QString DecodeTextBytes(QByteArrayView bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return QString::fromUtf8(bytes.sliced(3));
    if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        const bool little = b[0] == 0xFF;
        QString out;
        out.reserve((n - 2) / 2 + 1);
        for (qsizetype i = 2; i + 1 < n; i += 2)
            out.append(QChar(little ? char16_t(b[i] | (b[i + 1] << 8)) : char16_t((b[i] << 8) | b[i + 1])));
        if ((n - 2) % 2)
            out.append(QChar(QChar::ReplacementCharacter)); // a cut-off last unit
        return out;
    }
    return DecodeAnsi(bytes);
}

QStringList SplitLines(QStringView text)
{
    QStringList lines;
    qsizetype begin = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(begin, i - begin).toString());
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            begin = i + 1;
        }
    }
    if (begin < n)
        lines.append(text.mid(begin).toString());
    return lines;
}

QByteArray ReadFileBytes(const QString& path, qint64 maxSize)
{
    const auto fail = [&](const QString& reason) {
        throw BorvaneError(QStringLiteral("Cannot read the file %1: %2").arg(path, reason), ErrorKind::CannotRead, path, 0,
                           reason);
    };
    // A pipe or a device is refused before it is opened: opening a pipe waits for a writer.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile() && !info.isDir())
        fail(QStringLiteral("it is not a regular file (a pipe, device or socket)"));
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        fail(info.isDir() ? QStringLiteral("it is a folder") : file.errorString());
    if (maxSize >= 0 && file.size() > maxSize)
        fail(QStringLiteral("it is larger than %1 bytes").arg(maxSize));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(file.errorString());
    return bytes;
}

QStringList LoadTextFile(const QString& path)
{
    const QByteArray bytes = ReadFileBytes(path);
    try {
        return SplitLines(DecodeTextBytes(bytes));
    } catch (const BorvaneError& error) {
        throw BorvaneError(QStringLiteral("Cannot read the file %1: %2").arg(path, error.message()), ErrorKind::CannotRead,
                           path, 0, error.message());
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Writing

void TextFileWriter::writeLine(QStringView line)
{
    m_buffer.clear();
    const QByteArray bytes = EncodeAnsi(line);
    m_buffer.append(bytes.constData(), static_cast<size_t>(bytes.size()));
    m_buffer.append("\r\n");
    m_file.write(m_buffer);
}

void TextFileWriter::commit()
{
    m_file.commit();
}

void SaveTextFile(const QString& path, const QStringList& lines)
{
    TextFileWriter writer(path);
    for (const QString& line : lines)
        writer.writeLine(line);
    writer.commit();
}
