#include "dialogs/UserGuide.h"

#include <QDir>
#include <QFileInfo>

QStringList UserGuideCandidates(const QString& exeDir)
{
    const QDir dir(exeDir);
    QStringList candidates;
    // The Japanese guide is the main text; the English one stands in where it is missing.
    for (const QString& base : {QStringLiteral("docs/guide/"), QStringLiteral("../share/borvane/docs/guide/")})
        for (const QString& name : {QStringLiteral("ja.html"), QStringLiteral("en.html")})
            candidates.append(QDir::cleanPath(dir.filePath(base + name)));
    return candidates;
}

QString FindUserGuide(const QString& exeDir)
{
    for (const QString& path : UserGuideCandidates(exeDir))
        if (QFileInfo(path).isFile())
            return path;
    return QString();
}
