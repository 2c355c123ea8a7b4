#include "app/Borvane_Form.h"

#include "app/FeatureSummary.h"
#include "dialogs/ToolTableDialog.h"
#include "platform/TemplateLocation.h"

#include "app/CircleLinesView.h"
#include "app/Messages.h"
#include "util/MachineProfile.h"
#include "util/ONumber.h"
#include "util/Utility.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QStatusBar>
#include <QPushButton>
#include <QDir>
#include <QThread>
#include <QToolButton>

#include <tuple>

// The run of the start button: in its worker thread, one drawing at a time, with its progress,
// its cancel button and its final message.

QString SkippedCirclesNote(const SkippedShapes& skipped)
{
    QStringList parts;
    const auto add = [&parts](size_t count, const char* what) {
        if (count)
            parts.append(QStringLiteral("%1 %2 個").arg(QString::fromUtf8(what)).arg(count));
    };
    add(skipped.ellipses, "楕円になった円");
    add(skipped.tilted, "傾いた円");
    add(skipped.paperSpace, "用紙空間の円");
    add(skipped.nonPositiveRadius, "半径が 0 以下の円");
    add(skipped.missingBlocks, "定義のないブロックの参照");
    return parts.isEmpty() ? QString() : WindowText::SkippedNote.arg(parts.join(QStringLiteral("、")));
}

namespace {

// Follows a run from its worker thread: what it reports is handed to the GUI thread, and
// what it did is noted for the final message.
class FormRunObserver : public RunObserver {
public:
    FormRunObserver(TBorvane_Form& form, RunReport& report, const std::atomic<bool>& cancel,
                    const std::atomic<int>& cancelAnswers, const QString& subONumberText)
        : m_form(form), m_report(report), m_cancel(cancel), m_cancelAnswers(cancelAnswers),
          m_subONumberText(subONumberText)
    {
    }
    void MemoChanged() override
    {
        // The scan is over: from here on the run only reads the circle lines.
        QMetaObject::invokeMethod(&m_form, [form = &m_form] { form->RefillMemo(); }, Qt::QueuedConnection);
    }
    void ScanProgress(qint64 done, qint64 total) override
    {
        // The scan fills the first 60 % of the bar, the writers the rest.
        Post(total > 0 ? int(600 * double(done) / double(total)) : 0);
    }
    void OutputStarted(RunOutput output, const QString& path) override
    {
        OutputReport entry;
        entry.kind = KindOf(output);
        entry.path = path;
        m_report.outputs.append(entry);
        m_answersBefore = m_cancelAnswers.load();
        Post(600 + 130 * int(m_report.outputs.size() - 1));
    }
    void OutputFinished(RunOutput output, bool written) override
    {
        OutputReport& entry = m_report.outputs.last();
        if (written && output == RunOutput::Workbook) {
            // The workbook takes the form of its template: named .xlsm when that holds macros.
            entry.path = m_form.session.ExcelFilePath;
            m_report.unmergedRanges = m_form.session.Result().UnmergedRanges;
        }
        if (written && output == RunOutput::NcPrograms) {
            // The numbers the programs were written under, read as the generator read them.
            entry.mainONumber = m_form.session.MainONumber;
            entry.firstSubONumber = ONumberFromText(m_subONumberText);
            entry.lastSubONumber = m_form.session.SubONumber - 1;
        }
        if (written)
            entry.status = OutputReport::Status::Written;
        else if (m_cancelAnswers.load() != m_answersBefore)
            entry.status = OutputReport::Status::SkippedByAnswer;
        else
            entry.status = OutputReport::Status::Failed;
        Post(600 + 130 * int(m_report.outputs.size()));
    }
    bool CancelRequested() override { return m_cancel.load(); }
    void WaitingForOutputs() override
    {
        QMetaObject::invokeMethod(
            &m_form, [form = &m_form] { form->statusBar()->showMessage(WindowText::WaitingForOutputs); }, Qt::QueuedConnection);
    }
    void RunFinished(RunOutcome outcome) override
    {
        switch (outcome) {
        case RunOutcome::NoCircles: m_report.ending = RunReport::Ending::NoCircles; break;
        case RunOutcome::Succeeded: m_report.ending = RunReport::Ending::Succeeded; break;
        case RunOutcome::Failed: m_report.ending = RunReport::Ending::Failed; break;
        }
        Post(1000);
    }
    void RunFailed(const BorvaneError& error) override
    {
        if (error.kind() == ErrorKind::Cancelled) {
            m_report.ending = RunReport::Ending::Cancelled;
            return;
        }
        m_report.ending = RunReport::Ending::Error;
        // O-numbers refused before anything was written are not kept as settings.
        m_report.valuesRefused = dynamic_cast<const ONumberRangeError*>(&error) != nullptr;
        if (const auto* range = dynamic_cast<const ONumberRangeError*>(&error))
            m_report.error = WindowText::ONumberTooLarge.arg(range->firstSub())
                                 .arg(range->lastSub() - range->firstSub() + 1)
                                 .arg(range->lastSub())
                                 .arg(QString::number(range->limit()).size())
                                 .arg(range->limit());
        else
            m_report.error = WindowText::WordError(error);
        // The output being written when the error came did not get written.
        if (!m_report.outputs.isEmpty() && m_report.outputs.last().status == OutputReport::Status::NotWritten) {
            m_report.outputs.last().status = OutputReport::Status::Failed;
            m_report.outputs.last().reason = m_report.error;
            m_report.error.clear();
        }
    }

private:
    static OutputReport::Kind KindOf(RunOutput output)
    {
        switch (output) {
        case RunOutput::TextReport: return OutputReport::Kind::TextReport;
        case RunOutput::Workbook: return OutputReport::Kind::Workbook;
        case RunOutput::NcPrograms: return OutputReport::Kind::NcPrograms;
        }
        return OutputReport::Kind::TextReport;
    }
    // The bar moves on the GUI thread; only a change of a permille is worth a message.
    void Post(int permille)
    {
        if (permille == m_lastPosted)
            return;
        m_lastPosted = permille;
        QMetaObject::invokeMethod(&m_form, [form = &m_form, permille] { form->ShowProgress(permille); }, Qt::QueuedConnection);
    }

