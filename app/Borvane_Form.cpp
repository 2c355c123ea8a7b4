#include "app/Borvane_Form.h"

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
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QToolButton>
#include <QUrl>
#include <QValidator>

TBorvane_Form* Borvane_Form = nullptr;

// The sentence about the circles a scan left out, told below the result; empty when none was.
QString SkippedCirclesNote(const dxf::SkippedCircles& skipped)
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
    return parts.isEmpty() ? QString() : parts.join(QStringLiteral("、")) + QStringLiteral("を除外しました。");
}

namespace {

const QString kDesignedCaption = QStringLiteral("Borvane_Form");
const QString kMainONumberCaption = QStringLiteral("メインプロO番号");
const QString kSubONumberCaption = QStringLiteral("サブプロO番号～");

// Typing and pasting take digits only, at most four of them; a longer number that the
// O-number rules write (10000) still shows in full.
class OnlyDigitsValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& /*pos*/) const override
    {
        if (input.size() > 4)
            return Invalid;
        for (const QChar c : std::as_const(input))
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return Invalid;
        return Acceptable;
    }
};

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(geometry);
    return edit;
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& caption, QRect geometry, bool checked)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(geometry);
    box->setChecked(checked);
    return box;
}

// A flat button with a picture, as the folder button is designed; it takes no focus.
QToolButton* MakeSpeedButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon, QRect geometry)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setIconSize(QSize(28, 28));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QFrame* MakePanel(QWidget* parent, const char* name, QRect geometry, QFrame::Shadow shadow)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setGeometry(geometry);
    panel->setFrameStyle(QFrame::Panel | shadow);
    return panel;
}

// Follows a run from its worker thread: what it reports is handed to the GUI thread, and
// what it did is noted for the final message.
class FormRunObserver : public RunObserver {
public:
    FormRunObserver(TBorvane_Form& form, RunReport& report, const std::atomic<bool>& cancel,
                    const std::atomic<int>& cancelAnswers)
        : m_form(form), m_report(report), m_cancel(cancel), m_cancelAnswers(cancelAnswers)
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
            m_report.unmergedRanges = m_form.session.UnmergedRanges;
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
    int m_answersBefore = 0;
    int m_lastPosted = -1;
};

QSettings WindowSettings()
{
    // Beside the user's own templates ($XDG_CONFIG_HOME/borvane/).
    return QSettings(QStringLiteral("borvane"), QStringLiteral("borvane"));
}

constexpr int kRecentDrawings = 8;

} // namespace

