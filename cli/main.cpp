// borvane-batch: the extraction run of the start button, for drawings named on the command line.

#include "extract/BorvaneSession.h"
#include "platform/HugePages.h"
#include "platform/TemplateLocation.h"
#include "extract/HoleMapInput.h"
#include "platform/UserInteraction.h"
#include "util/ONumber.h"
#include "util/Utility.h"
#include "version.h"
#include "extract/FeatureHoleMap.h"
#include "writers/HolePicture.h"
#include "writers/SetupSheet.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <csignal>
#include <iterator>
#include <exception>
#include <memory>
#include <optional>

namespace {

enum Status { Success = 0, WriterFailed = 1, BadInput = 2, NoCircles = 3, Unassigned = 4 };

// Which of two statuses tells more about what went wrong: a drawing that could not be read
// (or a usage error) outweighs a failed writer, which outweighs holes left unmachined, which
// outweigh a drawing without circles.
int Severity(int status)
{
    switch (status) {
    case BadInput: return 4;
    case WriterFailed: return 3;
    case Unassigned: return 2;
    case NoCircles: return 1;
    default: return 0;
    }
}

int Worse(int a, int b)
{
    return Severity(b) > Severity(a) ? b : a;
}

void Print(std::FILE* stream, const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!out.endsWith(u'\n'))
        out.append(u'\n');
    const QByteArray bytes = out.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

const char* const kUsage = R"(Usage: borvane-batch [OPTIONS] DRAWING...

Finds every circle of each DXF drawing and writes, beside it, the text report, the Excel
workbook and (with --nc) the NC programs, as the start button of Borvane does. A folder
stands for the drawing "NcFile.NC" inside it.

Options:
  --no-text            do not write the text report
  --no-excel           do not write the Excel workbook
  --nc                 write the NC programs
  --arcs               list the centres of arcs as holes too
  --nc-dir NAME        name of the NC folder beside the drawing (default NcData)
  --main-o N           O-number of the NC main program (default 1000)
  --sub-o N            O-number of the first NC sub program (default 1001)
  --long-o-numbers     allow O-numbers of up to eight digits; without it a run whose NC
                       programs would pass O9999 is refused before anything is written
  --text-name NAME     file name of the text report (default: the drawing's name with .TXT)
  --excel-name NAME    file name of the workbook (default: the drawing's name with .xlsx)
  --templates DIR      folder holding Excel/ and TempFile/ (default: the first complete
                       set beside this program, in ~/.config/borvane, or installed)
  --init-templates     copy the default templates (and the tool table) that are missing
                       from ~/.config/borvane into it, for editing; replaces no file
  --yes                answer OK when asked to replace a workbook or an NC folder
                       (without it the answer is Cancel and that output is not written)
  --order ORDER        drilling order within each tool: table (the circle table's,
                       the default), rows (serpentine rows) or shortest (a short path)
  --picture FILE       draw the hole map into FILE (.png, .svg or .pdf; one drawing)
  --picture-size WxH   size of the picture in pixels (default 1600x1200)
  --tools FILE         the feature mode: recognise the hole features (drilled, reamed,
                       counterbored, countersunk, tapped) and make the NC programs per
                       tool of this tool table (CSV), with its cycles, depths and speeds
  --thickness MM       plate thickness, for the rows of the tool table whose depth is
                       "through"
  --setup-sheet FILE   with --tools: write the setup sheet (the hole map and the tools,
                       an A4 PDF) into FILE (.pdf; one drawing)
  --list               print the circle lines found in each drawing, and with an order
                       other than table the travel per tool before and after
  --help               print this help and leave
  --version            print the version and leave
  --                   every argument after it is a drawing

Exit status: 0 every run succeeded; 1 an output could not be written or was refused;
2 a usage error, missing templates, a tool table that cannot be used, or a drawing that
could not be read; 3 a drawing without circles; 4 (feature mode) holes that no row of the
tool table machines were left out of the NC programs, everything else was written. With
several drawings the most serious of these is returned (2, then 1, then 4, then 3).
)";

struct Options {
    RunInputs inputs;
    std::optional<QString> textName, excelName, templatesDir;
    int mainONumber = kDefaultMainONumber;
    int subONumber = kDefaultSubONumber;
    bool yes = false;
    bool list = false;
    std::optional<QString> picture;
    QSize pictureSize;
    std::optional<QString> tools;
    std::optional<double> thickness;
    std::optional<QString> setupSheet;
    bool help = false;
    bool version = false;
    bool initTemplates = false;
    QStringList drawings;
};

class UsageError {
public:
    QString text;
};

// "1 hole", "2 holes": a count with its noun.
QString Counted(qint64 count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

// A name given for an output (option --`option`) is joined to the drawing's folder as the run
// joins it, so it must lead below that folder: empty, "." or a name ending in ".." would put the
// output in place of the drawing's folder or one above it. A file's name must not end in a
// separator either. Returns what is wrong, or nothing.
std::optional<QString> OutputNameFault(const QString& option, const QString& name, bool file)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("the option --%1 needs a name").arg(option);
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(name));
    const bool atOrAbove = clean == QStringLiteral(".") || clean == QStringLiteral("/") || clean == QStringLiteral("..")
                           || clean.endsWith(QStringLiteral("/.."));
    const QString slashed = QDir::fromNativeSeparators(name);
    if (file && (atOrAbove || slashed.endsWith(u'/') || slashed.endsWith(QStringLiteral("/."))))
        return QStringLiteral("the option --%1 needs a file name, not the folder \"%2\"").arg(option, name);
    if (atOrAbove)
        return QStringLiteral("the option --%1 needs a folder inside the drawing's folder, not \"%2\"").arg(option, name);
    return std::nullopt;
}

// The options that take a value, and the flags.
const char* const kValueOptions[] = {"nc-dir", "main-o", "sub-o", "text-name", "excel-name", "templates",
                                     "order", "picture", "picture-size", "tools", "thickness", "setup-sheet"};

// A plate thickness: a positive number of millimetres, read the same in every locale.
std::optional<double> ParseThickness(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok); // QString::toDouble ignores the locale
    if (!ok || !(value > 0) || value > 10000)
        return std::nullopt;
    return value;
}
const char* const kFlags[] = {"no-text", "no-excel", "nc", "arcs", "long-o-numbers", "yes", "list", "help", "version", "init-templates"};