    TBorvane_Form& m_form;
    RunReport& m_report;
    const std::atomic<bool>& m_cancel;
    const std::atomic<int>& m_cancelAnswers;
    const QString m_subONumberText;
    int m_answersBefore = 0;
    int m_lastPosted = -1;
};

} // namespace

RunInputs TBorvane_Form::CurrentRunInputs() const
{
    RunInputs inputs;
    inputs.Text = cboxText->isChecked();
    inputs.Excel = cboxExcel->isChecked();
    inputs.NcData = cboxNcData->isChecked();
    inputs.Arcs = cboxArcs->isChecked();
    inputs.TextFileName = editTextFile->text();
    inputs.ExcelFileName = editExcelFile->text();
    inputs.NcDirName = leditNcDir->text();
    inputs.MainONumberText = leditONumber->text();
    inputs.SubONumberText = leditSubONumber->text();
    inputs.Order = static_cast<DrillOrder>(cmbOrder->currentData().toInt());
    inputs.MemoHoles = true; // the memo keeps a run's lines as the map's holes
    inputs.Part = true; // the hole map may be opened after the run
    if (cboxTools->isChecked()) {
        inputs.ToolTablePath = ToolTablePath();
        bool ok = false;
        const double thickness = editThickness->text().trimmed().toDouble(&ok); // the same in every locale
        if (ok && thickness > 0)
            inputs.Thickness = thickness;
    }
    const QString machine = cmbMachine->currentData().toString();
    if (!machine.isEmpty())
        inputs.Machine = ResolveMachineProfile(machine, MachineProfileFolder());
    return inputs;
}

QString TBorvane_Form::ToolTablePath() const
{
    return FindToolTable(session.Templates, ProgramDir);
}

QString TBorvane_Form::MachineProfileFolder() const
{
    return session.ExeDir.isEmpty() ? QString() : QDir(session.ExeDir).filePath(MachineProfileFolderName());
}

