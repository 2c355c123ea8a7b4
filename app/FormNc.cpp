#include "app/Borvane_Form.h"

#include "app/HoleMapWindow.h"
#include "app/Messages.h"
#include "extract/NcCheck.h"
#include "platform/BorvaneError.h"
#include "writers/NcPlot.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStatusBar>
#include <QThread>

#include <optional>
#include <utility>

// An NC program on the hole map: opened from the menu or a drop, or the set the last run wrote,
// run on the control simulator in a thread of its own and shown as the map's NC layer.

namespace {

// The dialog takes a program file, or a folder holding one: the folder chosen in the list, or
// the one it shows when nothing is chosen. Any other folder is entered as usual.
class NcOpenDialog : public QFileDialog {
public:
    NcOpenDialog(QWidget* parent, const QString& folder)
        : QFileDialog(parent, WindowText::OpenNcDialogTitle, folder, WindowText::OpenNcDialogFilter)
    {
        setObjectName(QStringLiteral("OpenNcDialog"));
        setFileMode(QFileDialog::AnyFile);
        setAcceptMode(QFileDialog::AcceptOpen);
        setOption(QFileDialog::DontUseNativeDialog); // a native one cannot take a file or a folder alike
    }
    QString chosen;

    void accept() override
    {
        const QString path = selectedFiles().value(0);
        const QFileInfo info(path);
        if (info.isFile() || (info.isDir() && IsNcFolder(path))) {
            chosen = path;
            QDialog::accept();
            return;
        }
        if (info.isDir())
            QFileDialog::accept(); // into the folder
    }
};

bool IsNcFileName(const QString& path)
{
    return path.endsWith(QLatin1String(".nc"), Qt::CaseInsensitive);
}

} // namespace

void TBorvane_Form::OpenNcClick()
{
    NcOpenDialog dialog(this, m_lastFolder);
    if (dialog.exec() != QDialog::Accepted || dialog.chosen.isEmpty())
        return;
    OpenNcProgram(dialog.chosen);
}

QStringList TBorvane_Form::TakeNcPrograms(const QStringList& paths)
{
    QStringList drawings, programs;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // By content: a drawing may be named NcFile.NC, and a folder stand for one.
        if (info.isDir() ? IsNcFolder(path) : (IsNcFileName(path) && FileLooksLikeNcProgram(path))) {
            programs << path;
            continue;
        }
        if (info.isFile() && info.suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0) {
            // A .txt is an NC program only by its content: a text report of a drawing is not one.
            if (FileLooksLikeNcProgram(path))
                programs << path;
            else
                Interaction().ShowMessage(WindowText::NotAnNcText.arg(QDir::toNativeSeparators(path)), MessageMode::Ok);
            continue;
        }
        drawings << path;
    }
    if (!programs.isEmpty())
        OpenNcProgram(programs.first()); // one program at a time on the map
    return drawings;
}

void TBorvane_Form::OpenNcProgram(const QString& path)
{
    StartNcWorker(path, false);
}

