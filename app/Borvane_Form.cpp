#include "app/Borvane_Form.h"

#include "extract/FeatureHoleMap.h"

#include "app/CircleLinesView.h"
#include "app/HoleMapWindow.h"
#include "app/Messages.h"
#include "dialogs/ABOUT.h"
#include "dialogs/MessageDlg.h"
#include "dialogs/UserGuide.h"
#include "extract/HoleMapInput.h"
#include "util/ONumber.h"
#include "util/Utility.h"
#include "version.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDate>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QValidator>

#include <utility>


MessageAnswer FormInteraction::ShowMessage(const QString& text, MessageMode mode)
{
    return static_cast<MessageAnswer>(ShowMessageDialog(&m_form, text, m_form.y(), m_form.x(), static_cast<int>(mode)));
}

MessageAnswer FormInteraction::ShowWarning(const QString& text, MessageMode mode)
{
    return static_cast<MessageAnswer>(ShowMessageDialog(&m_form, text, m_form.y(), m_form.x(), static_cast<int>(mode), true));
}

MessageAnswer FormInteraction::Ask(Question question, const QString&)
{
    return ShowMessage(WindowText::WordQuestion(question), MessageMode::OkCancel);
}

void FormInteraction::TellTooManyTools(size_t diameters, int limit)
{
    ShowMessage(WindowText::TooManyDiameters.arg(diameters).arg(limit), MessageMode::Ok);
}

void FormInteraction::ShowFileOpenError(const FileOpenFailure& failure)
{
    // In the program's own dialog, like every other message, worded here from its parts.
    ShowMessageDialog(&m_form, WindowText::WordFileOpenFailure(failure), m_form.y(), m_form.x(),
                      static_cast<int>(MessageMode::Ok));
}

int ReadIntegerEdit(const QLineEdit& edit, const QString& caption)
{
    bool ok = false;
    const int value = edit.text().toInt(&ok, 10);
    if (!ok)
        throw BorvaneError(WindowText::NotAnInteger.arg(caption, edit.text()), ErrorKind::BadValue);
    return value;
}

TBorvane_Form::TBorvane_Form(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Borvane_Form"));
    setWindowTitle(QStringLiteral("Borvane_Form Ver" BORVANE_VERSION " "));
    QFont formFont = font();
    formFont.setPixelSize(13);
    setFont(formFont);

    CreateControls();
    CreateMenus();

    // The run's progress, below the client area: scan by bytes read, then writers.
    pbRun = new QProgressBar(this);
    pbRun->setObjectName(QStringLiteral("pbRun"));
    pbRun->setRange(0, 1000);
    pbRun->setTextVisible(false);
    pbRun->setEnabled(false);
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addPermanentWidget(pbRun, 1);

    // Tab goes through the controls in reading order; the memo is not among them.
    QWidget* const tabChain[] = {editTextFile, editExcelFile, cboxArcs, cmbOrder, cboxText, cboxExcel, cboxNcData,
                                 leditNcDir, leditONumber, leditSubONumber, bbtnStart, bbtnCancelRun, bbtnClose};
    for (size_t i = 0; i + 1 < std::size(tabChain); ++i)
        setTabOrder(tabChain[i], tabChain[i + 1]);

    // As large as its controls ask, within the screen and its title bar: on a low screen the
    // options scroll, the buttons stay in sight.
    const QSize room = screen()->availableGeometry().size() -
                       QSize(16, style()->pixelMetric(QStyle::PM_TitleBarHeight) + 16);
    resize(sizeHint().boundedTo(room).expandedTo(minimumSizeHint()));

    FormHandle = winId();
    // Files are dropped on the window itself; its edits let a file drag through to it (the
    // memo takes no drops at all), and the O-number edits are checked when they are left.
    setAcceptDrops(true);
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->installEventFilter(this);
}

TBorvane_Form::~TBorvane_Form()
{
    // A run still going on is stopped at its next safe point; its questions are answered
    // Cancel without being shown, and nothing is shown afterwards.
    // The window lets go of the thread first: a finished call queued before the disconnect
    // may still come in the events processed below, and finds no thread to end.
    if (QThread* thread = std::exchange(m_runThread, nullptr)) {
        thread->disconnect(this); // the window is going: nothing is reported back
        m_closeAfterRun = true;
        m_cancel = true;
        while (!thread->wait(10))
            QCoreApplication::processEvents(); // the run may wait for an answer here
        delete thread;
    }
    if (m_ncThread) {
        m_ncThread->disconnect(this);
        m_ncThread->wait(); // the simulation asks nothing; it ends within moments
        delete m_ncThread;
        m_ncThread = nullptr;
    }
}