void TBorvane_Form::FillMachineProfiles()
{
    const QString chosen = cmbMachine->currentData().toString();
    cmbMachine->clear();
    // None chosen: the feature mode writes for the default profile, the default mode as its
    // templates say.
    cmbMachine->addItem(QStringLiteral("指定なし（%1）").arg(DefaultMachineProfile().name), QString());
    QStringList keys;
    for (const MachineProfile& preset : MachineProfilePresets()) {
        cmbMachine->addItem(preset.name, preset.key);
        keys.append(preset.key);
    }
    const QString folder = MachineProfileFolder();
    for (const QString& key : MachineProfileFileKeys(folder)) {
        if (keys.contains(key))
            continue; // the file is read in the preset's place
        QString name = key;
        try {
            name = LoadMachineProfile(QDir(folder).filePath(key + QStringLiteral(".txt"))).name;
        } catch (const BorvaneError&) {
            // Named with its fault when chosen.
        }
        cmbMachine->addItem(name, key);
    }
    const int at = cmbMachine->findData(chosen);
    cmbMachine->setCurrentIndex(at >= 0 ? at : 0);
}

void TBorvane_Form::btnToolsClick()
{
    const QString own = UserTemplateDir() + ToolTableFile();
    ToolTableDialog dialog(QDir::toNativeSeparators(own), ToolTablePath(), this);
    if (dialog.exec() == QDialog::Accepted && !session.DxfFilePath.isEmpty() && cboxTools->isChecked())
        StartPreview(); // the new table reads the drawing anew
}

namespace {

// Follows a preview from the worker thread: only how far it is, and the cancel.
class PreviewObserver : public RunObserver {
public:
    PreviewObserver(TBorvane_Form& form, const std::atomic<bool>& cancel) : m_form(form), m_cancel(cancel) {}
    void ScanProgress(qint64 done, qint64 total) override
    {
        const int permille = total > 0 ? static_cast<int>(done * 1000 / total) : 0;
        if (permille == m_last)
            return;
        m_last = permille;
        QMetaObject::invokeMethod(&m_form, [form = &m_form, permille] { form->ShowProgress(permille); }, Qt::QueuedConnection);
    }
    bool CancelRequested() override { return m_cancel; }

private:
    TBorvane_Form& m_form;
    const std::atomic<bool>& m_cancel;
    int m_last = -1;
};

} // namespace

