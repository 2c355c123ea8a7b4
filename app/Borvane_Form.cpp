#include "app/Borvane_Form.h"

#include "dialogs/ABOUT.h"
#include "dialogs/MessageDlg.h"
#include "util/ONumber.h"
#include "util/Utility.h"
#include "version.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QValidator>

TBorvane_Form* Borvane_Form = nullptr;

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

QFrame* MakePanel(QWidget* parent, const char* name, QRect geometry, QFrame::Shadow shadow)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setGeometry(geometry);
    panel->setFrameStyle(QFrame::Panel | shadow);
    return panel;
}

// Follows a run for the window: the start button's caption, the memo and the result message.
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

class FormRunObserver : public RunObserver {
public:
    FormRunObserver(QPushButton& button, UserInteraction& ui, const BorvaneSession& session, std::function<void()> refillMemo)
        : m_button(button), m_ui(ui), m_session(session), m_refillMemo(std::move(refillMemo))
    {
    }
    void MemoChanged() override { m_refillMemo(); }
    void WritingStarted() override { SetCaption(kRunningCaption); }
    void RunFinished(RunOutcome outcome) override
    {
        QString message;
        switch (outcome) {
        case RunOutcome::NoCircles: message = kNoCirclesMessage; break;
        case RunOutcome::Succeeded: message = kSucceededMessage; break;
        case RunOutcome::Failed: message = kFailedMessage; break;
        }
        if (const QString note = SkippedCirclesNote(m_session.Skipped); !note.isEmpty())
            message += QStringLiteral("\r\n") + note;
        m_ui.ShowMessage(message, MessageMode::Ok);
        SetCaption(kStartCaption);
    }
    // The error itself is shown by the handler's guard.
    void RunFailed(const BorvaneError&) override { SetCaption(kStartCaption); }

private:
    void SetCaption(const QString& caption)
    {
        m_button.setText(caption);
        m_button.repaint(); // the run holds the event loop until its result message
    }

    QPushButton& m_button;
    UserInteraction& m_ui;
    const BorvaneSession& m_session;
    std::function<void()> m_refillMemo;
};

} // namespace

MessageAnswer FormInteraction::ShowMessage(const QString& text, MessageMode mode)
{
    return static_cast<MessageAnswer>(ShowMessageDialog(&m_form, text, m_form.y(), m_form.x(), static_cast<int>(mode)));
}

void FormInteraction::ShowFileOpenError(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("File Open Error"), text, QMessageBox::Ok, &m_form);
    box.exec();
}

int ReadIntegerEdit(const QLineEdit& edit, const QString& caption)
{
    bool ok = false;
    const int value = edit.text().toInt(&ok, 10);
    if (!ok)
        throw BorvaneError(QStringLiteral("%1: '%2' is not a valid integer value.").arg(caption, edit.text()));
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
    sbtnExplorerOpen = new QToolButton(Panel1);
    sbtnExplorerOpen->setObjectName(QStringLiteral("sbtnExplorerOpen"));
    sbtnExplorerOpen->setGeometry(416, 4, 39, 38);
    sbtnExplorerOpen->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    sbtnExplorerOpen->setIconSize(QSize(28, 28));
    sbtnExplorerOpen->setAutoRaise(true);
    sbtnExplorerOpen->setFocusPolicy(Qt::NoFocus);
    connect(sbtnExplorerOpen, &QToolButton::clicked, this, [this] { Guarded([this] { sbtnExplorerOpenClick(); }); });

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

    bbtnStart = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), kStartCaption, Panel2);
    bbtnStart->setObjectName(QStringLiteral("bbtnStart"));
    bbtnStart->setGeometry(8, 105, 320, 50);
    bbtnStart->setDefault(true);
    bbtnStart->hide();
    connect(bbtnStart, &QPushButton::clicked, this, [this] { Guarded([this] { bbtnStartClick(); }); });
    bbtnClose = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("閉じる(&C)"), Panel2);
    bbtnClose->setObjectName(QStringLiteral("bbtnClose"));
    bbtnClose->setGeometry(334, 105, 125, 50);
    connect(bbtnClose, &QPushButton::clicked, this, &QWidget::close);

    // Right of the designed client area: it comes into view when the window is widened.
    Memo1 = new QPlainTextEdit(client);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(471, 0, 200, 211);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    menuBar()->setObjectName(QStringLiteral("MainMenu1"));
    About1 = menuBar()->addAction(QStringLiteral("About"));
    About1->setObjectName(QStringLiteral("About1"));
    connect(About1, &QAction::triggered, this, [this] { Guarded([this] { About1Click(); }); });

    // The designed widths were measured in a narrower font: a caption is never cut off.
    for (QWidget* w : std::initializer_list<QWidget*>{lblExcelFile, lblTextFile, cboxText, cboxExcel, cboxNcData, cboxArcs,
                                                      mainLabel, subLabel})
        w->resize(std::max(w->width(), w->sizeHint().width()), w->height());

    resize(471, 291 + menuBar()->sizeHint().height());

    FormHandle = winId();
    setAcceptDrops(true);
    qApp->installEventFilter(this);
}

TBorvane_Form::~TBorvane_Form()
{
    qApp->removeEventFilter(this);
    if (Borvane_Form == this)
        Borvane_Form = nullptr;
}

bool TBorvane_Form::FormCreate(const QString& exeDir)
{
    const BorvaneSession::TemplateCheck check = session.FindAndLocateTemplates(exeDir);
    switch (check) {
    case BorvaneSession::TemplateCheck::ExcelTemplateMissing:
    case BorvaneSession::TemplateCheck::NcTemplateMissing:
        Interaction().ShowMessage(BorvaneSession::TemplateCheckMessage(check), MessageMode::Ok);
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
    const QString shown = text.isEmpty() ? QStringLiteral("An unexpected error ended the operation.") : text;
    if (ShowException) {
        ShowException(shown);
        return;
    }
    QMessageBox::critical(this, QCoreApplication::applicationName(), shown);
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
// The first local file or folder of a drop, or an empty text.
QString FirstLocalPath(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls())
        return QString();
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            return url.toLocalFile();
    return QString();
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
        if (FirstLocalPath(drag->mimeData()).isEmpty()) {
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
        const QString path = FirstLocalPath(drop->mimeData());
        if (path.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        Guarded([&] { WMDropFiles(path); });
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
    Memo1->clear();
    session.Memo.clear();
    bbtnStart->setFocus(); // the next step is the start button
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
    ShowAboutBox(this, y(), x(), session.Templates);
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
    return inputs;
}

void TBorvane_Form::RefillMemo()
{
    // One text for the whole memo: a million circle lines must not be added one by one.
    const CircleLines& lines = session.Memo;
    size_t chars = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        chars += lines.at(i).size() + 1;
    QString text;
    text.reserve(static_cast<qsizetype>(chars));
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text.append(QLatin1Char('\n'));
        const std::string_view line = lines.at(i);
        text.append(QLatin1String(line.data(), static_cast<qsizetype>(line.size())));
    }
    Memo1->setPlainText(text);
}

void TBorvane_Form::bbtnStartClick()
{
    FormRunObserver observer(*bbtnStart, Interaction(), session, [this] { RefillMemo(); });
    session.RunExtraction(CurrentRunInputs(), Interaction(), &observer);
}

void TBorvane_Form::FormClose()
{
    session.NcXYZ.reset();
    session.Placeholders.clear();
}

void TBorvane_Form::closeEvent(QCloseEvent* event)
{
    FormClose();
    QMainWindow::closeEvent(event);
}
