#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Where the program finds its templates (Excel/Circle.xlsx or .xlsm, and TempFile/*.txt). Three places
// are looked at in this order and the first that holds the complete set wins: the program's
// own folder (a portable copy), the user's folder under $XDG_CONFIG_HOME, and the defaults
// installed with the package (../share/borvane beside bin/).
enum class TemplatePlace { BesideProgram, UserFolder, InstalledDefaults };

struct TemplateLocation {
    QString dir;                                  // native path, ending in a separator
    TemplatePlace place = TemplatePlace::BesideProgram;
    bool complete = false;                        // false: no place is complete, dir is the program's
};

// The template files, relative to a template folder, with '/' between the parts.
QStringList TemplateFiles();

// The feature mode's files beside them, optional (without them every output is made as
// before): the shop's tool table, and the main program's parts for the feature mode.
QString ToolTableFile();              // tools.csv
QStringList FeatureTemplateFiles();   // TempFile/Tools/{Header,ToolBegin,ToolEnd,Footer}.txt

// The names the workbook template may have, relative to a template folder: Excel/Circle.xlsx,
// then the macro-enabled Excel/Circle.xlsm, which is used only where Circle.xlsx is absent.
QStringList WorkbookTemplateFiles();
// The workbook template of dir, relative to it: the first of WorkbookTemplateFiles that exists
// as a file (symbolic links followed), or Excel/Circle.xlsx when neither does.
QString WorkbookTemplateFile(const QString& dir);

// The user's own template folder: $XDG_CONFIG_HOME/borvane (~/.config/borvane by default).
QString UserTemplateDir();
// The installed defaults for a program in exeDir: exeDir/../share/borvane, cleaned.
QString InstalledTemplateDir(const QString& exeDir);

// True when every template file exists in dir as a file (symbolic links followed).
bool HoldsAllTemplates(const QString& dir);

// The first complete place, or the program's own folder (not complete) when there is none, so
// that its check reports what is missing there.
TemplateLocation FindTemplates(const QString& exeDir);


// The tool table the feature mode uses when none is named: the user's own
// (UserTemplateDir()/tools.csv, where the window's editor saves it), else the one in the
// template folder in use, else the installed defaults' of a program in exeDir. The first that
// exists as a file (symbolic links followed), as a native path; empty when there is none.
QString FindToolTable(const TemplateLocation& inUse, const QString& exeDir);

// A template place other than the installed defaults that holds template files and is not
// the one in use: shadowed by an earlier complete place, or itself incomplete.
struct UnusedTemplatePlace {
    TemplatePlace place = TemplatePlace::BesideProgram;
    QString dir;
    QStringList missing;  // what it lacks for a complete set (empty: complete, but shadowed)
    bool shadowed = false; // an earlier place is complete and is used instead
};
// The unused places for a program in exeDir, in search order, so a user learns that edited
// templates are not the ones read.
std::vector<UnusedTemplatePlace> UnusedTemplatePlaces(const QString& exeDir);

// What CopyMissingTemplates did, as paths relative to the folders ('/' between the parts).
struct TemplateCopy {
    QStringList copied; // were missing in the target and are copied now
    QStringList kept;   // were there already and are left untouched (for the workbook: either name)
};
// Fills in the target folder from a complete set in source: every template file, the tool
// table and the feature mode's templates where source has them. A file the target holds
// already (or a symbolic link, or a folder of its name) is never replaced; a workbook
// template of either name counts for both. Throws BorvaneError (ErrorKind::CannotWrite, naming
// the file) when a copy fails, having removed what it had copied.
TemplateCopy CopyMissingTemplates(const QString& source, const QString& target);
