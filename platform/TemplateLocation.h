#pragma once

#include <QString>
#include <QStringList>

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

