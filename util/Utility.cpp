#include "util/Utility.h"

#include "platform/FileStatus.h"
#include "platform/UserInteraction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <charconv>
#include <cmath>
#include <string>

// ---------------------------------------------------------------------------------------------
// Texts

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

// ---------------------------------------------------------------------------------------------
// Numbers

double ParseLeadingNumber(std::string_view s)
{
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    const size_t mantissaStart = i;
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0)
        return 0.0;
    size_t end = i;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            while (j < s.size() && s[j] >= '0' && s[j] <= '9')
                ++j;
            end = j;
        }
    }
    // The C library's conversion, pinned to the "C" locale, on the validated text only: it
    // rounds correctly and gives infinity or zero for values out of range.
    const double value = CLocaleStringToDouble(std::string(s.substr(mantissaStart, end - mantissaStart)));
    return negative ? -value : value;
}

static bool IsAsciiNumberStart(QChar c)
{
    return c == u'+' || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9');
}

double NumberAfter(const QString& text, const QString& key)
{
    if (text.isEmpty())
        return 0.0;
    const QString t = RemoveBlanks(text);
    int p = 0;
    if (!key.isEmpty()) {
        const int found = FindText(t, key);
        p = found < 0 ? 0 : found + 1;
    }
    const QString s = SubText(t, p + static_cast<int>(key.size()), static_cast<int>(t.size()));
    qsizetype i = 0;
    while (i < s.size() && !IsAsciiNumberStart(s[i]))
        ++i;
    if (i == s.size())
        return 0.0;
    // The number is made of ASCII characters only; collect the run that can belong to it.
    std::string ascii;
    for (qsizetype j = i; j < s.size(); ++j) {
        const char16_t c = s[j].unicode();
        if (c >= 0x80)
            break;
        ascii.push_back(static_cast<char>(c));
    }
    return ParseLeadingNumber(ascii);
}

double ReadNumber(const QString& text, int start)
{
    if (text.isEmpty())
        return 0.0;
    const QString s = RemoveBlanks(SubText(text, start, static_cast<int>(text.size())));
    if (s.isEmpty())
        return 0.0;
    const QChar first = s[0];
    const bool digit = (first >= u'0' && first <= u'9') || (first.unicode() > 0xFF && first.isDigit());
    if (first == u'+' || first == u'-' || first == u'.' || digit)
        return NumberAfter(s, QString());
    return 0.0;
}

double ReadNumberAscii(std::string_view text, int start)
{
    if (text.empty())
        return 0.0;
    if (start > static_cast<int>(text.size()))
        return 0.0;
    text.remove_prefix(static_cast<size_t>(std::max(start, 1) - 1));
    std::string unblanked;
    if (text.find_first_of(" \t") != std::string_view::npos) {
        for (const char c : text)
            if (c != ' ' && c != '\t')
                unblanked.push_back(c);
        text = unblanked;
    }
    if (text.empty())
        return 0.0;
    const char first = text.front();
    if (first == '+' || first == '-' || first == '.' || (first >= '0' && first <= '9'))
        return ParseLeadingNumber(text);
    return 0.0;
}

std::string ZeroPaddedAscii(int value, int width)
{
    if (width < 1 || width > 9)
        width = 9;
    char buffer[32];
    const int n = std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return std::string(buffer, static_cast<size_t>(n));
}

QString ZeroPadded(int value, int width)
{
    return QString::fromLatin1(ZeroPaddedAscii(value, width));
}

static constexpr int kMaxDecimals = 1100;

