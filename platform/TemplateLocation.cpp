#include "platform/TemplateLocation.h"

#include "platform/BorvaneError.h"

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

QString ToolTableFile()
{
    return QStringLiteral("tools.csv");
}

QStringList FeatureTemplateFiles()
{
    return {QStringLiteral("TempFile/Tools/Header.txt"), QStringLiteral("TempFile/Tools/ToolBegin.txt"),
            QStringLiteral("TempFile/Tools/ToolEnd.txt"), QStringLiteral("TempFile/Tools/Footer.txt")};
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


QString FindToolTable(const TemplateLocation& inUse, const QString& exeDir)
{
    for (const QString& dir : {UserTemplateDir(), AsFolder(inUse.dir), InstalledTemplateDir(exeDir)})
        if (IsFileIn(dir, ToolTableFile()))
            return QDir::toNativeSeparators(QDir::fromNativeSeparators(dir) + ToolTableFile());
    return QString();
}

namespace {
// Anything at the path, a dangling symbolic link too.
bool IsTaken(const QString& dir, const QString& file)
{
    const QFileInfo info(QDir::fromNativeSeparators(dir) + QLatin1Char('/') + file);
    return info.exists() || info.isSymLink();
}

// The files that make a place one a user has put templates into.
QStringList PlaceFiles()
{
    return TemplateFiles() + WorkbookTemplateFiles().mid(1) + FeatureTemplateFiles();
}
} // namespace

std::vector<UnusedTemplatePlace> UnusedTemplatePlaces(const QString& exeDir)
{
    const TemplateLocation inUse = FindTemplates(exeDir);
    const struct {
        TemplatePlace place;
        QString dir;
    } places[] = {{TemplatePlace::BesideProgram, AsFolder(exeDir)}, {TemplatePlace::UserFolder, UserTemplateDir()}};
    std::vector<UnusedTemplatePlace> unused;
    bool earlierComplete = false;
    for (const auto& candidate : places) {
        const bool used = inUse.complete && candidate.place == inUse.place;
        bool holdsFiles = false;
        for (const QString& file : PlaceFiles())
            holdsFiles = holdsFiles || IsFileIn(candidate.dir, file);
        if (!used && holdsFiles) {
            UnusedTemplatePlace place{candidate.place, candidate.dir, {}, earlierComplete};
            const QString workbook = WorkbookTemplateFiles().first();
            for (const QString& file : TemplateFiles())
                if (!IsFileIn(candidate.dir, file == workbook ? WorkbookTemplateFile(candidate.dir) : file))
                    place.missing << file;
            unused.push_back(place);
        }
        earlierComplete = earlierComplete || used;
    }
    return unused;
}

TemplateCopy CopyMissingTemplates(const QString& source, const QString& target)
{
    const QString from = QDir::fromNativeSeparators(AsFolder(source));
    const QString to = QDir::fromNativeSeparators(AsFolder(target));
    const QString workbook = WorkbookTemplateFiles().first();
    TemplateCopy result;
    QStringList created; // absolute paths, to take back when a later copy fails
    const auto copy = [&](const QString& file, const QString& sourceFile) {
        const QString destination = to + file;
        // QFile::copy never replaces a file, and writes a new one whole or not at all.
        const bool copied = QDir().mkpath(QFileInfo(destination).absolutePath()) &&
                            QFile::copy(from + sourceFile, destination);
        if (!copied || !QFile::setPermissions(destination, QFile::permissions(destination) | QFileDevice::WriteOwner)) {
            if (copied)
                created << destination;
            for (const QString& done : created)
                QFile::remove(done);
            throw BorvaneError(QStringLiteral("Cannot copy %1 to %2; nothing was copied")
                                   .arg(QDir::toNativeSeparators(from + sourceFile), QDir::toNativeSeparators(destination)),
                               ErrorKind::CannotWrite, QDir::toNativeSeparators(destination));
        }
        created << destination;
        result.copied << file;
    };
    for (const QString& file : TemplateFiles()) {
        if (file == workbook) {
            // A user's macro-enabled Circle.xlsm counts: a Circle.xlsx beside it would take its place.
            bool have = false;
            for (const QString& name : WorkbookTemplateFiles())
                if (IsTaken(target, name)) {
                    result.kept << name;
                    have = true;
                    break;
                }
            if (!have)
                copy(WorkbookTemplateFile(source), WorkbookTemplateFile(source)); // the defaults' may be the .xlsm
            continue;
        }
        if (IsTaken(target, file))
            result.kept << file;
        else
            copy(file, file);
    }
    for (const QString& file : QStringList{ToolTableFile()} + FeatureTemplateFiles()) {
        if (!IsFileIn(source, file))
            continue;
        if (IsTaken(target, file))
            result.kept << file;
        else
            copy(file, file);
    }
    return result;
}
