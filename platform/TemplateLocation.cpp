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

QStringList WorkbookTemplateFiles()
{
    return {QStringLiteral("Excel/Circle.xlsx"), QStringLiteral("Excel/Circle.xlsm")};
}

namespace {
bool IsFileIn(const QString& dir, const QString& file)
{
    const QFileInfo info(QDir::fromNativeSeparators(dir) + QLatin1Char('/') + file); // follows symbolic links
    return info.exists() && info.isFile();
}
} // namespace

QString WorkbookTemplateFile(const QString& dir)
{
    const QStringList names = WorkbookTemplateFiles();
    for (const QString& name : names)
        if (IsFileIn(dir, name))
            return name;
    return names.first();
}

bool HoldsAllTemplates(const QString& dir)
{
    const QString workbook = WorkbookTemplateFiles().first();
    for (const QString& file : TemplateFiles())
        if (!IsFileIn(dir, file == workbook ? WorkbookTemplateFile(dir) : file))
            return false;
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

