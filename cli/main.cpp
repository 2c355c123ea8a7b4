// borvane-batch: the extraction run of the start button, for drawings named on the command line.

#include "extract/BorvaneSession.h"
#include "platform/TemplateLocation.h"
#include "platform/UserInteraction.h"
#include "util/Utility.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <csignal>
#include <exception>
#include <optional>

namespace {

enum Status { Success = 0, WriterFailed = 1, BadInput = 2, NoCircles = 3 };

// Which of two statuses tells more about what went wrong: a drawing that could not be read
// (or a usage error) outweighs a failed writer, which outweighs a drawing without circles.
int Severity(int status)
{
    switch (status) {
    case BadInput: return 3;
    case WriterFailed: return 2;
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
  --nc-dir NAME        name of the NC folder beside the drawing (default NcData)
  --main-o N           O-number of the NC main program (default 1000)
  --sub-o N            O-number of the first NC sub program (default 1001)
  --text-name NAME     file name of the text report (default: the drawing's name with .TXT)
  --excel-name NAME    file name of the workbook (default: the drawing's name with .xlsx)
  --templates DIR      folder holding Excel/ and TempFile/ (default: the first complete
                       set beside this program, in ~/.config/borvane, or installed)
  --init-templates     copy the default templates into ~/.config/borvane for editing
                       (replaces no file)
  --yes                answer OK when asked to replace a workbook or an NC folder
                       (without it the answer is Cancel and that output is not written)
  --list               print the circle lines found in each drawing
  --help               print this help and leave
  --version            print the version and leave
  --                   every argument after it is a drawing

Exit status: 0 every run succeeded; 1 an output could not be written or was refused;
2 a usage error, missing templates, or a drawing that could not be read; 3 a drawing
without circles. With several drawings the most serious of these is returned (2, then 1,
then 3).
)";

struct Options {
    RunInputs inputs;
    std::optional<QString> textName, excelName, templatesDir;
    int mainONumber = 1000;
    int subONumber = 1001;
    bool yes = false;
    bool list = false;
    bool help = false;
    bool version = false;
    bool initTemplates = false;
    QStringList drawings;
};

class UsageError {
public:
    QString text;
};

constexpr int kLargestONumber = 99999999;

// The O-numbers as the options panel keeps them: never 0, and the sub program's never equal
// to the main program's.
struct ONumbers {
    int main;
    int sub;
};

ONumbers PanelONumbers(const Options& options)
{
    const int main = options.mainONumber == 0 ? 1000 : options.mainONumber;
    const int sub = options.subONumber == 0 || options.subONumber == main ? main + 1 : options.subONumber;
    return {main, sub};
}

// An O-number as the NC programs can carry it: at most eight digits.
bool ParseNumber(const QString& text, int& number)
{
    if (text.isEmpty() || text.size() > 8)
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    number = text.toInt();
    return true;
}

Options ParseArguments(const QStringList& args)
{
    Options options;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        QString arg = args[i];
        if (optionsEnded || !arg.startsWith(u'-') || arg == QStringLiteral("-")) {
            options.drawings.append(arg);
            continue;
        }
        if (arg == QStringLiteral("--")) {
            optionsEnded = true;
            continue;
        }
        if (!arg.startsWith(QStringLiteral("--"))) // a drawing named "-x" follows "--"
            throw UsageError{QStringLiteral("unknown option %1").arg(arg)};
        std::optional<QString> attached;
        const qsizetype eq = arg.indexOf(u'=');
        if (eq > 0) {
            attached = arg.mid(eq + 1);
            arg = arg.left(eq);
        }
        const auto value = [&]() -> QString {
            if (attached)
                return *attached;
            if (i + 1 >= args.size())
                throw UsageError{QStringLiteral("the option %1 needs a value").arg(arg)};
            return args[++i];
        };
        const auto flag = [&](bool& target, bool setting = true) {
            if (attached)
                throw UsageError{QStringLiteral("the option %1 takes no value").arg(arg)};
            target = setting;
        };
        if (arg == QStringLiteral("--no-text")) {
            flag(options.inputs.Text, false);
        } else if (arg == QStringLiteral("--no-excel")) {
            flag(options.inputs.Excel, false);
        } else if (arg == QStringLiteral("--nc")) {
            flag(options.inputs.NcData);
        } else if (arg == QStringLiteral("--nc-dir")) {
            options.inputs.NcDirName = value();
        } else if (arg == QStringLiteral("--main-o") || arg == QStringLiteral("--sub-o")) {
            const QString text = value();
            int number = 0;
            if (!ParseNumber(text, number))
                throw UsageError{QStringLiteral("the option %1 needs a whole number of at most eight digits, not \"%2\"")
                                     .arg(arg, text)};
            (arg == QStringLiteral("--main-o") ? options.mainONumber : options.subONumber) = number;
        } else if (arg == QStringLiteral("--text-name")) {
            options.textName = value();
        } else if (arg == QStringLiteral("--excel-name")) {
            options.excelName = value();
        } else if (arg == QStringLiteral("--templates")) {
            options.templatesDir = value();
        } else if (arg == QStringLiteral("--yes")) {
            flag(options.yes);
        } else if (arg == QStringLiteral("--list")) {
            flag(options.list);
        } else if (arg == QStringLiteral("--help")) {
            flag(options.help);
        } else if (arg == QStringLiteral("--version")) {
            flag(options.version);
        } else if (arg == QStringLiteral("--init-templates")) {
            flag(options.initTemplates);
        } else {
            throw UsageError{QStringLiteral("unknown option %1").arg(arg)};
        }
    }
    if (PanelONumbers(options).sub > kLargestONumber)
        throw UsageError{QStringLiteral("the O-numbers %1 and %2 give the first sub program the number %3, "
                                        "beyond eight digits")
                             .arg(options.mainONumber)
                             .arg(options.subONumber)
                             .arg(PanelONumbers(options).sub)};
    return options;
}

// Messages go to standard output; questions are answered from --yes, and said so on stderr.
class BatchInteraction : public UserInteraction {
public:
    explicit BatchInteraction(bool yes) : m_yes(yes) {}

    int ShowMessage(const QString& text, int mode) override
    {
        if (mode == 2 || mode == 3) {
            Print(stderr, text);
            if (m_yes) {
                Print(stderr, QStringLiteral("  -> OK (--yes)"));
                return 1;
            }
            Print(stderr, QStringLiteral("  -> Cancel (give --yes to answer OK)"));
            return 2;
        }
        // The run's result goes to standard output; anything else a writer has to say is a
        // warning or an error.
        const bool result = text == kSucceededMessage || text == kFailedMessage || text == kNoCirclesMessage;
        Print(result ? stdout : stderr, text);
        return 1;
    }
    void ShowFileOpenError(const QString& text) override { Print(stderr, QStringLiteral("File Open Error: ") + text); }

private:
    bool m_yes;
};

class ListingObserver : public RunObserver {
public:
    ListingObserver(const BorvaneSession& session, bool list) : m_session(session), m_list(list) {}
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

private:
    const BorvaneSession& m_session;
    bool m_list;
};

// The run works with absolute paths, as a drop delivers them; a relative one names a file of
// the folder the command was started in.
QString AbsolutePath(const QString& path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

int RunDrawing(BorvaneSession& session, const Options& options, const QString& path, UserInteraction& ui)
{
    session.TakeDrop(path);
    RunInputs inputs = options.inputs;
    inputs.TextFileName = options.textName ? *options.textName : FileNamePart(session.TextFilePath);
    inputs.ExcelFileName = options.excelName ? *options.excelName : FileNamePart(session.ExcelFilePath);
    inputs.MainONumberText = ZeroPadded(session.MainONumber, 4);
    inputs.SubONumberText = ZeroPadded(session.SubONumber, 4);

    Print(stdout, session.DxfFilePath + QLatin1Char(':'));
    ListingObserver observer(session, options.list);
    try {
        switch (session.RunExtraction(inputs, ui, &observer)) {
        case RunOutcome::Succeeded: return Success;
        case RunOutcome::Failed: return WriterFailed;
        case RunOutcome::NoCircles: return NoCircles;
        }
    } catch (const ScanError& e) {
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

// --init-templates: copies the installed defaults (those beside the program when it is not
// installed) into the user's folder for editing. Replaces no file: when any of them is there
// already, nothing is copied. A failed copy removes what it had copied.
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
    QStringList existing;
    for (const QString& file : TemplateFiles()) {
        const QFileInfo info(target + file);
        if (info.exists() || info.isSymLink())
            existing << QDir::toNativeSeparators(info.filePath());
    }
    if (!existing.isEmpty()) {
        Print(stderr, QStringLiteral("borvane-batch: not replacing the existing template(s) %1; nothing was copied")
                          .arg(existing.join(QStringLiteral(", "))));
        return WriterFailed;
    }
    QStringList copied;
    for (const QString& file : TemplateFiles()) {
        const QString to = target + file;
        const bool ok = QDir().mkpath(QFileInfo(to).absolutePath()) && QFile::copy(source + file, to) &&
                        QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::WriteOwner);
        if (!ok) {
            Print(stderr, QStringLiteral("borvane-batch: cannot copy %1 to %2").arg(source + file, to));
            for (const QString& done : copied)
                QFile::remove(done);
            QFile::remove(to);
            return WriterFailed;
        }
        copied << to;
    }
    Print(stdout, QStringLiteral("Copied the templates of %1 to %2").arg(source, target));
    return Success;
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGXFSZ, SIG_IGN); // a write past the file-size limit fails with an error instead of killing
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("borvane-batch"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.1"));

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
        std::puts("borvane-batch 1.1");
        Print(stdout, TemplatesInUse(options));
        return Success;
    }
    if (options.initTemplates)
        return InitTemplates();

    for (QString& drawing : options.drawings)
        drawing = AbsolutePath(drawing);
    BorvaneSession session;
    const BorvaneSession::TemplateCheck check = options.templatesDir
                                                    ? session.LocateTemplates(AbsolutePath(*options.templatesDir))
                                                    : session.FindAndLocateTemplates(ProgramDir());
    switch (check) {
    case BorvaneSession::TemplateCheck::ExcelTemplateMissing:
        Print(stderr, QStringLiteral("Excel temporary file does not exist."));
        return BadInput;
    case BorvaneSession::TemplateCheck::NcTemplateMissing:
        Print(stderr, QStringLiteral("Template file does not exist."));
        return BadInput;
    case BorvaneSession::TemplateCheck::Ok:
        break;
    }
    const ONumbers numbers = PanelONumbers(options);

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
