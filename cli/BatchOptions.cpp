#include "cli/BatchOptions.h"

#include "extract/DrawingReader.h"
#include "extract/DrillOrder.h"
#include "writers/HolePicture.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// A value's fault for "borvane-batch: TEXT", or nothing; `option` is the option's long name.
using Check = std::optional<QString> (*)(const QString& option, const QString& value);

std::optional<QString> CheckONumber(const QString& option, const QString& value)
{
    if (ParseONumberDigits(value))
        return std::nullopt;
    return QStringLiteral("the option --%1 needs a whole number of at most eight digits, not \"%2\"")
        .arg(option, value);
}

std::optional<QString> CheckOrder(const QString&, const QString& value)
{
    if (DrillOrderFromName(value.toStdString()))
        return std::nullopt;
    return QStringLiteral("the option --order takes table, rows or shortest, not \"%1\"").arg(value);
}

// A plate thickness: a positive number of millimetres, read the same in every locale.
std::optional<double> ParseThickness(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok); // QString::toDouble ignores the locale
    if (!ok || !(value > 0) || value > 10000)
        return std::nullopt;
    return value;
}

std::optional<QString> CheckThickness(const QString&, const QString& value)
{
    if (ParseThickness(value))
        return std::nullopt;
    return QStringLiteral(
               "the option --thickness takes the plate thickness in millimetres, a number above 0, not \"%1\"")
        .arg(value);
}

// A name given for an output is joined to the drawing's folder as the run joins it, so it
// must lead below that folder: empty, "." or a name ending in ".." would put the output in
// place of the drawing's folder or one above it. A file's name must not end in a separator
// either.
std::optional<QString> OutputNameFault(const QString& option, const QString& name, bool file)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("the option --%1 needs a name").arg(option);
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(name));
    const bool atOrAbove = clean == QStringLiteral(".") || clean == QStringLiteral("/") ||
                           clean == QStringLiteral("..") || clean.endsWith(QStringLiteral("/.."));
    const QString slashed = QDir::fromNativeSeparators(name);
    if (file && (atOrAbove || slashed.endsWith(u'/') || slashed.endsWith(QStringLiteral("/."))))
        return QStringLiteral("the option --%1 needs a file name, not the folder \"%2\"").arg(option, name);
    if (atOrAbove)
        return QStringLiteral("the option --%1 needs a folder inside the drawing's folder, not \"%2\"")
            .arg(option, name);
    return std::nullopt;
}

std::optional<QString> CheckFileName(const QString& option, const QString& value)
{
    return OutputNameFault(option, value, true);
}

std::optional<QString> CheckFolderName(const QString& option, const QString& value)
{
    return OutputNameFault(option, value, false);
}

// A file the run writes beside the other outputs (the picture, the setup sheet): its place
// is known now, and found wrong only after the other outputs it would stand beside them as a
// failure.
std::optional<QString> WritableFileFault(const QString& option, const QString& value, const QString& what)
{
    const QFileInfo file(QFileInfo(value).absoluteFilePath());
    if (file.isDir())
        return QStringLiteral("the option --%1 names the folder %2, not a file").arg(option, value);
    if (!QFileInfo(file.absolutePath()).isDir())
        return QStringLiteral("the folder of the %1 %2 does not exist").arg(what, value);
    return std::nullopt;
}

std::optional<QString> CheckPicture(const QString& option, const QString& value)
{
    if (value.isEmpty())
        return QStringLiteral("the option --picture needs a file name");
    if (!IsPictureFileName(value))
        return QStringLiteral("the option --picture needs a file name ending in .png, .svg or .pdf, not \"%1\"")
            .arg(value);
    return WritableFileFault(option, value, QStringLiteral("picture"));
}

std::optional<QString> CheckPictureSize(const QString&, const QString& value)
{
    if (!ParsePictureSize(value).isEmpty())
        return std::nullopt;
    return QStringLiteral("the option --picture-size takes WIDTHxHEIGHT, each 16 to 20000, not \"%1\"").arg(value);
}