MessageAnswer FormInteraction::ShowMessage(const QString& text, MessageMode mode)
{
    return static_cast<MessageAnswer>(ShowMessageDialog(&m_form, text, m_form.y(), m_form.x(), static_cast<int>(mode)));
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
    Borvane_Form = this;
    setObjectName(QStringLiteral("Borvane_Form"));
    setWindowTitle(kDesignedCaption + QStringLiteral(" Ver" BORVANE_VERSION " "));
    QFont formFont = font();
    formFont.setPixelSize(13);
    setFont(formFont);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client);

    Panel1 = MakePanel(client, "Panel1", QRect(0, 0, 470, 129), QFrame::Raised);
    sbtnExplorerOpen = MakeSpeedButton(Panel1, "sbtnExplorerOpen", QStyle::SP_DirOpenIcon, QRect(416, 4, 39, 38));
    connect(sbtnExplorerOpen, &QToolButton::clicked, this, [this] { Guarded([this] { sbtnExplorerOpenClick(); }); });
    // The same as Open… in the menu, at the left end of the drop prompt's row: the one corner
    // of the designed panel that no control takes, before the drop or after it.
    sbtnOpenDrawing = MakeSpeedButton(Panel1, "sbtnOpenDrawing", QStyle::SP_DialogOpenButton, QRect(8, 45, 30, 26));
    sbtnOpenDrawing->setIconSize(QSize(20, 20));
    sbtnOpenDrawing->setToolTip(QStringLiteral("%1 (Ctrl+O)").arg(QString(WindowText::OpenDrawing).remove(QStringLiteral("(&O)"))));
    connect(sbtnOpenDrawing, &QToolButton::clicked, this, [this] { Guarded([this] { OpenDrawingClick(); }); });

    lblExcelFile = MakeLabel(Panel1, "lblExcelFile", QStringLiteral("エクセル"), QRect(255, 72, 45, 16));
    lblExcelFile->hide();
    lblInitMsg = MakeLabel(Panel1, "lblInitMsg", QStringLiteral("Drop the DXF-File"), QRect(79, 48, 237, 40));
    QFont initFont = lblInitMsg->font();
    initFont.setPixelSize(27);
    lblInitMsg->setFont(initFont);
    lblTextFile = MakeLabel(Panel1, "lblTextFile", QStringLiteral("テキスト"), QRect(8, 72, 45, 16));
    lblTextFile->hide();
    editDxfFilePath = MakeEdit(Panel1, "editDxfFilePath", QStringLiteral(" Drop the DXF_FILE."), QRect(8, 18, 402, 24));
    editDxfFilePath->setEnabled(false);
    editDxfFilePath->hide();
    editExcelFile = MakeEdit(Panel1, "editExcelFile", QString(), QRect(255, 94, 200, 24));
    editExcelFile->hide();
    editTextFile = MakeEdit(Panel1, "editTextFile", QString(), QRect(8, 94, 200, 24));
    editTextFile->hide();

    Panel2 = MakePanel(client, "Panel2", QRect(0, 130, 470, 160), QFrame::Raised);
    cboxText = MakeCheckBox(Panel2, "cboxText", QStringLiteral("Text"), QRect(8, 8, 57, 17), true);
    connect(cboxText, &QCheckBox::clicked, this, [this] { Guarded([this] { cboxTextClick(); }); });
    cboxExcel = MakeCheckBox(Panel2, "cboxExcel", QStringLiteral("Excel"), QRect(8, 43, 65, 17), true);
    connect(cboxExcel, &QCheckBox::clicked, this, [this] { Guarded([this] { cboxExcelClick(); }); });
    cboxNcData = MakeCheckBox(Panel2, "cboxNcData", QStringLiteral("NcData"), QRect(8, 80, 65, 17), false);
    connect(cboxNcData, &QCheckBox::clicked, this, [this] { Guarded([this] { cboxNcDataClick(); }); });

    pnlNcData = MakePanel(Panel2, "pnlNcData", QRect(100, 5, 360, 95), QFrame::Sunken);
    pnlNcData->hide();
    auto* ncDirLabel = MakeLabel(pnlNcData, "leditNcDirLabel", QStringLiteral("フォルダ名"), QRect(2, 10, 62, 24));
    ncDirLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    leditNcDir = MakeEdit(pnlNcData, "leditNcDir", QStringLiteral("NcData"), QRect(67, 10, 140, 24));
    ncDirLabel->setBuddy(leditNcDir);
    auto* mainLabel = MakeLabel(pnlNcData, "leditONumberLabel", kMainONumberCaption, QRect(60, 42, 129, 16));
    leditONumber = MakeEdit(pnlNcData, "leditONumber", QString(), QRect(60, 60, 129, 24));
    mainLabel->setBuddy(leditONumber);
    auto* subLabel = MakeLabel(pnlNcData, "leditSubONumberLabel", kSubONumberCaption, QRect(210, 42, 129, 16));
    leditSubONumber = MakeEdit(pnlNcData, "leditSubONumber", QString(), QRect(210, 60, 129, 24));
    subLabel->setBuddy(leditSubONumber);
    for (QLineEdit* edit : {leditONumber, leditSubONumber})
        edit->setValidator(new OnlyDigitsValidator(edit));
    // Between Excel and NcData, made after the NC panel so that its caption stays on top of
    // the panel's empty left edge.
    cboxArcs = MakeCheckBox(Panel2, "cboxArcs", QStringLiteral("円弧中心も含める"), QRect(8, 62, 90, 17), false);

    bbtnStart = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), WindowText::Start, Panel2);
    bbtnStart->setObjectName(QStringLiteral("bbtnStart"));
    bbtnStart->setGeometry(8, 105, 320, 50);
    bbtnStart->setDefault(true);
    bbtnStart->hide();
    connect(bbtnStart, &QPushButton::clicked, this, [this] { Guarded([this] { bbtnStartClick(); }); });
    bbtnClose = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("閉じる(&C)"), Panel2);
    bbtnClose->setObjectName(QStringLiteral("bbtnClose"));
    bbtnClose->setGeometry(334, 105, 125, 50);
    connect(bbtnClose, &QPushButton::clicked, this, &QWidget::close);
    // In the close button's place while a run goes on; Esc presses it.
    bbtnCancelRun = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), WindowText::CancelRun, Panel2);
    bbtnCancelRun->setObjectName(QStringLiteral("bbtnCancelRun"));
    bbtnCancelRun->setGeometry(334, 105, 125, 50);
    bbtnCancelRun->setShortcut(QKeySequence(Qt::Key_Escape));
    bbtnCancelRun->hide();
    connect(bbtnCancelRun, &QPushButton::clicked, this, [this] { Guarded([this] { bbtnCancelRunClick(); }); });

    // Right of the designed client area: it comes into view when the window is widened. A
    // view of the run's circle lines, out of the Tab chain.
    Memo1 = new CircleLinesView(client);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(471, 0, 200, 211);

    menuBar()->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* fileMenu = menuBar()->addMenu(WindowText::FileMenu);
    fileMenu->setObjectName(QStringLiteral("mnuFile"));
    actOpenDrawing = fileMenu->addAction(WindowText::OpenDrawing);
    actOpenDrawing->setObjectName(QStringLiteral("actOpenDrawing"));
    actOpenDrawing->setShortcut(QKeySequence::Open);
    connect(actOpenDrawing, &QAction::triggered, this, [this] { Guarded([this] { OpenDrawingClick(); }); });
    mnuRecent = fileMenu->addMenu(WindowText::RecentDrawings);
    mnuRecent->setObjectName(QStringLiteral("mnuRecent"));
    fileMenu->addSeparator();
    QAction* closeAction = fileMenu->addAction(WindowText::CloseWindow);
    closeAction->setObjectName(QStringLiteral("actClose"));
    closeAction->setShortcut(QKeySequence::Quit);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    QMenu* helpMenu = menuBar()->addMenu(WindowText::HelpMenu);
    helpMenu->setObjectName(QStringLiteral("mnuHelp"));
    actUserGuide = helpMenu->addAction(WindowText::UserGuide);
    actUserGuide->setObjectName(QStringLiteral("actUserGuide"));
    actUserGuide->setShortcut(QKeySequence::HelpContents);
    connect(actUserGuide, &QAction::triggered, this, [this] { Guarded([this] { UserGuideClick(); }); });
    About1 = helpMenu->addAction(WindowText::AboutItem);
    About1->setObjectName(QStringLiteral("About1"));
    connect(About1, &QAction::triggered, this, [this] { Guarded([this] { About1Click(); }); });
    RebuildRecentMenu();

    // The run's progress, below the designed client area: scan by bytes read, then writers.
    pbRun = new QProgressBar(this);
    pbRun->setObjectName(QStringLiteral("pbRun"));
    pbRun->setRange(0, 1000);
    pbRun->setTextVisible(false);
    pbRun->setEnabled(false);
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addPermanentWidget(pbRun, 1);

    // Tab goes through the controls in reading order; the memo is not among them.
    QWidget* const tabChain[] = {editTextFile, editExcelFile, cboxText, cboxExcel, cboxNcData,
                                 leditNcDir, leditONumber, leditSubONumber, bbtnStart, bbtnCancelRun, bbtnClose};
    for (size_t i = 0; i + 1 < std::size(tabChain); ++i)
        setTabOrder(tabChain[i], tabChain[i + 1]);

    // Beyond the designed form: the drilling order (right of the drop prompt, which leaves
    // that corner free) and the hole map (a menu item and a button in the menu bar's corner).
    auto* orderLabel = MakeLabel(Panel1, "cmbOrderLabel", QStringLiteral("加工順"), QRect(318, 48, 42, 22));
    orderLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cmbOrder = new QComboBox(Panel1);
    cmbOrder->setObjectName(QStringLiteral("cmbOrder"));
    cmbOrder->setGeometry(364, 47, 92, 24);
    cmbOrder->addItem(QStringLiteral("図面順"), static_cast<int>(DrillOrder::Table));
    cmbOrder->addItem(QStringLiteral("行ごと"), static_cast<int>(DrillOrder::Rows));
    cmbOrder->addItem(QStringLiteral("最短"), static_cast<int>(DrillOrder::Shortest));
    cmbOrder->setToolTip(QStringLiteral("工具ごとの穴の加工順（番号・エクセルの行・ＮＣの順も同じになります）"));
    orderLabel->setBuddy(cmbOrder);
    HoleMap1 = menuBar()->addAction(QStringLiteral("穴位置図"));
    HoleMap1->setObjectName(QStringLiteral("HoleMap1"));
    HoleMap1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(HoleMap1, &QAction::triggered, this, [this] { Guarded([this] { HoleMap1Click(); }); });
    sbtnHoleMap = new QToolButton(menuBar());
    sbtnHoleMap->setObjectName(QStringLiteral("sbtnHoleMap"));
    sbtnHoleMap->setText(QStringLiteral("穴位置図"));
    sbtnHoleMap->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    sbtnHoleMap->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    sbtnHoleMap->setAutoRaise(true);
    sbtnHoleMap->setFocusPolicy(Qt::NoFocus);
    menuBar()->setCornerWidget(sbtnHoleMap, Qt::TopRightCorner);
    connect(sbtnHoleMap, &QToolButton::clicked, this, [this] { Guarded([this] { HoleMap1Click(); }); });

    // The designed widths were measured in a narrower font: a caption is never cut off.
    for (QWidget* w : std::initializer_list<QWidget*>{lblExcelFile, lblTextFile, cboxText, cboxExcel, cboxNcData, cboxArcs,
                                                      mainLabel, subLabel})
        w->resize(std::max(w->width(), w->sizeHint().width()), w->height());

    resize(471, 291 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());

    FormHandle = winId();
    setAcceptDrops(true);
    qApp->installEventFilter(this);
}