Options ParseArguments(const QStringList& args)
{
    // Long options only: "-h" is no option here, and a drawing named "-x" follows "--".
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const char* name : kValueOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    for (const char* name : kFlags)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));
    parser.addPositionalArgument(QStringLiteral("drawing"), QString(), QStringLiteral("DRAWING..."));

    // The parser's own error texts are not ours: the faults it would word are found here first,
    // in the order they stand.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QStringLiteral("--"))
            break;
        if (!arg.startsWith(u'-') || arg == QStringLiteral("-"))
            continue;
        if (!arg.startsWith(QStringLiteral("--")))
            throw UsageError{QStringLiteral("unknown option %1").arg(arg)};
        const qsizetype eq = arg.indexOf(u'=');
        const QString name = arg.mid(2, eq > 0 ? eq - 2 : -1);
        const bool takesValue = std::any_of(std::begin(kValueOptions), std::end(kValueOptions),
                                            [&](const char* o) { return name == QLatin1String(o); });
        const bool isFlag = std::any_of(std::begin(kFlags), std::end(kFlags),
                                        [&](const char* o) { return name == QLatin1String(o); });
        if (!takesValue && !isFlag)
            throw UsageError{QStringLiteral("unknown option %1").arg(arg.left(eq > 0 ? eq : arg.size()))};
        if (isFlag && eq > 0)
            throw UsageError{QStringLiteral("the option --%1 takes no value").arg(name)};
        if (takesValue && eq < 0 && i + 1 >= args.size())
            throw UsageError{QStringLiteral("the option --%1 needs a value").arg(name)};
        if (!takesValue)
            continue;
        const QString value = eq > 0 ? arg.mid(eq + 1) : args[++i]; // whatever it looks like
        if ((name == QLatin1String("main-o") || name == QLatin1String("sub-o")) && !ParseONumberDigits(value))
            throw UsageError{QStringLiteral("the option --%1 needs a whole number of at most eight digits, not \"%2\"")
                                 .arg(name, value)};
        if (name == QLatin1String("order") && !DrillOrderFromName(value.toStdString()))
            throw UsageError{QStringLiteral("the option --order takes table, rows or shortest, not \"%1\"").arg(value)};
        if (name == QLatin1String("thickness") && !ParseThickness(value))
            throw UsageError{QStringLiteral("the option --thickness takes the plate thickness in millimetres, a number "
                                            "above 0, not \"%1\"")
                                 .arg(value)};
        if (name == QLatin1String("tools") && value.isEmpty())
            throw UsageError{QStringLiteral("the option --tools needs a file name")};
        if (name == QLatin1String("picture") && value.isEmpty())
            throw UsageError{QStringLiteral("the option --picture needs a file name")};
        if (name == QLatin1String("picture") && !IsPictureFileName(value))
            throw UsageError{QStringLiteral("the option --picture needs a file name ending in .png, .svg or .pdf, not \"%1\"")
                                 .arg(value)};
        const bool fileName = name == QLatin1String("text-name") || name == QLatin1String("excel-name");
        if (fileName || name == QLatin1String("nc-dir")) {
            if (const auto fault = OutputNameFault(name, value, fileName))
                throw UsageError{*fault};
        }
        if (name == QLatin1String("picture-size") && ParsePictureSize(value).isEmpty())
            throw UsageError{QStringLiteral("the option --picture-size takes WIDTHxHEIGHT, each 16 to 20000, not \"%1\"")
                                 .arg(value)};
    }
    if (!parser.parse(args))
        throw UsageError{parser.errorText()};

    Options options;
    options.inputs.Text = !parser.isSet(QStringLiteral("no-text"));
    options.inputs.Excel = !parser.isSet(QStringLiteral("no-excel"));
    options.inputs.NcData = parser.isSet(QStringLiteral("nc"));
    options.inputs.Arcs = parser.isSet(QStringLiteral("arcs"));
    options.inputs.LongONumbers = parser.isSet(QStringLiteral("long-o-numbers"));
    options.yes = parser.isSet(QStringLiteral("yes"));
    options.list = parser.isSet(QStringLiteral("list"));
    options.help = parser.isSet(QStringLiteral("help"));
    options.version = parser.isSet(QStringLiteral("version"));
    options.initTemplates = parser.isSet(QStringLiteral("init-templates"));
    // A value given twice: the last one counts.
    const auto last = [&](const char* name) -> std::optional<QString> {
        const QStringList values = parser.values(QString::fromLatin1(name));
        if (values.isEmpty())
            return std::nullopt;
        return values.last();
    };
    if (const auto dir = last("nc-dir"))
        options.inputs.NcDirName = *dir;
    // Checked above, in the order given.
    if (const auto text = last("main-o"))
        options.mainONumber = ParseONumberDigits(*text).value_or(kDefaultMainONumber);
    if (const auto text = last("sub-o"))
        options.subONumber = ParseONumberDigits(*text).value_or(kDefaultSubONumber);
    options.textName = last("text-name");
    options.excelName = last("excel-name");
    options.templatesDir = last("templates");
    if (const auto text = last("order"))
        options.inputs.Order = DrillOrderFromName(text->toStdString()).value_or(DrillOrder::Table);
    options.picture = last("picture");
    options.tools = last("tools");
    options.setupSheet = last("setup-sheet");
    if (options.setupSheet) {
        if (!options.tools)
            throw UsageError{QStringLiteral("the option --setup-sheet needs the tool table (--tools FILE)")};
        if (!options.setupSheet->endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            throw UsageError{QStringLiteral("the option --setup-sheet needs a file name ending in .pdf, not \"%1\"")
                                 .arg(*options.setupSheet)};
        const QFileInfo sheet(QFileInfo(*options.setupSheet).absoluteFilePath());
        if (sheet.isDir())
            throw UsageError{QStringLiteral("the option --setup-sheet names the folder %1, not a file").arg(*options.setupSheet)};
        if (!QFileInfo(sheet.absolutePath()).isDir())
            throw UsageError{QStringLiteral("the folder of the setup sheet %1 does not exist").arg(*options.setupSheet)};
    }
    if (const auto text = last("thickness"))
        options.thickness = ParseThickness(*text);
    if (const auto text = last("picture-size"))
        options.pictureSize = ParsePictureSize(*text);
    options.drawings = parser.positionalArguments();
    if (options.picture && options.drawings.size() > 1)
        throw UsageError{QStringLiteral("the option --picture takes one drawing")};
    if (options.setupSheet && options.drawings.size() > 1)
        throw UsageError{QStringLiteral("the option --setup-sheet takes one drawing")};
    if (options.inputs.Text && options.inputs.Excel && options.textName && options.excelName
        && QDir::cleanPath(*options.textName) == QDir::cleanPath(*options.excelName))
        throw UsageError{QStringLiteral("the text report and the workbook would both be written to \"%1\"").arg(*options.textName)};
    if (options.picture) {
        // Its place is known now; found wrong only after the other outputs, it would stand
        // beside them as a failure.
        const QFileInfo picture(QFileInfo(*options.picture).absoluteFilePath());
        if (picture.isDir())
            throw UsageError{QStringLiteral("the option --picture names the folder %1, not a file").arg(*options.picture)};
        if (!QFileInfo(picture.absolutePath()).isDir())
            throw UsageError{QStringLiteral("the folder of the picture %1 does not exist").arg(*options.picture)};
    }
    if (PanelONumbers(options.mainONumber, options.subONumber).sub > kLargestONumber)
        throw UsageError{QStringLiteral("the O-numbers %1 and %2 give the first sub program the number %3, "
                                        "beyond eight digits")
                             .arg(options.mainONumber)
                             .arg(options.subONumber)
                             .arg(PanelONumbers(options.mainONumber, options.subONumber).sub)};
    return options;
}