std::optional<QString> CheckSetupSheet(const QString& option, const QString& value)
{
    if (!value.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        return QStringLiteral("the option --setup-sheet needs a file name ending in .pdf, not \"%1\"").arg(value);
    return WritableFileFault(option, value, QStringLiteral("setup sheet"));
}

std::optional<QString> CheckTools(const QString&, const QString& value)
{
    if (value.isEmpty())
        return QStringLiteral("the option --tools needs a file name");
    return std::nullopt;
}

std::optional<QString> CheckNcValue(const QString&, const QString& value)
{
    if (value.isEmpty())
        return QStringLiteral("the option --check-nc needs an NC folder or file");
    return std::nullopt;
}

std::optional<QString> CheckMachine(const QString&, const QString& value)
{
    if (value.trimmed().isEmpty())
        return QStringLiteral("the option --machine needs a profile's name or file");
    return std::nullopt;
}

struct OptionSpec {
    const char* name;
    char letter;           // the one-letter form after a single dash, or 0
    const char* valueName; // nullptr: a flag
    const char* help;
    Check check = nullptr; // every value given is checked, in the order given
};

// Every option of borvane-batch, in the order the help lists them.
const OptionSpec kOptions[] = {
    {"no-text", 0, nullptr, "do not write the text report"},
    {"no-excel", 0, nullptr, "do not write the Excel workbook"},
    {"nc", 0, nullptr, "write the NC programs"},
    {"arcs", 0, nullptr, "list the centres of arcs as holes too"},
    {"nc-dir", 0, "NAME", "name of the NC folder beside the drawing (default NcData)", CheckFolderName},
    {"main-o", 0, "N", "O-number of the NC main program (default 1000)", CheckONumber},
    {"sub-o", 0, "N", "O-number of the first NC sub program (default 1001)", CheckONumber},
    {"long-o-numbers", 0, nullptr,
     "allow O-numbers of up to eight digits; without it a run whose NC programs would pass O9999 is refused before "
     "anything is written"},
    {"text-name", 0, "NAME", "file name of the text report (default: the drawing's name with .TXT)", CheckFileName},
    {"excel-name", 0, "NAME", "file name of the workbook (default: the drawing's name with .xlsx)", CheckFileName},
    {"templates", 0, "DIR",
     "folder holding Excel/ and TempFile/ (default: the first complete set beside this program, in "
     "~/.config/borvane, or installed)"},
    {"init-templates", 0, nullptr,
     "copy the default templates (and the tool table) that are missing from ~/.config/borvane into it, for editing; "
     "replaces no file"},
    {"yes", 0, nullptr,
     "answer OK when asked to replace a workbook or an NC folder (without it the answer is Cancel and that output is "
     "not written)"},
    {"order", 0, "ORDER",
     "drilling order within each tool: table (the circle table's, the default), rows (serpentine rows) or shortest "
     "(a short path)",
     CheckOrder},
    {"picture", 0, "FILE", "draw the hole map into FILE (.png, .svg or .pdf; one drawing)", CheckPicture},
    {"picture-size", 0, "WxH", "size of the picture in pixels (default 1600x1200)", CheckPictureSize},
    {"tools", 0, "FILE",
     "the feature mode: recognise the hole features (drilled, reamed, counterbored, countersunk, tapped) and make the "
     "NC programs per tool of this tool table (CSV), with its cycles, depths and speeds",
     CheckTools},
    {"machine", 0, "NAME|FILE",
     "the machine profile the NC programs are written for: fanuc (the default of the feature mode), brother, "
     "mitsubishi, a profile of the Machines folder beside the templates, or a profile file; the feature mode builds "
     "its blocks from it, and with it the O-numbers and tool numbers of every NC set are checked against it before "
     "anything is written",
     CheckMachine},
    {"thickness", 0, "MM", "plate thickness, for the rows of the tool table whose depth is \"through\"",
     CheckThickness},
    {"setup-sheet", 0, "FILE",
     "with --tools: write the setup sheet (the hole map and the tools, an A4 PDF) into FILE (.pdf; one drawing)",
     CheckSetupSheet},
    {"check-nc", 0, "NC",
     "write nothing: run the NC program NC (a folder with its main program, or one file) on the control simulator "
     "and compare the holes it machines with the one drawing's; with --tools (and --thickness) also each tool's "
     "size and depth against the feature mode's plan. Prints every difference with its file, line and place",
     CheckNcValue},
    {"list", 0, nullptr,
     "print the circle lines found in each drawing, and with an order other than table the travel per tool before "
     "and after"},
    {"help", 'h', nullptr, "print this help and leave"},
    {"version", 'v', nullptr, "print the version and leave"},
};

const OptionSpec* FindOption(const QString& name)
{
    const auto found = std::find_if(std::begin(kOptions), std::end(kOptions),
                                    [&](const OptionSpec& o) { return name == QLatin1String(o.name); });
    return found == std::end(kOptions) ? nullptr : found;
}

const OptionSpec* FindLetter(QChar letter)
{
    const auto found = std::find_if(std::begin(kOptions), std::end(kOptions),
                                    [&](const OptionSpec& o) { return o.letter && letter == QLatin1Char(o.letter); });
    return found == std::end(kOptions) ? nullptr : found;
}

struct Given {
    const OptionSpec* option;
    QString value;
};

struct Parsed {
    std::vector<Given> given; // in the order they stand
    QStringList drawings;

    bool IsSet(const char* name) const
    {
        return std::any_of(given.begin(), given.end(),
                           [&](const Given& g) { return g.option->name == std::string_view(name); });
    }
    // A value given twice: the last one counts.
    std::optional<QString> Last(const char* name) const
    {
        for (auto g = given.rbegin(); g != given.rend(); ++g)
            if (g->option->name == std::string_view(name))
                return g->value;
        return std::nullopt;
    }
};

// The command line's form: which option each argument is, and its value. "--name=value" and
// "--name value" alike; the value is taken whatever it looks like.
Parsed Parse(const QStringList& args)
{
    Parsed parsed;
    bool drawingsOnly = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (drawingsOnly || !arg.startsWith(u'-') || arg == QStringLiteral("-")) {
            parsed.drawings.append(arg);
            continue;
        }
        if (arg == QStringLiteral("--")) {
            drawingsOnly = true;
            continue;
        }
        const bool isLong = arg.startsWith(QStringLiteral("--"));
        const qsizetype eq = isLong ? arg.indexOf(u'=') : -1;
        const QString name = isLong ? arg.mid(2, eq > 0 ? eq - 2 : -1) : QString();
        const OptionSpec* option = isLong ? FindOption(name) : arg.size() == 2 ? FindLetter(arg[1]) : nullptr;
        if (!option)
            throw UsageError{QStringLiteral("unknown option %1").arg(arg.left(eq > 0 ? eq : arg.size()))};
        if (!option->valueName) {
            if (eq > 0)
                throw UsageError{QStringLiteral("the option --%1 takes no value").arg(name)};
            parsed.given.push_back({option, QString()});
            continue;
        }
        if (eq < 0 && i + 1 >= args.size())
            throw UsageError{QStringLiteral("the option --%1 needs a value").arg(QLatin1String(option->name))};
        parsed.given.push_back({option, eq > 0 ? arg.mid(eq + 1) : args[++i]});
    }
    return parsed;
}