TBorvane_Form::~TBorvane_Form()
{
    // A run still going on is stopped at its next safe point; its questions are answered
    // Cancel without being shown, and nothing is shown afterwards.
    if (m_runThread) {
        m_runThread->disconnect(this); // the window is going: nothing is reported back
        m_closeAfterRun = true;
        m_cancel = true;
        while (!m_runThread->wait(10))
            QCoreApplication::processEvents(); // the run may wait for an answer here
        delete m_runThread;
        m_runThread = nullptr;
    }
    qApp->removeEventFilter(this);
    if (Borvane_Form == this)
        Borvane_Form = nullptr;
}

bool TBorvane_Form::FormCreate(const QString& exeDir)
{
    ProgramDir = exeDir;
    const BorvaneSession::TemplateCheck check = session.FindAndLocateTemplates(exeDir);
    switch (check) {
    case BorvaneSession::TemplateCheck::ExcelTemplateMissing:
    case BorvaneSession::TemplateCheck::NcTemplateMissing:
        Interaction().ShowMessage(BorvaneSession::TemplateCheckMessage(check, session.MissingTemplatePath),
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

bool TBorvane_Form::BelongsToForm(QObject* watched) const
{
    if (!watched->isWidgetType())
        return false;
    return static_cast<QWidget*>(watched)->window() == this;
}

bool TBorvane_Form::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::KeyPress:
        return BelongsToForm(watched) && AppMessage(watched, event);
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

bool TBorvane_Form::AppMessage(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Any file drag over the window is taken by the window, also over an edit or the memo.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!drag->mimeData() || !drag->mimeData()->hasUrls())
            return false;
        if (IsRunning() || LocalPaths(drag->mimeData()).isEmpty()) {
            drag->ignore();
        } else {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData() || !drop->mimeData()->hasUrls())
            return false;
        const QStringList paths = LocalPaths(drop->mimeData());
        if (paths.isEmpty() || IsRunning()) { // a drop during a run waits for nothing
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        Guarded([&] { TakeDrawings(paths); });
        return true;
    }
    case QEvent::KeyPress: {
        // The start button is the window's default button: Enter anywhere presses it, except
        // in the memo, which takes its own line breaks, in the menu bar, and on another
        // focused button.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        if (watched == Memo1 || watched == Memo1->viewport() || watched == menuBar())
            return false;
        if (key->isAutoRepeat())
            return true;
        if (watched == bbtnClose) {
            bbtnClose->click();
            return true;
        }
        if (bbtnStart->isVisible() && bbtnStart->isEnabled())
            bbtnStart->click();
        return true;
    }
    default:
        return false;
    }
}

void TBorvane_Form::WMDropFiles(const QString& droppedPath)
{
    // After a drag from another program the window becomes the active one.
    raise();
    activateWindow();

    session.TakeDrop(droppedPath);

    for (QWidget* w : std::initializer_list<QWidget*>{editDxfFilePath, lblExcelFile, editTextFile, lblTextFile,
                                                      editExcelFile, bbtnStart})
        w->show();
    lblInitMsg->hide();
    editDxfFilePath->setText(session.DxfFilePath);
    editTextFile->setText(FileNamePart(session.TextFilePath));
    editExcelFile->setText(FileNamePart(session.ExcelFilePath));
    Memo1->SetLines(nullptr);
    session.Memo.clear();
    m_pendingDrawings.clear();
    ShowDrawingNames();
    m_lastFolder = QDir::cleanPath(session.DxfDir);
    bbtnStart->setFocus(); // the next step is the start button
}

void TBorvane_Form::TakeDrawings(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    WMDropFiles(paths.first());
    m_pendingDrawings = paths.mid(1);
    ShowDrawingNames();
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
    QFileDialog dialog(this, WindowText::OpenDialogTitle, m_lastFolder, WindowText::OpenDialogFilter);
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
    QDesktopServices::openUrl(QUrl::fromLocalFile(guide));
}

void TBorvane_Form::OpenCommandLinePath(const QString& argument)
{
    // "Open with" names the drawing as the program's argument: taken exactly like a drop, with
    // a relative name meaning a file of the folder the program was started in.
    const QString path = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(argument).absoluteFilePath()));
    Guarded([&] { WMDropFiles(path); });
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
    session.MainONumber = ReadIntegerEdit(*leditONumber, kMainONumberCaption);
    session.SubONumber = ReadIntegerEdit(*leditSubONumber, kSubONumberCaption);
}

