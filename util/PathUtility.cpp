#include "util/Utility.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

// Paths in Windows or the platform's own syntax.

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