// The value is taken to 18 significant decimal digits, cut after the wanted decimals, and
// rounded half away from zero on those decimal digits.
std::string FixedDecimalsAscii(double value, int decimals)
{
    // A double has no decimal digit beyond the 1074th; more decimals would only add zeros,
    // and an absurd request must not overflow the digit counts below.
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    if (!std::isfinite(value))
        return std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");

    char buffer[64];
    // d.ddddddddddddddddde±XX: 18 significant digits, correctly rounded.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                 std::chars_format::scientific, 17);
    std::string_view sci(buffer, static_cast<size_t>(r.ptr - buffer));
    const size_t ePos = sci.find('e');
    std::string digits;
    digits.push_back(sci[0]);
    digits.append(sci.substr(2, ePos - 2));
    int exponent = 0;
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+'), sci.data() + sci.size(), exponent);

    // Place the digits: integer digits are exponent + 1 of them (possibly none or negative).
    const int integerDigits = exponent + 1;
    // Digits kept: integerDigits + decimals, counted from the first significant digit.
    const int kept = integerDigits + decimals;
    std::string keptDigits; // all digits of the result, integer and decimal, without the point
    bool roundUp = false;
    if (value == 0.0) {
        keptDigits.assign(static_cast<size_t>(1 + decimals), '0');
    } else if (kept < 0) {
        keptDigits.assign(static_cast<size_t>(1 + decimals), '0');
    } else {
        // Leading zeros for a value below 1, then the significant digits, then zero fill.
        std::string all;
        if (integerDigits <= 0)
            all.assign(static_cast<size_t>(1 - integerDigits), '0'); // "0" and zeros after the point
        all += digits;
        const size_t intCount = integerDigits <= 0 ? 1 : static_cast<size_t>(integerDigits);
        const size_t want = intCount + static_cast<size_t>(decimals);
        if (all.size() > want) {
            roundUp = all[want] >= '5';
            all.resize(want);
        } else {
            all.append(want - all.size(), '0');
        }
        keptDigits = all;
        if (roundUp) {
            size_t i = keptDigits.size();
            while (i > 0) {
                --i;
                if (keptDigits[i] == '9') {
                    keptDigits[i] = '0';
                } else {
                    ++keptDigits[i];
                    break;
                }
                if (i == 0)
                    keptDigits.insert(keptDigits.begin(), '1');
            }
        }
    }
    // Drop surplus leading zeros of the integer part (keep one).
    size_t intLen = keptDigits.size() - static_cast<size_t>(decimals);
    size_t lead = 0;
    while (lead + 1 < intLen && keptDigits[lead] == '0')
        ++lead;
    keptDigits.erase(0, lead);
    intLen -= lead;

    const bool allZero = keptDigits.find_first_not_of('0') == std::string::npos;
    std::string out;
    if (value < 0 && !allZero)
        out.push_back('-');
    out.append(keptDigits, 0, intLen);
    if (decimals > 0) {
        out.push_back('.');
        out.append(keptDigits, intLen, std::string::npos);
    }
    return out;
}

QString FixedDecimals(double value, int decimals)
{
    return QString::fromLatin1(FixedDecimalsAscii(value, decimals));
}

void AppendFixedDecimals(std::string& out, double value, int decimals)
{
    // Scaled to an integer, a value that is clearly away from a rounding tie (farther than the
    // error of the scaling and of the 18 significant digits FixedDecimalsAscii works with)
    // rounds to the same digits; ties and large values take the general path.
    static constexpr double kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    if (decimals >= 0 && decimals <= 6 && std::isfinite(value)) {
        const double scaled = std::fabs(value) * kPowers[decimals];
        const double fraction = scaled - std::floor(scaled);
        if (scaled < 1e15 && std::fabs(fraction - 0.5) > scaled * 1e-15 + 1e-9) {
            const auto rounded = static_cast<unsigned long long>(std::floor(scaled + 0.5));
            unsigned long long n = rounded;
            char text[40];
            char* p = text + sizeof text; // filled from the right
            for (int i = 0; i < decimals; ++i, n /= 10)
                *--p = static_cast<char>('0' + n % 10);
            if (decimals > 0)
                *--p = '.';
            do { // at least one integer digit
                *--p = static_cast<char>('0' + n % 10);
                n /= 10;
            } while (n != 0);
            if (value < 0 && rounded != 0) // no sign on a zero
                *--p = '-';
            out.append(p, static_cast<size_t>(text + sizeof text - p));
            return;
        }
    }
    out += FixedDecimalsAscii(value, decimals);
}