bool TBorvane_Form::FormCreate(const QString& exeDir)
{
    ProgramDir = exeDir;
    const BorvaneSession::TemplateCheck check = session.FindAndLocateTemplates(exeDir);
    switch (check) {
    case BorvaneSession::TemplateCheck::ExcelTemplateMissing:
    case BorvaneSession::TemplateCheck::NcTemplateMissing:
        Interaction().ShowMessage(WindowText::WordMissingTemplates(check == BorvaneSession::TemplateCheck::ExcelTemplateMissing,
                                                                   session.MissingTemplatePath, exeDir),
                                  MessageMode::Ok);
        return false;
    case BorvaneSession::TemplateCheck::Ok:
        break;
    }
    return true;
}

void TBorvane_Form::SetInteraction(UserInteraction* ui)
{
    m_ui = ui;
}

void TBorvane_Form::ReportException(const QString& text)
{
    const QString shown = text.isEmpty() ? WindowText::UnexpectedError : text;
    if (ShowException) {
        ShowException(shown);
        return;
    }
    // In the program's own message dialog, as every other message.
    Interaction().ShowMessage(shown, MessageMode::Ok);
}

bool TBorvane_Form::eventFilter(QObject* watched, QEvent* event)
{
    // Installed on the window's edits only.
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // A file drag over an edit is the window's: the edit lets it through to the window's
        // own drop handling instead of taking the path as text. A drag of text only stays the
        // edit's, which inserts it as usual.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!drag->mimeData() || !drag->mimeData()->hasUrls())
            return false;
        drag->ignore();
        return true;
    }
    case QEvent::FocusOut:
        if (watched == leditONumber || watched == leditSubONumber) {
            // Leaving the edit for another control of the window; not the window losing the
            // focus to a dialog (the error box of this very handler among them).
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason ||
                reason == Qt::ShortcutFocusReason)
                Guarded([this] { leditONumberExit(); });
        }
        return false;
    default:
        return false;
    }
}

namespace {
// The local files and folders of a drop, in the drop's order.
QStringList LocalPaths(const QMimeData* mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}
} // namespace

void TBorvane_Form::dragEnterEvent(QDragEnterEvent* event)
{
    AppMessage(event);
}

void TBorvane_Form::dragMoveEvent(QDragMoveEvent* event)
{
    AppMessage(event);
}

void TBorvane_Form::dropEvent(QDropEvent* event)
{
    AppMessage(event);
}

void TBorvane_Form::AppMessage(QDropEvent* event)
{
    // A drag of local files anywhere over the window, an edit or the memo too (they let it
    // through), is taken by the window; one during a run that writes is refused.
    const QStringList paths = LocalPaths(event->mimeData());
    if (paths.isEmpty() || Writing()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (event->type() == QEvent::Drop)
        Guarded([&] { TakeDrawings(TakeNcPrograms(paths)); });
}

void TBorvane_Form::keyPressEvent(QKeyEvent* event)
{
    // The start button is the window's default button: Enter anywhere presses it. The memo
    // keeps Enter for itself, and so does the menu bar with a menu chosen; the edits, check
    // boxes and the other buttons let it through to here. On the focused close button Enter
    // closes; a held key's repeats press nothing.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    event->accept();
    if (event->isAutoRepeat())
        return;
    if (focusWidget() == bbtnClose) {
        bbtnClose->click();
        return;
    }
    if (bbtnStart->isVisible() && bbtnStart->isEnabled())
        bbtnStart->click();
}

void TBorvane_Form::WMDropFiles(const QString& droppedPath)
{
    // After a drag from another program the window becomes the active one.
    raise();
    activateWindow();

    session.TakeDrop(droppedPath);
    DropRunNcSet(); // of another drawing

    for (QWidget* w : std::initializer_list<QWidget*>{editDxfFilePath, lblExcelFile, editTextFile, lblTextFile,
                                                      editExcelFile, bbtnStart})
        w->show();
    lblInitMsg->hide();
    editDxfFilePath->setText(session.DxfFilePath);
    editTextFile->setText(FileNamePart(session.TextFilePath));
    editExcelFile->setText(FileNamePart(session.ExcelFilePath));
    Memo1->SetLines(nullptr);
    session.Memo.clear();
    m_memo.reset();
    m_memoScans = session.ScansMade();
    m_pendingDrawings.clear();
    ShowDrawingNames();
    m_lastFolder = QDir::cleanPath(session.DxfDir);
    bbtnStart->setFocus(); // the next step is the start button
}

void TBorvane_Form::TakeDrawings(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    StopPreview(); // another drawing: the one being read is of no more use
    WMDropFiles(paths.first());
    m_pendingDrawings = paths.mid(1);
    ShowDrawingNames();
    StartPreview(); // the first is read at once: checked before anything is written
}

void TBorvane_Form::ShowDrawingNames()
{
    // With several drawings each takes its own file names: names typed here would fit one.
    const bool several = !m_pendingDrawings.isEmpty();
    editDxfFilePath->setText(several ? WindowText::SeveralDrawings.arg(session.DxfFilePath).arg(m_pendingDrawings.size())
                                     : session.DxfFilePath);
    editTextFile->setEnabled(!several);
    editExcelFile->setEnabled(!several);
}

void TBorvane_Form::OpenDrawingClick()
{
    if (IsRunning())
        return;
    QFileDialog dialog(this, WindowText::OpenDialogTitle, m_lastFolder, WindowText::OpenDialogFilter());
    dialog.setObjectName(QStringLiteral("OpenDrawingDialog"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::DontUseNativeDialog); // the same dialog on every desktop, and in the tests
    if (dialog.exec() != QDialog::Accepted)
        return;
    TakeDrawings(dialog.selectedFiles());
}

void TBorvane_Form::UserGuideClick()
{
    const QString exeDir = ProgramDir.isEmpty() ? QCoreApplication::applicationDirPath() : ProgramDir;
    const QString guide = FindUserGuide(exeDir);
    if (guide.isEmpty()) {
        Interaction().ShowMessage(WindowText::GuideMissing.arg(UserGuideCandidates(exeDir).join(QLatin1Char('\n'))), MessageMode::Ok);
        return;
    }
    // In a window of the program's own: help never waits on the desktop having a browser.
    if (!guideWindow) {
        guideWindow = new UserGuideWindow(this);
        guideWindow->setWindowTitle(WindowText::GuideTitle);
    }
    guideWindow->Show(guide);
}

void TBorvane_Form::OpenCommandLinePath(const QString& argument)
{
    // "Open with" names the drawing as the program's argument: taken exactly like a drop, with
    // a relative name meaning a file of the folder the program was started in.
    const QString path = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(argument).absoluteFilePath()));
    Guarded([&] {
        WMDropFiles(path);
        StartPreview();
    });
}

