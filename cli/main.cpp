// borvane-batch: the extraction run of the start button, for drawings named on the command line.

#include "cli/BatchCheck.h"
#include "cli/BatchOptions.h"
#include "cli/BatchRun.h"
#include "extract/BorvaneSession.h"
#include "platform/HugePages.h"
#include "platform/TemplateLocation.h"
#include "util/MachineProfile.h"
#include "util/ONumber.h"
#include "version.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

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
    return QStringLiteral("templates: %1%2 (%3)")
        .arg(place, found.complete ? QString() : QStringLiteral(", incomplete"), found.dir);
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
        Print(stderr,
              QStringLiteral("borvane-batch: no complete set of default templates in %1 or %2").arg(installed, beside));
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
                         : QStringLiteral("Copied the templates missing from %1 (from %2):%3")
                               .arg(target, source, list(done.copied));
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
        Print(stderr, QStringLiteral("borvane-batch: warning: the templates %1 (%2) are not used: %3")
                          .arg(place, unused.dir, why));
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGXFSZ, SIG_IGN); // a write past the file-size limit fails with an error instead of killing
    UseFreedMemoryAgain();         // the process ends after its runs: no memory need go back before

    // Read before the application is made: Qt takes the arguments as the local 8-bit text too.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    Options options;
    try {
        options = ParseArguments(args);
    } catch (const UsageError& e) {
        Print(stderr,
              QStringLiteral("borvane-batch: %1\nTry 'borvane-batch --help' for more information.").arg(e.text));
        return BadInput;
    }
    // Drawing the hole map needs fonts, so a picture run starts the GUI side of Qt, on the
    // offscreen platform: the batch front end never needs a display.
    const bool picture = options.picture || options.setupSheet;
    if (picture)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> app =
        picture ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("borvane-batch"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BORVANE_VERSION));

    if (options.help) {
        Print(stdout, HelpText());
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
                Print(stderr,
                      QStringLiteral("borvane-batch: the tool table %1 drills through the plate (depth \"through\"): "
                                     "give the plate thickness with --thickness MM")
                          .arg(*options.tools));
                return BadInput;
            }
        } catch (const ToolTableError& e) {
            Print(stderr, QStringLiteral("borvane-batch: ") + e.message());
            return BadInput;
        }
    }
    // A check writes nothing and needs no templates.
    if (options.checkNc)
        return CheckNcAgainstDrawing(options);
    BorvaneSession session;
    // Only the templates of the outputs this command writes must be there.
    const TemplateNeeds needs{options.inputs.Excel, options.inputs.NcData, options.inputs.NcData && options.tools};
    const BorvaneSession::TemplateCheck check =
        options.templatesDir ? session.LocateTemplates(AbsolutePath(*options.templatesDir), needs)
                             : session.FindAndLocateTemplates(ProgramDir(), needs);
    if (check != BorvaneSession::TemplateCheck::Ok) {
        Print(stderr, BorvaneSession::TemplateCheckMessage(check, session.MissingTemplatePath));
        return BadInput;
    }
    // A profile that cannot be used stops every drawing before anything is written.
    if (options.machine) {
        try {
            options.inputs.Machine =
                ResolveMachineProfile(*options.machine, QDir(session.ExeDir).filePath(MachineProfileFolderName()));
        } catch (const BorvaneError& e) {
            Print(stderr, QStringLiteral("borvane-batch: ") + e.message());
            return BadInput;
        }
    }
    const ONumbers numbers = PanelONumbers(options.mainONumber, options.subONumber);

    const std::unique_ptr<UserInteraction> ui = MakeBatchInteraction(options.yes);
    int status = Success;
    for (const QString& drawing : options.drawings) {
        // Each drawing starts from the numbers given; the generator moves them on.
        session.MainONumber = numbers.main;
        session.SubONumber = numbers.sub;
        status = Worse(status, RunDrawing(session, options, drawing, *ui));
    }
    return status;
}