void AppendZeroPadded(std::string& out, int value, int width)
{
    if (value < 0 || width < 1 || width > 9) {
        out += ZeroPaddedAscii(value, width);
        return;
    }
    char digits[16];
    int len = 0;
    unsigned n = static_cast<unsigned>(value);
    do {
        digits[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (len < width)
        digits[len++] = '0';
    while (len > 0)
        out.push_back(digits[--len]);
}

// ---------------------------------------------------------------------------------------------
// Files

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

QString DirectoryPart(const QString& path, PathStyle style)
{
    const QChar sep = PathSeparator(style);
    const QStringList segments = SplitText(path, QString(sep));
    // A path with a drive (Windows) or starting at the root (a single leading "/") keeps that
    // start. Any other path is taken for a network path whose leading separators the split
    // removed, and gets two in front: "\\Server\Share\" and "//Server/Share/" alike.
    const bool rooted = style == PathStyle::Windows
                            ? false
                            : path.startsWith(sep) && !path.startsWith(QString(2, sep));
    QString result;
    if (rooted) {
        // The root stands where the drive stands, so a file in the root gives "/".
        result = sep;
        for (qsizetype i = 0; i + 1 < segments.size(); ++i)
            result += segments[i] + sep;
        return result;
    }
    const qsizetype n = std::max<qsizetype>(segments.size() - 1, 1);
    for (qsizetype i = 0; i < n && i < segments.size(); ++i)
        result += segments[i] + sep;
    if (style != PathStyle::Windows || !result.contains(u':'))
        result = QString(2, sep) + result;
    return result;
}

QString DirectoryPart(const QString& path)
{
    return DirectoryPart(path, PathStyle::Native);
}

static bool OpenStream(std::FILE*& stream, const QString& path, const char* mode, UserInteraction& ui)
{
    stream = path.isEmpty() ? nullptr : std::fopen(QFile::encodeName(path).constData(), mode);
    if (stream) {
        // A folder opens for reading on Linux; it is no file to read or copy.
        if (const auto status = StatusOf(stream); status && status->directory) {
            std::fclose(stream);
            stream = nullptr;
        }
    }
    if (!stream) {
        ui.ShowFileOpenError(QStringLiteral("No Open ") + path);
        return false;
    }
    return true;
}

bool OpenForRead(std::FILE*& stream, const QString& path, UserInteraction& ui)
{
    return OpenStream(stream, path, "rb", ui);
}

bool OpenForWrite(std::FILE*& stream, const QString& path, UserInteraction& ui)
{
    return OpenStream(stream, path, "wb", ui);
}

// Copies in blocks rather than byte by byte; the result is the same bytes. False when a read
// or a write fails.
bool CopyBytes(std::FILE* input, std::FILE* output)
{
    char buffer[1 << 16];
    while (true) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, input);
        if (got > 0 && std::fwrite(buffer, 1, got, output) != got)
            return false;
        if (got < sizeof buffer)
            return !std::ferror(input);
    }
}

bool CopyFileBytes(const QString& source, const QString& destination, UserInteraction& ui)
{
    std::FILE* in = nullptr;
    if (!OpenForRead(in, source, ui))
        return false;
    // Opening the source itself for writing would empty it before a byte is read; the
    // destination already holds every byte of the source.
    const auto sourceStatus = StatusOf(in);
    const auto destinationStatus = StatusOf(destination);
    if (sourceStatus && destinationStatus && sourceStatus->SameFileAs(*destinationStatus)) {
        std::fclose(in);
        return true;
    }
    std::FILE* out = nullptr;
    if (!OpenForWrite(out, destination, ui)) {
        std::fclose(in);
        return false;
    }
    // Only a regular file is synced and, after a failure, removed: a device or a pipe given
    // as the destination is never deleted.
    const auto written = StatusOf(out);
    const bool regular = written && written->regular;
    const bool copied = CopyBytes(in, out);
    std::fclose(in);
    bool flushed = std::fflush(out) == 0;
    if (flushed && regular)
        flushed = SyncToDisk(out);
    const bool closed = std::fclose(out) == 0;
    if (copied && flushed && closed)
        return true;
    // A partial copy is worse than none: it would pass for the whole file. Remove it only
    // while the name still leads to the file written here.
    const auto now = StatusOf(destination, false);
    if (regular && now && now->regular && now->SameFileAs(*written))
        QFile::remove(destination);
    ui.ShowFileOpenError(QStringLiteral("No Open ") + destination);
    return false;
}

// The trash of the desktop (freedesktop.org layout): a folder "Trash" in the user's data
// folder, or ".Trash-<uid>" / ".Trash/<uid>" at the top of another file system; trashed
// files stand in its "files" folder.
static bool IsInATrash(const QString& trashedPath)
{
    const QFileInfo trashed(trashedPath);
    if (trashedPath.isEmpty() || !trashed.isAbsolute() || !trashed.exists())
        return false;
    const QDir files = trashed.absoluteDir();
    QDir trash = files;
    if (files.dirName() != QLatin1String("files") || !trash.cdUp())
        return false;
    const QString name = trash.dirName();
    QDir parent = trash;
    const bool underDotTrash = parent.cdUp() && parent.dirName() == QLatin1String(".Trash");
    return name == QLatin1String("Trash") || name.startsWith(QLatin1String(".Trash-")) || underDotTrash;
}