void TBorvane_Form::sbtnExplorerOpenClick()
{
    // For a dropped folder this is the folder itself; nothing to report when it fails.
    QDesktopServices::openUrl(QUrl::fromLocalFile(session.DxfDir));
}

void TBorvane_Form::cboxTextClick()
{
    lblTextFile->setVisible(cboxText->isChecked());
    editTextFile->setVisible(cboxText->isChecked());
}

void TBorvane_Form::cboxExcelClick()
{
    lblExcelFile->setVisible(cboxExcel->isChecked());
    editExcelFile->setVisible(cboxExcel->isChecked());
}

void TBorvane_Form::cboxNcDataClick()
{
    pnlNcData->setVisible(cboxNcData->isChecked());
    const ONumbers numbers = PanelONumbers(session.MainONumber, session.SubONumber);
    session.MainONumber = numbers.main;
    session.SubONumber = numbers.sub;
    leditONumber->setText(ZeroPadded(session.MainONumber, 4));
    leditSubONumber->setText(ZeroPadded(session.SubONumber, 4));
    session.MainONumber = ReadIntegerEdit(*leditONumber, WindowText::MainONumberCaption);
    session.SubONumber = ReadIntegerEdit(*leditSubONumber, WindowText::SubONumberCaption);
}

void TBorvane_Form::leditONumberExit()
{
    session.MainONumber = ReadIntegerEdit(*leditONumber, WindowText::MainONumberCaption);
    session.SubONumber = ReadIntegerEdit(*leditSubONumber, WindowText::SubONumberCaption);
    cboxNcDataClick();
}

void TBorvane_Form::About1Click()
{
    ShowAboutBox(this, y(), x(), session.Templates, [this] { Guarded([this] { UserGuideClick(); }); });
}

void TBorvane_Form::HoleMap1Click()
{
    if (!holeMap) {
        holeMap = new HoleMapWindow(this);
        connect(holeMap, &HoleMapWindow::HoleClicked, this,
                [this](long long k) { Guarded([this, k] { SelectMemoLineOf(k); }); });
        // The layer turned on with nothing to show: the set the last run wrote, if any.
        connect(holeMap, &HoleMapWindow::NcLayerWanted, this, [this] {
            Guarded([this] {
                if (!m_runNcFolder.isEmpty())
                    StartNcWorker(m_runNcFolder, true);
            });
        });
        RefreshHoleMap();
        holeMap->SetNcPlot(m_ncPlot, false);
        // Beside the window, on its screen: the frame the window has, the map will have too.
        const QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                             frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
        const QRect place = PlaceBeside(frameGeometry(), screen()->availableGeometry(),
                                        holeMap->size().grownBy(frame), holeMap->minimumSizeHint().grownBy(frame) +
                                                                            QSize(fontMetrics().height() * 16, 0));
        holeMap->resize(place.size().shrunkBy(frame));
        holeMap->move(place.topLeft());
    }
    holeMap->show();
    holeMap->raise();
    holeMap->activateWindow();
}