// Words of `text` joined into lines of at most `width` characters.
QStringList Wrapped(const QString& text, qsizetype width)
{
    QStringList lines;
    QString line;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines.append(line);
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

} // namespace

Options ParseArguments(const QStringList& args)
{
    const Parsed parsed = Parse(args);
    for (const Given& given : parsed.given)
        if (given.option->check)
            if (const auto fault = given.option->check(QLatin1String(given.option->name), given.value))
                throw UsageError{*fault};

    Options options;
    options.inputs.Text = !parsed.IsSet("no-text");
    options.inputs.Excel = !parsed.IsSet("no-excel");
    options.inputs.NcData = parsed.IsSet("nc");
    options.inputs.Arcs = parsed.IsSet("arcs");
    options.inputs.LongONumbers = parsed.IsSet("long-o-numbers");
    options.yes = parsed.IsSet("yes");
    options.list = parsed.IsSet("list");
    options.help = parsed.IsSet("help");
    options.version = parsed.IsSet("version");
    options.initTemplates = parsed.IsSet("init-templates");
    if (const auto dir = parsed.Last("nc-dir"))
        options.inputs.NcDirName = *dir;
    // Every value below was checked above.
    if (const auto text = parsed.Last("main-o"))
        options.mainONumber = ParseONumberDigits(*text).value_or(kDefaultMainONumber);
    if (const auto text = parsed.Last("sub-o"))
        options.subONumber = ParseONumberDigits(*text).value_or(kDefaultSubONumber);
    options.textName = parsed.Last("text-name");
    options.excelName = parsed.Last("excel-name");
    options.templatesDir = parsed.Last("templates");
    if (const auto text = parsed.Last("order"))
        options.inputs.Order = DrillOrderFromName(text->toStdString()).value_or(DrillOrder::Table);
    options.picture = parsed.Last("picture");
    options.tools = parsed.Last("tools");
    options.machine = parsed.Last("machine");
    options.setupSheet = parsed.Last("setup-sheet");
    options.checkNc = parsed.Last("check-nc");
    if (const auto text = parsed.Last("thickness"))
        options.thickness = ParseThickness(*text);
    if (const auto text = parsed.Last("picture-size"))
        options.pictureSize = ParsePictureSize(*text);
    options.drawings = parsed.drawings;

    // The options that go together.
    if (options.setupSheet && !options.tools)
        throw UsageError{QStringLiteral("the option --setup-sheet needs the tool table (--tools FILE)")};
    if (options.picture && options.drawings.size() > 1)
        throw UsageError{QStringLiteral("the option --picture takes one drawing")};
    if (options.setupSheet && options.drawings.size() > 1)
        throw UsageError{QStringLiteral("the option --setup-sheet takes one drawing")};
    if (options.checkNc) {
        if (options.drawings.size() != 1)
            throw UsageError{QStringLiteral("the option --check-nc takes one drawing")};
        for (const char* output : {"nc", "picture", "setup-sheet"})
            if (parsed.IsSet(output))
                throw UsageError{QStringLiteral("the option --check-nc writes nothing: it does not go with --%1")
                                     .arg(QLatin1String(output))};
    }
    if (options.inputs.Text && options.inputs.Excel && options.textName && options.excelName &&
        QDir::cleanPath(*options.textName) == QDir::cleanPath(*options.excelName))
        throw UsageError{
            QStringLiteral("the text report and the workbook would both be written to \"%1\"").arg(*options.textName)};
    const ONumbers numbers = PanelONumbers(options.mainONumber, options.subONumber);
    if (numbers.sub > kLargestONumber)
        throw UsageError{
            QStringLiteral("the O-numbers %1 and %2 give the first sub program the number %3, beyond eight digits")
                .arg(options.mainONumber)
                .arg(options.subONumber)
                .arg(numbers.sub)};
    if (!options.help && !options.version && !options.initTemplates && options.drawings.isEmpty())
        throw UsageError{QStringLiteral("no drawing given")};
    return options;
}