bool DeleteToRecycleBin(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || info.isDir())
        return false;
    // Only the desktop's trash: where there is none, nothing is deleted. The trash in the
    // user's data folder must be there first: without it, the platform's move can put the
    // file into the current folder and still report success.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QFileInfo(dataHome).isAbsolute())
        return false;
    const QString homeTrash = dataHome + QStringLiteral("/Trash");
    const bool created = !QFileInfo::exists(homeTrash);
    if (!QDir().mkpath(homeTrash + QStringLiteral("/files")) || !QDir().mkpath(homeTrash + QStringLiteral("/info")))
        return false;
    if (created)
        QFile::setPermissions(homeTrash, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile file(path);
    if (!file.moveToTrash())
        return false;
    const QString trashed = file.fileName(); // the path in the trash after the move
    if (IsInATrash(trashed))
        return true;
    // Moved somewhere that is no trash: put it back where it was.
    if (QFileInfo::exists(trashed) && !QFileInfo::exists(path))
        QFile::rename(trashed, path);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Paths

QChar PathSeparator(PathStyle style)
{
    return style == PathStyle::Windows ? QChar(u'\\') : QChar(u'/');
}

bool IsDirectory(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString FileNamePart(const QString& path, PathStyle style)
{
    qsizetype cut = -1;
    if (style == PathStyle::Windows)
        cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u':'));
    else
        cut = path.lastIndexOf(u'/');
    return path.mid(cut + 1);
}

QString SplitPath(const QString& path, QString& drive, QString& folder, QString& name,
                  QString& extension, PathStyle style)
{
    const bool windows = style == PathStyle::Windows;
    const qsizetype maxPath = windows ? 260 : 4096;
    const qsizetype maxFolder = windows ? 255 : 4096;
    const QString p = path.left(maxPath);
    drive.clear();
    qsizetype begin = 0;
    if (windows && p.size() >= 2 && p[1] == u':') {
        drive = p.left(2);
        begin = 2;
    }
    const auto isSeparator = [windows](QChar c) { return c == u'/' || (windows && c == u'\\'); };
    qsizetype lastSep = p.size();
    while (lastSep > begin && !isSeparator(p[lastSep - 1]))
        --lastSep;
    const QString last = p.mid(lastSep);
    qsizetype dot = -1;
    if (last != QLatin1String(".") && last != QLatin1String(".."))
        dot = last.lastIndexOf(u'.');
    if (last == QLatin1String(".") || last == QLatin1String("..")) {
        folder = p.mid(begin).left(maxFolder);
        name.clear();
        extension.clear();
        return path;
    }
    extension = dot >= 0 ? last.mid(dot).left(255) : QString();
    name = (dot >= 0 ? last.left(dot) : last).left(255);
    folder = p.mid(begin, lastSep - begin).left(maxFolder);
    return path;
}

QString PathWithoutExtension(const QString& path, PathStyle style)
{
    QString drive, folder, name, extension;
    SplitPath(path, drive, folder, name, extension, style);
    return drive + folder + name;
}

QString DirectoryName(const QString& path, PathStyle style)
{
    const bool windows = style == PathStyle::Windows;
    qsizetype begin = 0;
    if (windows && path.size() >= 2 && path[1] == u':')
        begin = 2;
    const auto isSeparator = [windows](QChar c) { return c == u'/' || (windows && c == u'\\'); };
    qsizetype cut = path.size();
    while (cut > begin && !isSeparator(path[cut - 1]))
        --cut;
    if (cut == begin) // no separator: the drive ("C:" of "C:plate.dxf"), or the current folder
        return windows ? path.left(begin) : QStringLiteral(".");
    // Strip the separator (or run of separators), but keep a root's own.
    qsizetype end = cut - 1;
    while (end > begin && isSeparator(path[end - 1]))
        --end;
    if (end == begin)
        return path.left(begin + 1); // the root, C:\ or /
    return path.left(end);
}