// What a writer has to say is a warning or an error, on standard error; questions are answered
// from --yes, and said so there too.
class BatchInteraction : public UserInteraction {
public:
    explicit BatchInteraction(bool yes) : m_yes(yes) {}

    MessageAnswer ShowMessage(const QString& text, MessageMode mode) override
    {
        Print(stderr, text);
        if (mode != MessageMode::OkCancel && mode != MessageMode::OkCancelAbort)
            return MessageAnswer::Ok;
        if (m_yes) {
            Print(stderr, QStringLiteral("  -> OK (--yes)"));
            return MessageAnswer::Ok;
        }
        Print(stderr, QStringLiteral("  -> Cancel (give --yes to answer OK)"));
        return MessageAnswer::Cancel;
    }
    // "File Open Error: No Open <path>", then why in English.
    void ShowFileOpenError(const FileOpenFailure& failure) override
    {
        QString reason;
        switch (failure.cause) {
        case FileOpenFailure::Cause::System: reason = failure.systemReason; break;
        case FileOpenFailure::Cause::NoName: reason = QStringLiteral("no file name given"); break;
        case FileOpenFailure::Cause::IsFolder: reason = QStringLiteral("a folder of that name exists"); break;
        case FileOpenFailure::Cause::NotRegularFile: reason = QStringLiteral("it is not a regular file"); break;
        case FileOpenFailure::Cause::IsTemplate: reason = QStringLiteral("it is the template itself"); break;
        }
        Print(stderr, QStringLiteral("File Open Error: No Open ") + failure.path +
                          (reason.isEmpty() ? QString() : QStringLiteral(" (%1%2)").arg(failure.writing ? QStringLiteral("cannot write: ") : QStringLiteral("cannot read: "), reason)));
    }