void TBorvane_Form::StartNcWorker(const QString& path, bool ofRun)
{
    if (m_ncThread) {
        // The one under way finishes first; the last asked for follows.
        m_ncNext = path;
        m_ncNextOfRun = ofRun;
        return;
    }
    m_ncPath = path;
    m_ncOfRun = ofRun;
    m_ncLoaded.reset();
    m_ncError.clear();
    statusBar()->showMessage(WindowText::NcOpening.arg(QDir::toNativeSeparators(path)));
    // A program the user opened is compared with the drawing open, as the batch's --check-nc
    // compares it: with the tool table and thickness a run would use. The run's own set was
    // proofed when written.
    std::optional<NcCheckDrawingInputs> check;
    if (!ofRun && !session.DxfFilePath.isEmpty()) {
        const RunInputs inputs = CurrentRunInputs();
        check = NcCheckDrawingInputs{session.DxfFilePath, inputs.ToolTablePath, inputs.Thickness, inputs.Arcs};
    }
    m_ncCheckError.clear();
    m_ncThread = QThread::create([this, path, check] {
        try {
            NcPlot plot = ReadNcPlot(path);
            if (check) {
                try {
                    MarkNcPlot(plot, CheckNcProgram(path, ReadDrawingForCheck(*check)), check->drawing);
                } catch (const BorvaneError& e) { // the drawing or the tool table: the program alone
                    m_ncCheckError = WindowText::NcCannotCheck.arg(QDir::toNativeSeparators(check->drawing),
                                                                   WindowText::WordError(e));
                } catch (const std::exception& e) {
                    m_ncCheckError = WindowText::NcCannotCheck.arg(QDir::toNativeSeparators(check->drawing),
                                                                   QString::fromLocal8Bit(e.what()));
                }
            }
            m_ncLoaded = std::make_shared<const NcPlot>(std::move(plot));
        } catch (const BorvaneError& e) {
            m_ncError = WindowText::NcCannotOpen.arg(QDir::toNativeSeparators(e.path().isEmpty() ? path : e.path()),
                                                     e.systemReason().isEmpty() ? e.message() : e.systemReason());
        } catch (const std::bad_alloc&) {
            m_ncError = WindowText::NcCannotOpen.arg(QDir::toNativeSeparators(path), WindowText::NcOutOfMemory);
        } catch (const std::exception& e) {
            m_ncError = WindowText::NcCannotOpen.arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(e.what()));
        }
    });
    m_ncThread->setObjectName(QStringLiteral("BorvaneNcPlot"));
    connect(m_ncThread, &QThread::finished, this, [this] { Guarded([this] { NcWorkerFinished(); }); }, Qt::QueuedConnection);
    m_ncThread->start();
}

void TBorvane_Form::NcWorkerFinished()
{
    if (!m_ncThread)
        return;
    m_ncThread->wait();
    delete m_ncThread;
    m_ncThread = nullptr;
    statusBar()->clearMessage();
    const QString error = m_ncError, checkError = m_ncCheckError;
    if (!m_ncNext.isEmpty()) {
        // Asked for another meanwhile: this one is of no more use.
        const QString next = std::exchange(m_ncNext, QString());
        StartNcWorker(next, m_ncNextOfRun);
        return;
    }
    if (m_ncLoaded) {
        m_ncPlot = std::move(m_ncLoaded);
        m_ncPlotOfRun = m_ncOfRun;
        ShowNcPlotOnMap(true);
    }
    if (!error.isEmpty())
        Interaction().ShowMessage(error, MessageMode::Ok);
    else if (!checkError.isEmpty())
        Interaction().ShowMessage(checkError, MessageMode::Ok);
    Q_EMIT NcProgramShown();
}

void TBorvane_Form::ShowNcPlotOnMap(bool shown)
{
    if (shown && !holeMap)
        HoleMap1Click();
    if (!holeMap)
        return;
    holeMap->SetNcPlot(m_ncPlot, shown);
    if (shown) {
        holeMap->show();
        holeMap->raise();
    }
}

void TBorvane_Form::TakeRunNcSet()
{
    bool written = false;
    for (const OutputReport& out : std::as_const(m_report.outputs))
        written = written || (out.kind == OutputReport::Kind::NcPrograms && out.status == OutputReport::Status::Written);
    if (!written) {
        DropRunNcSet();
        return;
    }
    // The new set replaces whatever the layer showed, a program opened included.
    m_runNcFolder = session.NcDataDir;
    m_ncPlot.reset();
    m_ncPlotOfRun = false;
    ShowNcPlotOnMap(false);
    if (holeMap && holeMap->actNcLayer->isChecked())
        StartNcWorker(m_runNcFolder, true);
}

void TBorvane_Form::DropRunNcSet()
{
    m_runNcFolder.clear();
    if (!m_ncPlotOfRun)
        return; // a program the user opened stays
    m_ncPlot.reset();
    m_ncPlotOfRun = false;
    ShowNcPlotOnMap(false);
}