void TBorvane_Form::KeepMapOfTheRun()
{
    m_lastSheet.reset();
    if (!session.Result().FeatureMode) {
        // A run written from the reading the memo was kept from shows that reading's map.
        if (m_memo && m_memo->map && m_memoScans == session.ScansMade())
            m_lastMap = m_memo->map;
        else
            m_lastMap = std::make_shared<const HoleMap>(HoleMapFromTable(session.Result().Holes, session.Result().Part));
        return;
    }
    // The feature mode: the features by the shop's tools, the holes no tool machines in red,
    // and the setup sheet of the same map.
    auto map = std::make_shared<const HoleMap>(HoleMapFromPlan(session.Result().Features, session.Result().Plan, session.Result().Tools, session.Result().Part));
    const RunResult& result = session.Result();
    auto sheet = std::make_shared<SetupSheet>(FeatureSetupSheet(*map, result.Tools, result.Features, result.Plan, result.CycleTime));
    sheet->drawing = session.DxfFileName;
    sheet->date = QDate::currentDate().toString(QStringLiteral("yyyy年M月d日"));
    m_lastMap = std::move(map);
    m_lastSheet = std::move(sheet);
}

void TBorvane_Form::KeepMemoOfTheRun()
{
    if (m_memoScans == session.ScansMade())
        return; // no new reading since the memo was kept
    auto memo = std::make_shared<RunMemo>();
    if (!session.Result().FeatureMode && m_lastMap && m_lastMap->holes.InThousandths() && !session.Result().MemoHoles.empty() &&
        session.Result().MemoHoles.size() == session.Memo.size()) {
        memo->map = m_lastMap;
        memo->holeOf = session.TakeMemoHoles();
    } else {
        memo->text = std::move(session.Memo);
    }
    session.Memo = CircleLines{};
    session.TakeMemoHoles(); // let go in either case
    m_memo = std::move(memo);
    m_memoScans = session.ScansMade();
}

void TBorvane_Form::RefreshHoleMap()
{
    if (!holeMap)
        return;
    holeMap->SetMap(m_lastMap ? m_lastMap : std::make_shared<const HoleMap>());
    holeMap->SetSetupSheet(m_lastSheet);
}

void TBorvane_Form::SelectMemoLineOf(long long k)
{
    if (!m_lastMap || k < 0 || static_cast<size_t>(k) >= m_lastMap->holes.size())
        return;
    if (!m_memo || (m_memo->map && m_memo->map != m_lastMap))
        return;
    long long line = m_memo->LineOfHole(static_cast<size_t>(k));
    if (!m_memo->map) {
        // Lines as text ("R002.500 X10.000 Y20.000"): the first with the hole's place (and, a
        // hole being a circle, its radius; a feature's place is enough) is its line.
        const MapHole hole = m_lastMap->holes[static_cast<size_t>(k)];
        std::string place = " X";
        AppendFixedDecimals(place, hole.x, 3);
        place += " Y";
        AppendFixedDecimals(place, hole.y, 3);
        std::string radius;
        AppendFixedDecimals(radius, hole.r, 3);
        const CircleLines& lines = m_memo->text;
        for (size_t i = 0; i < lines.size() && line < 0; ++i) {
            const std::string_view text = lines.at(i);
            const size_t at = text.find(" X");
            if (at == std::string_view::npos || text.substr(at) != place)
                continue;
            if (!m_lastMap->features) {
                std::string_view r = text.substr(1, at - 1);
                while (r.size() > 1 && r[0] == '0' && r[1] != '.')
                    r.remove_prefix(1);
                if (r != radius)
                    continue;
            }
            line = static_cast<long long>(i);
        }
    }
    const QModelIndex row = Memo1->model()->index(static_cast<int>(line), 0);
    if (line < 0 || !row.isValid())
        return;
    Memo1->setCurrentIndex(row);
    Memo1->scrollTo(row, QAbstractItemView::PositionAtCenter);
}

void TBorvane_Form::FormClose()
{
    session.NcXYZ.reset();
    session.Placeholders.clear();
}

void TBorvane_Form::closeEvent(QCloseEvent* event)
{
    if (m_previewing && !m_startAfterPreview) {
        // Only reading: nothing to ask; the window closes once the reading has stopped.
        event->ignore();
        m_closeAfterRun = true;
        m_cancel = true;
        return;
    }
    if (IsRunning()) {
        // Closing asks first; then the run stops at its next safe point and the window
        // closes when it has.
        event->ignore();
        if (m_closeAfterRun || Interaction().ShowMessage(WindowText::AskCancelOnClose, MessageMode::OkCancel) != MessageAnswer::Ok)
            return;
        m_closeAfterRun = true;
        bbtnCancelRunClick();
        return;
    }
    SaveSettings();
    FormClose();
    QMainWindow::closeEvent(event);
}