    // The writers' questions, in English, answered from --yes as the others are.
    MessageAnswer Ask(Question question, const QString& path) override
    {
        const QString text = question == Question::ReplaceWorkbook
                                 ? QStringLiteral("The workbook %1 exists: replace it? (the old one goes to the trash)")
                                 : QStringLiteral("The NC folder %1 exists: write the new NC programs into it? (the old "
                                                  "ones go to the trash; other files stay)");
        return ShowMessage(text.arg(path), MessageMode::OkCancel);
    }
    void TellTooManyTools(size_t diameters, int limit) override
    {
        Print(stderr, QStringLiteral("borvane-batch: the drawing has %1 hole diameters; NC programs can be made for at most "
                                     "%2 (one tool each): no NC programs were written")
                          .arg(diameters)
                          .arg(limit));
    }

private:
    bool m_yes;
};

// The run works with absolute paths, as a drop delivers them; a relative one names a file of
// the folder the command was started in.
QString AbsolutePath(const QString& path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

// Lists the circles when asked, and says the run's result on standard output.
class BatchObserver : public RunObserver {
public:
    BatchObserver(const BorvaneSession& session, const Options& options)
        : m_session(session), m_list(options.list), m_options(options)
    {
    }
    // The hole map's picture is written with the other outputs, under the same lock.
    bool WritesOwnOutput() override { return m_options.picture || m_options.setupSheet; }
    void WriteOwnOutput() override
    {
        // In the feature mode the map shows the features by the shop's tools.
        const auto map = [this] {
            return m_session.Result().FeatureMode ? HoleMapFromPlan(m_session.Result().Features, m_session.Result().Plan, m_session.Result().Tools, m_session.Result().Part)
                                         : HoleMapFromTable(m_session.Result().Holes, m_session.Result().Part);
        };
        if (m_options.picture) {
            const QString path = AbsolutePath(*m_options.picture);
            WriteHolePicture(map(), path, m_options.pictureSize);
            Print(stdout, QStringLiteral("picture: ") + path);
        }
        if (m_options.setupSheet && m_session.Result().FeatureMode) {
            const QString path = AbsolutePath(*m_options.setupSheet);
            SetupSheet sheet;
            sheet.drawing = m_session.DxfFileName;
            sheet.date = QDate::currentDate().toString(Qt::ISODate);
            sheet.thickness = m_session.Result().Plan.thickness;
            sheet.map = map();
            sheet.rows = SetupSheetRows(m_session.Result().Tools, m_session.Result().Plan, m_session.Result().Plan.thickness,
                                        m_session.Result().CycleTime);
            if (m_session.Result().CycleTime.known) {
                sheet.seconds = m_session.Result().CycleTime.seconds;
                sheet.toolChanges = m_session.Result().CycleTime.toolChanges;
            }
            WriteSetupSheet(path, sheet);
            Print(stdout, QStringLiteral("setup sheet: ") + path);
        }
    }
    void MemoChanged() override
    {
        if (!m_list)
            return;
        std::string out;
        for (size_t i = 0; i < m_session.Memo.size(); ++i) {
            out.append(m_session.Memo.at(i));
            out.push_back('\n');
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
    }
    void OutputFinished(RunOutput output, bool written) override
    {
        // The place as written (a macro-enabled template makes the workbook .xlsm).
        const QString path = output == RunOutput::TextReport ? m_session.TextFilePath
                             : output == RunOutput::Workbook ? m_session.ExcelFilePath
                                                             : QDir::toNativeSeparators(QDir::cleanPath(m_session.NcDataDir));
        (written ? m_written : m_notWritten).append(path);
        if (output == RunOutput::Workbook && written && m_session.Result().UnmergedRanges > 0)
            Print(stderr, QStringLiteral("borvane-batch: split %1 of the sheet \"Data\" in %2, "
                                         "because circles were written into %3")
                              .arg(Counted(m_session.Result().UnmergedRanges, "merged cell range", "merged cell ranges"),
                                   m_session.ExcelFilePath,
                                   m_session.Result().UnmergedRanges == 1 ? QStringLiteral("it") : QStringLiteral("them")));
    }
    // The drawing's closing line: what was written, and what was not.
    void RunFinished(RunOutcome outcome) override
    {
        const QString written = m_written.join(QStringLiteral(", "));
        switch (outcome) {
        case RunOutcome::Succeeded:
            Print(stdout, m_written.isEmpty() ? QStringLiteral("done: nothing to write (every output is off)")
                                              : QStringLiteral("done, written: ") + written);
            break;
        case RunOutcome::Failed:
            Print(stdout, QStringLiteral("not done: %1; not written: %2")
                              .arg(m_written.isEmpty() ? QStringLiteral("nothing written") : QStringLiteral("written: ") + written,
                                   m_notWritten.join(QStringLiteral(", "))));
            break;
        case RunOutcome::NoCircles: Print(stdout, QStringLiteral("no circles in the drawing: nothing written")); break;
        }
    }

private:
    const BorvaneSession& m_session;
    bool m_list;
    const Options& m_options;
    QStringList m_written, m_notWritten;
};

void PrintSkipped(const dxf::SkippedCircles& skipped)
{
    QStringList parts;
    const auto add = [&parts](size_t count, const char* one, const char* many) {
        if (count)
            parts.append(Counted(static_cast<qint64>(count), one, many));
    };
    add(skipped.ellipses, "circle turned into an ellipse", "circles turned into ellipses");
    add(skipped.tilted, "tilted circle", "tilted circles");
    add(skipped.paperSpace, "paper-space circle", "paper-space circles");
    add(skipped.nonPositiveRadius, "circle with a radius of 0 or less", "circles with a radius of 0 or less");
    add(skipped.missingBlocks, "reference to an undefined block", "references to undefined blocks");
    if (!parts.isEmpty())
        Print(stderr, QStringLiteral("borvane-batch: left out ") + parts.join(QStringLiteral(", ")));
}

// The travel within each tool before and after the drilling order (only when it reordered).
void PrintTravel(const TravelSummary& travel)
{
    if (travel.tools.empty())
        return;
    QString text;
    for (size_t t = 0; t < travel.tools.size(); ++t) {
        const ToolTravel& tool = travel.tools[t];
        text += QStringLiteral("travel T%1 D=%2 %3: %4 -> %5 mm\n")
                    .arg(t + 1, 2, 10, QLatin1Char('0'))
                    .arg(tool.diameter, 0, 'f', 3)
                    .arg(Counted(static_cast<qint64>(tool.holes), "hole", "holes"))
                    .arg(tool.before, 0, 'f', 1)
                    .arg(tool.after, 0, 'f', 1);
    }
    text += QStringLiteral("travel total (%1): %2 -> %3 mm")
                .arg(QString::fromLatin1(DrillOrderName(travel.order).data(),
                                         static_cast<qsizetype>(DrillOrderName(travel.order).size())))
                .arg(travel.totalBefore, 0, 'f', 1)
                .arg(travel.totalAfter, 0, 'f', 1);
    Print(stdout, text);
}

QString Millimetres(Milli value)
{
    std::string text;
    AppendMilli(text, value);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// What one tool-table row makes: "tapped hole M6x1.000", "counterbore D11.000 over D6.600".
QString FeatureName(const FeatureCount& count, const ToolTable& table)
{
    const ToolRow& row = table.rows[count.row];
    const QString dia = Millimetres(row.diaMilli);
    const QString predrill = row.predrillMilli ? Millimetres(*row.predrillMilli) : QString();
    switch (count.kind) {
    case FeatureKind::Drilled: return QStringLiteral("drilled hole D%1").arg(dia);
    case FeatureKind::Reamed: return QStringLiteral("reamed hole D%1").arg(dia);
    case FeatureKind::Counterbore: return QStringLiteral("counterbore D%1 over D%2").arg(dia, predrill);
    case FeatureKind::Countersink: return QStringLiteral("countersink D%1 over D%2").arg(dia, predrill);
    case FeatureKind::Tapped:
        return QStringLiteral("tapped hole M%1x%2").arg(QString::number(row.dia), QString::number(row.pitch.value_or(0)));
    }
    return QString();
}

QString Plural(size_t count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

// Why a hole is not machined, as the batch says it.
QString UnassignedReasonWords(UnassignedReason reason, const ToolTable& table)
{
    switch (reason) {
    case UnassignedReason::NoTool: return QStringLiteral("no row of the tool table %1 fits").arg(table.path);
    case UnassignedReason::Ambiguous: return QStringLiteral("more than one row would fit");
    case UnassignedReason::NoTapForPitch: return QStringLiteral("no tap row has this thread's size and pitch");
    case UnassignedReason::TapFeed: return QStringLiteral("the tap's F is not S x pitch");
    case UnassignedReason::NoThickness: return QStringLiteral("it goes through and no plate thickness was given");
    case UnassignedReason::BreaksThrough: return QStringLiteral("blind, but it would break through the plate");
    case UnassignedReason::ThinFloor: return QStringLiteral("it would leave less than 1.0 mm of floor");
    case UnassignedReason::TapBelowPredrill:
        return QStringLiteral("the tap would end less than one pitch above its drill's full diameter");
    case UnassignedReason::CalloutNotUnderstood: return QStringLiteral("the callout is not understood");
    case UnassignedReason::CalloutDisagrees: return QStringLiteral("the callout disagrees with the drawn circles");
    case UnassignedReason::CalloutAmbiguous: return QStringLiteral("it cannot be told which callout covers it");
    case UnassignedReason::BackSide: return QStringLiteral("machined from the back: another setup");
    case UnassignedReason::OtherView: return QStringLiteral("another view of the part, with no callout");
    }
    return QString();
}

// The features found (standard output) and the holes no row machines (standard error, with
// every place); true when there are such holes.
bool PrintFeatures(const BorvaneSession& session)
{
    if (session.Result().InchesConverted)
        Print(stderr, QStringLiteral("borvane-batch: the drawing is in inches ($INSUNITS 1): read in millimetres (x 25.4)"));
    QStringList made;
    for (const FeatureCount& count : CountFeatures(session.Result().Features))
        made << QStringLiteral("%1: %2").arg(FeatureName(count, session.Result().Tools), Plural(count.count, "place", "places"));
    if (!made.isEmpty())
        Print(stdout, QStringLiteral("features: ") + made.join(QStringLiteral("; ")));
    // Callouts that point at no hole are applied nowhere: the drawing may mean a hole not drawn.
    const std::vector<LooseCallout>& loose = session.Result().Features.loose;
    if (!loose.empty()) {
        QString text = QStringLiteral("borvane-batch: %1 at no hole, applied nowhere:\n")
                           .arg(Plural(loose.size(), "callout points", "callouts point"));
        for (const LooseCallout& callout : loose) {
            text += QStringLiteral("  \"%1\" at X%2 Y%3").arg(callout.text, Millimetres(ToMilli(callout.x)), Millimetres(ToMilli(callout.y)));
            if (!callout.problem.isEmpty())
                text += QStringLiteral(" (not understood: %1)").arg(callout.problem);
            text += u'\n';
        }
        Print(stderr, text.chopped(1));
    }
    if (session.Result().Features.unassigned.empty())
        return false;
    QString text = QStringLiteral("borvane-batch: %1 not machined:\n")
                       .arg(Plural(session.Result().Features.unassigned.size(), "hole is", "holes are"));
    for (const UnassignedGroup& group : GroupUnassigned(session.Result().Features)) {
        QStringList sizes;
        for (const Milli d : group.diameters)
            sizes << QStringLiteral("D") + Millimetres(d);
        QString seen = group.diameters.size() == 1 ? QStringLiteral("a circle of %1").arg(sizes.first())
                                                   : QStringLiteral("concentric circles %1").arg(sizes.join(u'/'));
        for (const Milli d : group.threadArcs)
            seen += QStringLiteral(" with a thread arc of D%1").arg(Millimetres(d));
        if (!group.callout.isEmpty())
            seen += QStringLiteral(" called out \"%1\"").arg(QString(group.callout).replace(u'\n', u' '));
        text += QStringLiteral("  %1 (%2), %3:")
                    .arg(seen, UnassignedReasonWords(group.reason, session.Result().Tools),
                         Plural(group.centres.size(), "place", "places"));
        for (const auto& [x, y] : group.centres)
            text += QStringLiteral(" X%1 Y%2").arg(Millimetres(x), Millimetres(y));
        text += u'\n';
    }
    Print(stderr, text);
    return true;
}

int RunDrawing(BorvaneSession& session, const Options& options, const QString& path, UserInteraction& ui)
{
    session.TakeDrop(path);
    RunInputs inputs = options.inputs;
    inputs.TextFileName = options.textName ? *options.textName : FileNamePart(session.TextFilePath);
    inputs.ExcelFileName = options.excelName ? *options.excelName : FileNamePart(session.ExcelFilePath);
    inputs.MainONumberText = ZeroPadded(session.MainONumber, 4);
    inputs.SubONumberText = ZeroPadded(session.SubONumber, 4);
    inputs.Part = options.picture || options.setupSheet; // the outline costs time only when it is drawn
    if (options.tools) {
        inputs.ToolTablePath = *options.tools;
        inputs.Thickness = options.thickness;
    }

    Print(stdout, session.DxfFilePath + QLatin1Char(':'));
    BatchObserver observer(session, options);
    try {
        const RunOutcome outcome = session.RunExtraction(inputs, ui, &observer).Outcome;
        PrintSkipped(session.Result().Skipped);
        if (options.list)
            PrintTravel(session.Result().Travel);
        const bool unassigned = session.Result().FeatureMode && outcome != RunOutcome::NoCircles && PrintFeatures(session);
        switch (outcome) {
        case RunOutcome::Succeeded: return unassigned ? Unassigned : Success;
        case RunOutcome::Failed: return WriterFailed;
        case RunOutcome::NoCircles: return NoCircles;
        }
    } catch (const ScanError& e) {
        Print(stderr, QStringLiteral("borvane-batch: ") + e.message());
        return BadInput;
    } catch (const ToolTableError& e) { // refused before anything was written
        Print(stderr, QStringLiteral("borvane-batch: ") + e.message());
        return BadInput;
    } catch (const ONumberRangeError& e) { // refused before anything was written
        Print(stderr, QStringLiteral("borvane-batch: ") + e.message());
        return BadInput;
    } catch (const BorvaneError& e) {
        Print(stderr, QStringLiteral("borvane-batch: ") + e.message());
        return WriterFailed;
    } catch (const std::exception& e) {
        Print(stderr, QStringLiteral("borvane-batch: ") + QString::fromLocal8Bit(e.what()));
        return WriterFailed;
    }
    return WriterFailed;
}

QString ProgramDir()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

// The --version line saying which templates a run would use.
QString TemplatesInUse(const Options& options)
{
    if (options.templatesDir)
        return QStringLiteral("templates: %1 (given with --templates)").arg(AbsolutePath(*options.templatesDir));
    const TemplateLocation found = FindTemplates(ProgramDir());
    QString place;
    switch (found.place) {
    case TemplatePlace::BesideProgram: place = QStringLiteral("beside the program"); break;
    case TemplatePlace::UserFolder: place = QStringLiteral("the user's folder"); break;
    case TemplatePlace::InstalledDefaults: place = QStringLiteral("the installed defaults"); break;
    }
    return QStringLiteral("templates: %1%2 (%3)").arg(place, found.complete ? QString() : QStringLiteral(", incomplete"),
                                                        found.dir);
}

// --init-templates: fills the user's folder in from the installed defaults (those beside the
// program when it is not installed): copies what is missing there and replaces no file, so a
// lost template can be put back without touching the edited ones. A failed copy removes what it
// had copied.
int InitTemplates()
{
    const QString installed = InstalledTemplateDir(ProgramDir());
    const QString beside = ProgramDir() + QDir::separator();
    const QString source = HoldsAllTemplates(installed) ? installed : beside;
    if (!HoldsAllTemplates(source)) {
        Print(stderr, QStringLiteral("borvane-batch: no complete set of default templates in %1 or %2").arg(installed, beside));
        return BadInput;
    }
    const QString target = UserTemplateDir();
    TemplateCopy done;
    try {
        done = CopyMissingTemplates(source, target);
    } catch (const BorvaneError& e) {
        Print(stderr, QStringLiteral("borvane-batch: ") + e.message());
        return WriterFailed;
    }
    const auto list = [](const QStringList& files) {
        QString text;
        for (const QString& file : files)
            text += QStringLiteral("\n  ") + QDir::toNativeSeparators(file);
        return text;
    };
    QString report = done.copied.isEmpty()
                         ? QStringLiteral("Nothing to copy: %1 holds every template already.").arg(target)
                         : QStringLiteral("Copied the templates missing from %1 (from %2):%3").arg(target, source, list(done.copied));
    if (!done.kept.isEmpty())
        report += QStringLiteral("\nKept as they are (there already, not replaced):%1").arg(list(done.kept));
    Print(stdout, report);
    return Success;
}

// The --version warnings about template places that hold files but are not read.
void WarnOfUnusedTemplates()
{
    for (const UnusedTemplatePlace& unused : UnusedTemplatePlaces(ProgramDir())) {
        const QString place = unused.place == TemplatePlace::BesideProgram ? QStringLiteral("beside the program")
                                                                           : QStringLiteral("in the user's folder");
        const QString why = unused.shadowed
                                ? QStringLiteral("an earlier place holds a complete set and is used instead")
                                : QStringLiteral("the set is incomplete (missing %1)")
                                      .arg(QDir::toNativeSeparators(unused.missing.join(QStringLiteral(", "))));
        Print(stderr, QStringLiteral("borvane-batch: warning: the templates %1 (%2) are not used: %3").arg(place, unused.dir, why));
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGXFSZ, SIG_IGN); // a write past the file-size limit fails with an error instead of killing
    UseFreedMemoryAgain();         // the process ends after its runs: no memory need go back before
    // Drawing the hole map needs fonts, so a picture run starts the GUI side of Qt, on the
    // offscreen platform: the batch front end never needs a display.
    bool picture = false;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--")
            break;
        else if (std::string_view(argv[i]).starts_with("--picture") || std::string_view(argv[i]).starts_with("--setup-sheet"))
            picture = true;
    if (picture)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> app =
        picture ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("borvane-batch"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BORVANE_VERSION));

    Options options;
    try {
        options = ParseArguments(QCoreApplication::arguments());
        if (!options.help && !options.version && !options.initTemplates && options.drawings.isEmpty())
            throw UsageError{QStringLiteral("no drawing given")};
    } catch (const UsageError& e) {
        Print(stderr, QStringLiteral("borvane-batch: %1\nTry 'borvane-batch --help' for more information.").arg(e.text));
        return BadInput;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return Success;
    }
    if (options.version) {
        std::puts("borvane-batch " BORVANE_VERSION);
        Print(stdout, TemplatesInUse(options));
        if (!options.templatesDir)
            WarnOfUnusedTemplates();
        return Success;
    }
    if (options.initTemplates)
        return InitTemplates();

    for (QString& drawing : options.drawings)
        drawing = AbsolutePath(drawing);
    // A tool table that cannot be used stops every drawing before anything is written.
    if (options.tools) {
        *options.tools = AbsolutePath(*options.tools);
        try {
            const ToolTable table = LoadToolTable(*options.tools);
            if (table.NeedsThickness() && !options.thickness) {
                Print(stderr, QStringLiteral("borvane-batch: the tool table %1 drills through the plate (depth \"through\"): "
                                             "give the plate thickness with --thickness MM")
                                  .arg(*options.tools));
                return BadInput;
            }
        } catch (const ToolTableError& e) {
            Print(stderr, QStringLiteral("borvane-batch: ") + e.message());
            return BadInput;
        }
    }
    BorvaneSession session;
    // Only the templates of the outputs this command writes must be there.
    const TemplateNeeds needs{options.inputs.Excel, options.inputs.NcData, options.inputs.NcData && options.tools};
    const BorvaneSession::TemplateCheck check = options.templatesDir
                                                    ? session.LocateTemplates(AbsolutePath(*options.templatesDir), needs)
                                                    : session.FindAndLocateTemplates(ProgramDir(), needs);
    if (check != BorvaneSession::TemplateCheck::Ok) {
        Print(stderr, BorvaneSession::TemplateCheckMessage(check, session.MissingTemplatePath));
        return BadInput;
    }
    const ONumbers numbers = PanelONumbers(options.mainONumber, options.subONumber);

    BatchInteraction ui(options.yes);
    int status = Success;
    for (const QString& drawing : options.drawings) {
        // Each drawing starts from the numbers given; the generator moves them on.
        session.MainONumber = numbers.main;
        session.SubONumber = numbers.sub;
        status = Worse(status, RunDrawing(session, options, drawing, ui));
    }
    return status;
}