QString HelpText()
{
    QString help =
        QStringLiteral("Usage: borvane-batch [OPTIONS] DRAWING...\n"
                       "       borvane-batch --check-nc NC [--tools FILE [--thickness MM]] DRAWING\n"
                       "\n"
                       "Finds every circle of each DXF drawing and writes, beside it, the text report, the Excel\n"
                       "workbook and (with --nc) the NC programs, as the start button of Borvane does. A folder\n"
                       "stands for the drawing \"NcFile.NC\" inside it.\n"
                       "\n");
    // The formats as registered, so a new one is named here without a word changed.
    QStringList formats;
    for (const DrawingFormat& format : DrawingFormats()) {
        QStringList extensions;
        for (const QString& extension : format.extensions)
            extensions << u'.' + extension;
        formats << QStringLiteral("%1 (%2)").arg(format.name, extensions.join(QStringLiteral(", ")));
    }
    help += QStringLiteral("Drawings read: %1; each is read by what it holds, whatever its name.\n\nOptions:\n")
                .arg(formats.join(QStringLiteral(", ")));
    constexpr qsizetype kHelpColumn = 23, kWidth = 92;
    // The form, then its help from the column on; a form too wide for that stands on its own line.
    const auto add = [&](const QString& form, const QString& text) {
        QString line = QStringLiteral("  ") + form;
        for (const QString& part : Wrapped(text, kWidth - kHelpColumn)) {
            if (line.size() >= kHelpColumn) {
                help += line + u'\n';
                line.clear();
            }
            help += line.leftJustified(kHelpColumn) + part + u'\n';
            line.clear();
        }
    };
    for (const OptionSpec& option : kOptions) {
        QString form = QStringLiteral("--") + QLatin1String(option.name);
        if (option.letter)
            form = QStringLiteral("-%1, %2").arg(QLatin1Char(option.letter)).arg(form);
        if (option.valueName)
            form += u' ' + QLatin1String(option.valueName);
        add(form, QLatin1String(option.help));
    }
    add(QStringLiteral("--"), QStringLiteral("every argument after it is a drawing"));
    help += QStringLiteral("\n"
                           "Exit status: 0 every run succeeded; 1 an output could not be written or was refused;\n"
                           "2 a usage error, missing templates, a tool table that cannot be used, or a drawing that\n"
                           "could not be read; 3 a drawing without circles; 4 (feature mode) holes that no row of the\n"
                           "tool table machines were left out of the NC programs, everything else was written. With\n"
                           "several drawings the most serious of these is returned (2, then 1, then 4, then 3).\n"
                           "With --check-nc: 0 every hole of the drawing machined and nothing else; 5 differences;\n"
                           "2 a program or drawing that cannot be read.\n");
    return help;
}