void TBorvane_Form::leditONumberExit()
{
    session.MainONumber = ReadIntegerEdit(*leditONumber, kMainONumberCaption);
    session.SubONumber = ReadIntegerEdit(*leditSubONumber, kSubONumberCaption);
    cboxNcDataClick();
}

void TBorvane_Form::About1Click()
{
    ShowAboutBox(this, y(), x(), session.Templates, [this] { Guarded([this] { UserGuideClick(); }); });
}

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
    inputs.Part = true; // the hole map may be opened after the run
    return inputs;
}

void TBorvane_Form::RefillMemo()
{
    Memo1->SetLines(&session.Memo);
}

bool TBorvane_Form::CheckONumberEdits()
{
    // An NC run reads both edits: an empty or invalid one stops it before anything is written.
    if (!cboxNcData->isChecked())
        return true;
    for (const auto& [edit, caption] : {std::pair{leditONumber, kMainONumberCaption}, std::pair{leditSubONumber, kSubONumberCaption}}) {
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
    if (IsRunning())
        return;
    if (!CheckONumberEdits()) {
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
    Memo1->SetLines(nullptr); // the scan refills the lines: the view must not read them meanwhile
    SetRunning(true);
    m_runThread = QThread::create([this, inputs] {
        FormRunObserver observer(*this, m_report, m_cancel, m_threadInteraction.CancelAnswers());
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
    RefillMemo();
    RememberDrawing(session.DxfFilePath);
    RefreshHoleMap(); // the map follows every run, also one that ended in an error
    if (m_report.ending == RunReport::Ending::Succeeded || m_report.ending == RunReport::Ending::Failed) {
        QStringList notes{SkippedCirclesNote(session.Skipped), TravelSummaryText()};
        notes.removeAll(QString());
        m_report.note = notes.join(QStringLiteral("\n"));
    }
    m_reports.append(m_report);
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
    // One message for the whole: what was written where, skipped, failed, left out. The
    // caption keeps 抽出中！ until it is closed.
    pbRun->setRange(0, 1000);
    pbRun->setValue(1000);
    Interaction().ShowMessage(WindowText::Summary(m_reports), MessageMode::Ok);
    m_reports.clear();
    SetRunning(false);
    m_pendingDrawings.clear();
    ShowDrawingNames();
    SaveSettings();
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
    bbtnStart->setText(running ? WindowText::Running : WindowText::Start);
    bbtnStart->setEnabled(!running);
    bbtnCancelRun->setText(WindowText::CancelRun);
    bbtnCancelRun->setEnabled(running);
    bbtnCancelRun->setVisible(running);
    bbtnClose->setVisible(!running);
    // What a run reads stays as it started until the run ends.
    for (QWidget* w : std::initializer_list<QWidget*>{cboxText, cboxExcel, cboxNcData, cboxArcs, pnlNcData, sbtnOpenDrawing})
        w->setEnabled(!running);
    if (m_pendingDrawings.isEmpty())
        for (QWidget* w : std::initializer_list<QWidget*>{editTextFile, editExcelFile})
            w->setEnabled(!running);
    actOpenDrawing->setEnabled(!running);
    mnuRecent->setEnabled(!running);
    pbRun->setEnabled(running);
    if (running) {
        pbRun->setRange(0, 0); // busy until the run reports how far it is
        if (bbtnStart->hasFocus() || !focusWidget())
            bbtnCancelRun->setFocus();
    } else {
        pbRun->setRange(0, 1000);
        pbRun->setValue(0);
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

void TBorvane_Form::RememberDrawing(const QString& path)
{
    if (path.isEmpty())
        return;
    m_recent.removeAll(path);
    m_recent.prepend(path);
    while (m_recent.size() > kRecentDrawings)
        m_recent.removeLast();
    RebuildRecentMenu();
}

QStringList TBorvane_Form::RecentDrawings() const
{
    return m_recent;
}

void TBorvane_Form::RebuildRecentMenu()
{
    mnuRecent->clear();
    if (m_recent.isEmpty()) {
        mnuRecent->addAction(WindowText::NoRecentDrawings)->setEnabled(false);
        return;
    }
    for (int i = 0; i < m_recent.size(); ++i) {
        const QString path = m_recent[i];
        // &1 … &8: each drawing is one key away.
        QAction* action = mnuRecent->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(path)));
        connect(action, &QAction::triggered, this, [this, path] { Guarded([this, path] { TakeDrawings({path}); }); });
    }
}

void TBorvane_Form::SaveSettings() const
{
    QSettings settings = WindowSettings();
    settings.beginGroup(QStringLiteral("Output"));
    settings.setValue(QStringLiteral("Text"), cboxText->isChecked());
    settings.setValue(QStringLiteral("Excel"), cboxExcel->isChecked());
    settings.setValue(QStringLiteral("NcData"), cboxNcData->isChecked());
    settings.setValue(QStringLiteral("NcFolder"), leditNcDir->text());
    settings.setValue(QStringLiteral("MainONumber"), session.MainONumber);
    settings.setValue(QStringLiteral("SubONumber"), session.SubONumber);
    settings.endGroup();
    settings.setValue(QStringLiteral("LastFolder"), m_lastFolder);
    settings.setValue(QStringLiteral("RecentDrawings"), m_recent);
}

void TBorvane_Form::RestoreSettings()
{
    QSettings settings = WindowSettings();
    settings.beginGroup(QStringLiteral("Output"));
    cboxText->setChecked(settings.value(QStringLiteral("Text"), cboxText->isChecked()).toBool());
    cboxExcel->setChecked(settings.value(QStringLiteral("Excel"), cboxExcel->isChecked()).toBool());
    cboxNcData->setChecked(settings.value(QStringLiteral("NcData"), cboxNcData->isChecked()).toBool());
    const QString ncFolder = settings.value(QStringLiteral("NcFolder"), leditNcDir->text()).toString();
    leditNcDir->setText(ncFolder.isEmpty() ? QStringLiteral("NcData") : ncFolder);
    // Numbers the panel's rules could not have left are not taken.
    const auto number = [&](const QString& key, int fallback) {
        bool ok = false;
        const int value = settings.value(key).toInt(&ok);
        return ok && value > 0 && value <= 99999999 ? value : fallback;
    };
    session.MainONumber = number(QStringLiteral("MainONumber"), session.MainONumber);
    session.SubONumber = number(QStringLiteral("SubONumber"), session.SubONumber);
    settings.endGroup();
    m_lastFolder = settings.value(QStringLiteral("LastFolder")).toString();
    m_recent = settings.value(QStringLiteral("RecentDrawings")).toStringList();
    while (m_recent.size() > kRecentDrawings)
        m_recent.removeLast();
    RebuildRecentMenu();
    // The panels follow their boxes as a click would show them.
    cboxTextClick();
    cboxExcelClick();
    if (cboxNcData->isChecked())
        cboxNcDataClick();
}

void TBorvane_Form::HoleMap1Click()
{
    if (!holeMap) {
        holeMap = new HoleMapWindow(this);
        connect(holeMap, &HoleMapWindow::HoleClicked, this,
                [this](long long k) { Guarded([this, k] { SelectMemoLineOf(k); }); });
        RefreshHoleMap();
    }
    holeMap->show();
    holeMap->raise();
    holeMap->activateWindow();
}

void TBorvane_Form::RefreshHoleMap()
{
    if (holeMap)
        holeMap->SetMap(std::make_shared<const HoleMap>(HoleMapFromTable(session.Holes, session.Part)));
}

QString TBorvane_Form::TravelSummaryText() const
{
    const TravelSummary& travel = session.Travel;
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

void TBorvane_Form::SelectMemoLineOf(long long k)
{
    if (k < 0 || static_cast<size_t>(k) >= session.Table.size())
        return;
    // The memo holds the scan's lines with the radius padded ("R002.500"); the table the same
    // lines shortened ("R2.500"). The first memo line that shortens to the entry is its line.
    const std::string_view entry = session.Table.at(static_cast<size_t>(k));
    std::string shortened;
    for (size_t i = 0; i < session.Memo.size(); ++i) {
        const std::string_view line = session.Memo.at(i);
        shortened.assign(line);
        for (const std::string_view prefix : {std::string_view("R00"), std::string_view("R0")}) {
            const size_t at = shortened.find(prefix);
            if (at != std::string::npos)
                shortened.replace(at, prefix.size(), "R");
        }
        if (shortened != entry)
            continue;
        const QModelIndex row = Memo1->model()->index(static_cast<int>(i), 0);
        if (!row.isValid())
            return;
        Memo1->setCurrentIndex(row);
        Memo1->scrollTo(row, QAbstractItemView::PositionAtCenter);
        return;
    }
}

void TBorvane_Form::FormClose()
{
    session.NcXYZ.reset();
    session.Placeholders.clear();
}

void TBorvane_Form::closeEvent(QCloseEvent* event)
{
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