void TBorvane_Form::StartPreview()
{
    if (IsRunning() || session.DxfFilePath.isEmpty())
        return;
    m_cancel = false;
    m_previewing = true;
    m_previewAgain = false;
    m_previewError.clear();
    m_previewStopped = false;
    m_readThickness = editThickness->text();
    lblScanSummary->setText(WindowText::Previewing);
    lblUnassigned->clear();
    SetRunning(true);
    const RunInputs inputs = CurrentRunInputs();
    m_runThread = QThread::create([this, inputs] {
        PreviewObserver observer(*this, m_cancel);
        try {
            session.PreviewDrawing(inputs, &observer);
        } catch (const BorvaneError& e) {
            if (e.kind() == ErrorKind::Cancelled)
                m_previewStopped = true;
            else
                m_previewError = WindowText::WordError(e);
        } catch (const std::exception& e) {
            m_previewError = WindowText::OtherError.arg(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            m_previewError = WindowText::UnexpectedError;
        }
    });
    m_runThread->setObjectName(QStringLiteral("BorvanePreview"));
    connect(m_runThread, &QThread::finished, this, [this] { Guarded([this] { PreviewFinished(); }); }, Qt::QueuedConnection);
    m_runThread->start();
}

void TBorvane_Form::StopPreview()
{
    if (!m_previewing || !m_runThread)
        return;
    m_cancel = true;
    m_startAfterPreview = false;
    m_runThread->wait(); // the reading stops at its next safe point, within moments
    delete m_runThread;
    m_runThread = nullptr;
    m_previewing = false;
    SetRunning(false);
    session.ForgetPreview();
}

void TBorvane_Form::PreviewFinished()
{
    if (!m_runThread)
        return;
    m_runThread->wait();
    delete m_runThread;
    m_runThread = nullptr;
    m_previewing = false;
    const bool start = m_startAfterPreview;
    m_startAfterPreview = false;
    if (m_closeAfterRun) {
        SetRunning(false);
        close();
        return;
    }
    if (m_previewStopped) {
        // Stopped half-way: what was read says nothing about the drawing.
        lblScanSummary->clear();
        lblUnassigned->clear();
    } else {
        ShowScanSummary();
    }
    KeepMapOfTheRun();
    KeepMemoOfTheRun(); // shown by the run that writes from this reading
    RefreshHoleMap();
    if (start && m_cancel) {
        // Stopped after the start button was pressed: told as a run stopped while reading.
        SetRunning(false);
        RunReport report;
        report.drawing = session.DxfFilePath;
        report.ending = RunReport::Ending::Cancelled;
        m_pendingDrawings.clear();
        ShowDrawingNames();
        Interaction().ShowMessage(WindowText::Summary({report}), MessageMode::Ok);
        return;
    }
    if (start) {
        m_reports.clear();
        StartRun(CurrentRunInputs()); // writes from the reading just made, unless options changed
        return;
    }
    SetRunning(false);
    if (m_previewAgain) {
        m_previewAgain = false;
        StartPreview(); // a reading option changed while the drawing was read
    }
}

void TBorvane_Form::ShowScanSummary()
{
    lblUnassigned->clear();
    if (!m_previewError.isEmpty()) {
        lblScanSummary->clear();
        lblUnassigned->setText(m_previewError.section(u'\n', 0, 0));
        lblUnassigned->setToolTip(m_previewError);
        return;
    }
    if (session.Result().Holes.empty()) {
        lblScanSummary->setText(WindowText::NoHolesInDrawing);
        // Arcs left unread: the one option that would make holes of them.
        if (const size_t arcs = session.Result().Skipped.arcs; arcs > 0 && !cboxArcs->isChecked()) {
            lblUnassigned->setText(WindowText::ArcsOnly.arg(arcs));
            lblUnassigned->setToolTip(WindowText::ArcsNotRead.arg(arcs));
        }
        return;
    }
    const ScanSummary summary = ScanSummaryOf(session);
    lblScanSummary->setText(summary.text);
    lblUnassigned->setText(summary.unassigned);
    lblUnassigned->setToolTip(UnassignedHolesText(session.Result().Features));
}

void TBorvane_Form::RefillMemo()
{
    // The run's own reading, or the one it writes from, kept by the window.
    if (m_memoScans != session.ScansMade())
        Memo1->SetLines(&session.Memo);
    else
        Memo1->SetMemo(m_memo);
}

bool TBorvane_Form::CheckEditsBeforeRun()
{
    // An output without a file name stops the run before anything is written; with several
    // drawings each takes its own names.
    if (m_pendingDrawings.isEmpty()) {
        for (const auto& [box, edit, caption] : {std::tuple{cboxText, editTextFile, lblTextFile->text()},
                                                 std::tuple{cboxExcel, editExcelFile, lblExcelFile->text()}}) {
            if (!box->isChecked() || !edit->text().trimmed().isEmpty())
                continue;
            Interaction().ShowMessage(WindowText::FileNameMissing.arg(caption), MessageMode::Ok);
            edit->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    // An NC run reads both edits: an empty or invalid one stops it before anything is written.
    if (!cboxNcData->isChecked())
        return true;
    for (const auto& [edit, caption] : {std::pair{leditONumber, WindowText::MainONumberCaption}, std::pair{leditSubONumber, WindowText::SubONumberCaption}}) {
        bool ok = false;
        edit->text().toInt(&ok, 10);
        if (!ok) {
            Interaction().ShowMessage(WindowText::ONumberMissing.arg(caption), MessageMode::Ok);
            edit->setFocus(Qt::OtherFocusReason);
            edit->selectAll();
            return false;
        }
    }
    return true;
}

void TBorvane_Form::bbtnStartClick()
{
    if (m_previewing) {
        // The run writes from the reading under way once it is done.
        if (m_startAfterPreview || !CheckEditsBeforeRun())
            return;
        m_startAfterPreview = true;
        SetRunning(true);
        return;
    }
    if (IsRunning())
        return;
    if (!CheckEditsBeforeRun()) {
        m_pendingDrawings.clear();
        ShowDrawingNames();
        return;
    }
    m_reports.clear();
    StartRun(CurrentRunInputs());
}

void TBorvane_Form::StartRun(const RunInputs& inputs)
{
    m_cancel = false;
    m_report = RunReport();
    m_report.drawing = session.DxfFilePath;
    m_readThickness = editThickness->text();
    Memo1->SetLines(nullptr); // the scan refills the lines: the view must not read them meanwhile
    SetRunning(true);
    m_runThread = QThread::create([this, inputs] {
        FormRunObserver observer(*this, m_report, m_cancel, m_threadInteraction.CancelAnswers(), inputs.SubONumberText);
        try {
            session.RunExtraction(inputs, m_threadInteraction, &observer);
        } catch (const BorvaneError&) {
            // told to the observer, which noted it for the final message
        } catch (const std::exception& e) {
            m_report.ending = RunReport::Ending::Error;
            m_report.error = WindowText::OtherError.arg(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            m_report.ending = RunReport::Ending::Error;
            m_report.error = WindowText::UnexpectedError;
        }
    });
    m_runThread->setObjectName(QStringLiteral("BorvaneRun"));
    connect(m_runThread, &QThread::finished, this, [this] { Guarded([this] { RunFinished(); }); }, Qt::QueuedConnection);
    m_runThread->start();
}

void TBorvane_Form::RunFinished()
{
    if (!m_runThread)
        return;
    m_runThread->wait();
    delete m_runThread;
    m_runThread = nullptr;
    RememberDrawing(session.DxfFilePath);
    KeepMapOfTheRun();
    KeepMemoOfTheRun();
    RefillMemo();
    RefreshHoleMap(); // the map follows every run, also one that ended in an error
    ShowScanSummary();
    if (m_report.ending == RunReport::Ending::Succeeded || m_report.ending == RunReport::Ending::Failed) {
        QStringList notes{SkippedCirclesNote(session.Result().Skipped), TravelSummaryText()};
        if (session.Result().FeatureMode) {
            if (session.Result().InchesConverted)
                notes.prepend(WindowText::InchesConverted);
            const QString features = FeatureCountsText(session.Result().Features, session.Result().Tools);
            notes << (features.isEmpty() ? WindowText::NoFeatures : WindowText::FeaturesFound.arg(features));
            notes << UnassignedHolesText(session.Result().Features);
            notes << LooseCalloutsText(session.Result().Features);
            notes << CycleTimeText(session.Result().CycleTime);
            m_report.notMachined = session.Result().Features.unassigned.size();
        }
        notes.removeAll(QString());
        m_report.note = notes.join(QStringLiteral("\n"));
    } else if (m_report.ending == RunReport::Ending::NoCircles && session.Result().Skipped.arcs > 0 && !cboxArcs->isChecked()) {
        m_report.note = WindowText::ArcsNotRead.arg(session.Result().Skipped.arcs);
    }
    m_reports.append(m_report);
    TakeRunNcSet();
    // The window keeps the memo's lines and the map; the rest of the run goes.
    session.ReleaseRunData();
    const bool cancelled = m_report.ending == RunReport::Ending::Cancelled;
    if (m_closeAfterRun) {
        SetRunning(false);
        close();
        return;
    }
    // The next of several drawings, with the same options and its own file names.
    if (!cancelled && !m_pendingDrawings.isEmpty()) {
        const QStringList rest = m_pendingDrawings.mid(1);
        const QString next = m_pendingDrawings.first();
        WMDropFiles(next);
        m_pendingDrawings = rest;
        ShowDrawingNames();
        StartRun(CurrentRunInputs());
        return;
    }
    // One message for the whole: what was written where, skipped, failed, left out. The run
    // is over when it shows: the start button says 円座標取出し again behind it.
    SetRunning(false);
    m_pendingDrawings.clear();
    ShowDrawingNames();
    m_refused = {};
    for (const RunReport& report : std::as_const(m_reports))
        if (report.valuesRefused)
            m_refused = RefusedValues{true, session.MainONumber, session.SubONumber};
    SaveSettings();
    const QString summary = WindowText::Summary(m_reports);
    const bool leftOut = WindowText::NotMachined(m_reports) > 0;
    m_reports.clear();
    pbRun->setValue(1000);
    if (leftOut)
        Interaction().ShowWarning(summary, MessageMode::Ok); // it must not pass for a complete run
    else
        Interaction().ShowMessage(summary, MessageMode::Ok);
    if (!IsRunning())
        pbRun->setValue(0);
}

void TBorvane_Form::ShowProgress(int permille)
{
    if (!IsRunning())
        return;
    if (pbRun->maximum() == 0)
        pbRun->setRange(0, 1000);
    pbRun->setValue(permille);
}

void TBorvane_Form::SetRunning(bool running)
{
    // A drawing only read for the preview leaves every control as it is: the start button,
    // pressed, writes once the reading is done (and from then on it counts as the run).
    const bool writing = running && !(m_previewing && !m_startAfterPreview); // the thread may not exist yet
    bbtnStart->setText(writing ? WindowText::Running : WindowText::Start);
    bbtnStart->setEnabled(!writing);
    bbtnCancelRun->setText(WindowText::CancelRun);
    bbtnCancelRun->setEnabled(running);
    bbtnCancelRun->setVisible(running);
    bbtnClose->setVisible(!running);
    // What a run reads stays as it started until the run ends.
    for (QWidget* w : std::initializer_list<QWidget*>{cboxText, cboxExcel, cboxNcData, cboxArcs, pnlNcData, cmbOrder,
                                                      cboxTools, btnTools, editThickness, cmbMachine})
        w->setEnabled(!writing);
    if (m_pendingDrawings.isEmpty())
        for (QWidget* w : std::initializer_list<QWidget*>{editTextFile, editExcelFile})
            w->setEnabled(!writing);
    sbtnOpenDrawing->setEnabled(!running);
    actOpenDrawing->setEnabled(!running);
    mnuRecent->setEnabled(!running);
    pbRun->setEnabled(running);
    if (running) {
        pbRun->setRange(0, 0); // busy until the run reports how far it is
        if (writing && (bbtnStart->hasFocus() || !focusWidget()))
            bbtnCancelRun->setFocus();
    } else {
        pbRun->setRange(0, 1000);
        pbRun->setValue(0);
        statusBar()->clearMessage(); // a wait for another run's outputs is over
        if (bbtnCancelRun->hasFocus())
            bbtnStart->setFocus();
    }
}

void TBorvane_Form::bbtnCancelRunClick()
{
    if (!IsRunning())
        return;
    m_cancel = true;
    m_pendingDrawings.clear();
    bbtnCancelRun->setText(WindowText::Cancelling);
    bbtnCancelRun->setEnabled(false);
}

QString TBorvane_Form::TravelSummaryText() const
{
    const TravelSummary& travel = session.Result().Travel;
    if (travel.tools.empty())
        return QString();
    const QString order = travel.order == DrillOrder::Rows ? QStringLiteral("行ごと") : QStringLiteral("最短");
    QString text = QStringLiteral("加工順 %1: 移動距離（並べ替え前 → 後）").arg(order);
    for (size_t t = 0; t < travel.tools.size(); ++t) {
        const ToolTravel& tool = travel.tools[t];
        text += QStringLiteral("\nT%1 D=%2 %3穴: %4 → %5")
                    .arg(t + 1, 2, 10, QLatin1Char('0'))
                    .arg(FixedDecimals(tool.diameter, 3))
                    .arg(tool.holes)
                    .arg(tool.before, 0, 'f', 1)
                    .arg(tool.after, 0, 'f', 1);
    }
    text += QStringLiteral("\n合計: %1 → %2").arg(travel.totalBefore, 0, 'f', 1).arg(travel.totalAfter, 0, 'f', 1);
    return text;
}
