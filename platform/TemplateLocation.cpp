#include "platform/TemplateLocation.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString AsFolder(const QString& path)
{
    QString native = QDir::toNativeSeparators(QDir::cleanPath(path));
    if (!native.endsWith(QDir::separator()))
        native.append(QDir::separator());
    return native;
}
} // namespace

QStringList TemplateFiles()
{
    return {QStringLiteral("Excel/Circle.xlsx"), QStringLiteral("TempFile/Header.txt"),
            QStringLiteral("TempFile/ToolBegin.txt"), QStringLiteral("TempFile/ToolEnd.txt"),
            QStringLiteral("TempFile/Footer.txt")};
}

QString UserTemplateDir()
{
    // GenericConfigLocation is $XDG_CONFIG_HOME when set (and absolute), else ~/.config.
    return AsFolder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                    QStringLiteral("/borvane"));
}

QString InstalledTemplateDir(const QString& exeDir)
{
    return AsFolder(QDir::fromNativeSeparators(exeDir) + QStringLiteral("/../share/borvane"));
}

bool HoldsAllTemplates(const QString& dir)
{
    const QString base = QDir::fromNativeSeparators(dir);
    for (const QString& file : TemplateFiles()) {
        const QFileInfo info(base + QLatin1Char('/') + file); // follows symbolic links
        if (!info.exists() || !info.isFile())
            return false;
    }
    return true;
}

TemplateLocation FindTemplates(const QString& exeDir)
{
    const TemplateLocation candidates[] = {
        {AsFolder(exeDir), TemplatePlace::BesideProgram, true},
        {UserTemplateDir(), TemplatePlace::UserFolder, true},
        {InstalledTemplateDir(exeDir), TemplatePlace::InstalledDefaults, true},
    };
    for (const TemplateLocation& candidate : candidates)
        if (HoldsAllTemplates(candidate.dir))
            return candidate;
    return {AsFolder(exeDir), TemplatePlace::BesideProgram, false};
}

