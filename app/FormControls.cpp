#include "app/Borvane_Form.h"

#include "app/CircleLinesView.h"
#include "app/Messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>

// The main window's controls, each in a Qt layout: sized by its text at any scale and in any
// font, never placed at pixels.

namespace {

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

// A widget that keeps its place in its layout while hidden, so that showing and hiding it
// (the file names before a drop, the NC panel) never moves the others.
template <typename W>
W* KeepsPlace(W* widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
    return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& text)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& caption, bool checked)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setChecked(checked);
    return box;
}

// A flat button with a picture, as the folder button is designed; it takes no focus, and its
// tooltip says what it does.
QToolButton* MakeSpeedButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon, int iconSize,
                             const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(parent->style()->standardIcon(icon));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

QFrame* MakePanel(QWidget* parent, const char* name, QFrame::Shadow shadow)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameStyle(QFrame::Panel | shadow);
    return panel;
}

// The window's default button, drawn as one; Enter on it is left to the window, which presses
// it as it does for Enter anywhere else (and lets a held key's repeats press nothing).
class DefaultButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->ignore();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

template <typename Button = QPushButton>
Button* MakeBigButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon, const QString& caption)
{
    auto* button = new Button(parent->style()->standardIcon(icon), caption, parent);
    button->setObjectName(QLatin1String(name));
    // As tall as designed for the font's height: two lines' worth.
    button->setMinimumHeight(button->fontMetrics().height() * 2 + 12);
    return button;
}

// A line of text that never widens the window: cut short with "…" where its room ends, the
// whole text in its tooltip (unless the window gives it a tooltip of its own). text() stays whole.
class ElidingLabel : public QLabel {
public:
    explicit ElidingLabel(QWidget* parent) : QLabel(parent) { setProperty("elides", true); }

    QSize sizeHint() const override
    {
        const QSize whole = QLabel::sizeHint();
        return {std::min(whole.width(), fontMetrics().height() * 20), whole.height()};
    }
    QSize minimumSizeHint() const override
    {
        return {std::min(sizeHint().width(), fontMetrics().height() * 4), QLabel::minimumSizeHint().height()};
    }
    bool Elided() const { return fontMetrics().horizontalAdvance(text()) > contentsRect().width(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect room = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
        style()->drawItemText(&painter, room, static_cast<int>(alignment()), palette(), isEnabled(), shown, foregroundRole());
    }
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ToolTip && toolTip().isEmpty()) {
            if (Elided())
                QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text(), this);
            else
                QToolTip::hideText();
            return true;
        }
        return QLabel::event(e);
    }
};

// The options in a scrolling area that asks for their whole height (Qt's own stops at 24
// lines) and is never narrower than they are, so it only ever scrolls up and down, and only
// on a screen too low for them.
class OptionsScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        const QSize inner = widget() ? widget()->sizeHint() : QSize();
        return inner + QSize(2 * frameWidth() + verticalScrollBar()->sizeHint().width(), 2 * frameWidth());
    }
    QSize minimumSizeHint() const override
    {
        const int width = widget() ? widget()->minimumSizeHint().width() : 0;
        return {width + 2 * frameWidth() + verticalScrollBar()->sizeHint().width(), fontMetrics().height() * 4};
    }
};

} // namespace

void TBorvane_Form::CreateControls()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client);

    // The drawing: its path (or the drop prompt before a drop) between the Open and folder
    // buttons, then the names of the text report and the workbook.
    Panel1 = MakePanel(client, "Panel1", QFrame::Raised);
    sbtnOpenDrawing = MakeSpeedButton(Panel1, "sbtnOpenDrawing", QStyle::SP_DialogOpenButton, 20,
                                      WindowText::OpenDrawingTip);
    connect(sbtnOpenDrawing, &QToolButton::clicked, this, [this] { Guarded([this] { OpenDrawingClick(); }); });
    sbtnExplorerOpen = MakeSpeedButton(Panel1, "sbtnExplorerOpen", QStyle::SP_DirOpenIcon, 28, WindowText::OpenFolderTip);
    connect(sbtnExplorerOpen, &QToolButton::clicked, this, [this] { Guarded([this] { sbtnExplorerOpenClick(); }); });
    lblInitMsg = MakeLabel(Panel1, "lblInitMsg", QStringLiteral("Drop the DXF-File"));
    QFont initFont = lblInitMsg->font();
    initFont.setPixelSize(27);
    lblInitMsg->setFont(initFont);
    lblInitMsg->setAlignment(Qt::AlignCenter);
    // Shown, not edited: read-only in the normal colours, so the path reads clearly and can
    // be selected and copied.
    editDxfFilePath = MakeEdit(Panel1, "editDxfFilePath", QStringLiteral(" Drop the DXF_FILE."));
    editDxfFilePath->setReadOnly(true);
    editDxfFilePath->setFocusPolicy(Qt::ClickFocus);
    editDxfFilePath->hide();
    lblTextFile = KeepsPlace(MakeLabel(Panel1, "lblTextFile", QStringLiteral("テキスト")));
    lblTextFile->hide();
    editTextFile = KeepsPlace(MakeEdit(Panel1, "editTextFile", QString()));
    editTextFile->hide();
    lblExcelFile = KeepsPlace(MakeLabel(Panel1, "lblExcelFile", QStringLiteral("エクセル")));
    lblExcelFile->hide();
    editExcelFile = KeepsPlace(MakeEdit(Panel1, "editExcelFile", QString()));
    editExcelFile->hide();
    lblTextFile->setBuddy(editTextFile);
    lblExcelFile->setBuddy(editExcelFile);
    {
        auto* grid = new QGridLayout(Panel1);
        grid->addWidget(sbtnOpenDrawing, 0, 0);
        grid->addWidget(editDxfFilePath, 0, 1, 1, 2); // one of the two shows at a time
        grid->addWidget(lblInitMsg, 0, 1, 1, 2);
        grid->addWidget(sbtnExplorerOpen, 0, 3);
        // What the drawing holds, once it is read: under the path.
        lblScanSummary = new ElidingLabel(Panel1);
        lblScanSummary->setObjectName(QStringLiteral("lblScanSummary"));
        lblUnassigned = new ElidingLabel(Panel1);
        lblUnassigned->setObjectName(QStringLiteral("lblUnassigned"));
        lblUnassigned->setStyleSheet(QStringLiteral("color: #c00000;"));
        auto* summary = new QHBoxLayout;
        summary->addWidget(lblScanSummary, 0);
        summary->addWidget(lblUnassigned, 1); // the rest of the line, an error's first line too
        grid->addLayout(summary, 1, 1, 1, 3);
        grid->addWidget(lblTextFile, 2, 0, 1, 2);
        grid->addWidget(lblExcelFile, 2, 2, 1, 2);
        grid->addWidget(editTextFile, 3, 0, 1, 2);
        grid->addWidget(editExcelFile, 3, 2, 1, 2);
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(2, 1);
    }

    // How the drawing is read: apart from what is written. One row per option.
    grpInputOptions = new QGroupBox(WindowText::InputOptions, client);
    grpInputOptions->setObjectName(QStringLiteral("grpInputOptions"));
    cboxArcs = MakeCheckBox(grpInputOptions, "cboxArcs", QStringLiteral("円弧中心も含める"), false);
    cboxArcs->setToolTip(WindowText::ArcsTip);
    auto* orderLabel = MakeLabel(grpInputOptions, "cmbOrderLabel", QStringLiteral("加工順"));
    cmbOrder = new QComboBox(grpInputOptions);
    cmbOrder->setObjectName(QStringLiteral("cmbOrder"));
    cmbOrder->addItem(QStringLiteral("図面順"), static_cast<int>(DrillOrder::Table));
    cmbOrder->addItem(QStringLiteral("行ごと"), static_cast<int>(DrillOrder::Rows));
    cmbOrder->addItem(QStringLiteral("最短"), static_cast<int>(DrillOrder::Shortest));
    cmbOrder->setToolTip(QStringLiteral("工具ごとの穴の加工順（番号・エクセルの行・ＮＣの順も同じになります）"));
    orderLabel->setBuddy(cmbOrder);
    // The feature mode: hole features machined from the shop's tool table.
    cboxTools = MakeCheckBox(grpInputOptions, "cboxTools", QStringLiteral("工具表を使う"), false);
    cboxTools->setToolTip(QStringLiteral("穴の形（キリ・リーマ・ザグリ・皿モミ・タップ）を読み取り、工具表の工具・サイクル・"
                                         "深さ・回転数・送りで NC データを作ります"));
    btnTools = new QPushButton(QStringLiteral("工具表…"), grpInputOptions);
    btnTools->setObjectName(QStringLiteral("btnTools"));
    btnTools->setToolTip(QStringLiteral("工具表を編集します"));
    btnTools->setAutoDefault(false);
    connect(btnTools, &QPushButton::clicked, this, [this] { Guarded([this] { btnToolsClick(); }); });
    auto* thicknessLabel = MakeLabel(grpInputOptions, "editThicknessLabel", QStringLiteral("板厚 (mm)"));
    editThickness = MakeEdit(grpInputOptions, "editThickness", QString());
    editThickness->setToolTip(QStringLiteral("工具表の深さが through（貫通）の工具は、板厚 + 0.3 × 径 + 1.0 まで加工します"));
    editThickness->setMaximumWidth(editThickness->fontMetrics().horizontalAdvance(QStringLiteral("00000.000")) + 16);
    thicknessLabel->setBuddy(editThickness);
    auto* machineLabel = MakeLabel(grpInputOptions, "cmbMachineLabel", QStringLiteral("機械設定"));
    cmbMachine = new QComboBox(grpInputOptions);
    cmbMachine->setObjectName(QStringLiteral("cmbMachine"));
    cmbMachine->setToolTip(QStringLiteral("NC データを書く機械（制御装置）の設定: 工具表を使うときは NC のブロックをこの設定で"
                                          "書き、指定したときは O 番号と工具番号もこの設定で確かめます"));
    machineLabel->setBuddy(cmbMachine);
    FillMachineProfiles();
    // A reading option changed by the user reads the shown drawing again, so the map and the
    // line under the path show what the start button would write.
    const auto readAgain = [this] {
        Guarded([this] {
            if (session.DxfFilePath.isEmpty())
                return;
            if (m_previewing)
                m_previewAgain = true;
            else if (!IsRunning())
                StartPreview();
        });
    };
    connect(cboxArcs, &QCheckBox::clicked, this, readAgain);
    connect(cmbOrder, &QComboBox::activated, this, readAgain);
    connect(cboxTools, &QCheckBox::clicked, this, readAgain);
    // The plate's thickness sets the through depths: a changed one reads again too.
    connect(editThickness, &QLineEdit::editingFinished, this, [this, readAgain] {
        if (editThickness->text() != m_readThickness)
            readAgain();
    });
    {
        auto* grid = new QGridLayout(grpInputOptions);
        grid->addWidget(cboxArcs, 0, 0, 1, 3);
        grid->addWidget(orderLabel, 1, 0);
        grid->addWidget(cmbOrder, 1, 1);
        grid->addWidget(cboxTools, 2, 0);
        grid->addWidget(btnTools, 2, 1);
        grid->addWidget(thicknessLabel, 3, 0);
        grid->addWidget(editThickness, 3, 1);
        grid->addWidget(machineLabel, 4, 0);
        grid->addWidget(cmbMachine, 4, 1, 1, 2);
        grid->setColumnStretch(2, 1);
    }

    // What is written: the three outputs left, the NC panel right, the buttons below.
    Panel2 = MakePanel(client, "Panel2", QFrame::Raised);
    cboxText = MakeCheckBox(Panel2, "cboxText", QStringLiteral("Text"), true);
    connect(cboxText, &QCheckBox::clicked, this, [this] { Guarded([this] { cboxTextClick(); }); });
    cboxExcel = MakeCheckBox(Panel2, "cboxExcel", QStringLiteral("Excel"), true);
    connect(cboxExcel, &QCheckBox::clicked, this, [this] { Guarded([this] { cboxExcelClick(); }); });
    cboxNcData = MakeCheckBox(Panel2, "cboxNcData", QStringLiteral("NcData"), false);
    connect(cboxNcData, &QCheckBox::clicked, this, [this] { Guarded([this] { cboxNcDataClick(); }); });

    pnlNcData = KeepsPlace(MakePanel(Panel2, "pnlNcData", QFrame::Sunken));
    pnlNcData->hide();
    auto* ncDirLabel = MakeLabel(pnlNcData, "leditNcDirLabel", QStringLiteral("フォルダ名"));
    ncDirLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    leditNcDir = MakeEdit(pnlNcData, "leditNcDir", QStringLiteral("NcData"));
    ncDirLabel->setBuddy(leditNcDir);
    auto* mainLabel = MakeLabel(pnlNcData, "leditONumberLabel", WindowText::MainONumberCaption);
    leditONumber = MakeEdit(pnlNcData, "leditONumber", QString());
    mainLabel->setBuddy(leditONumber);
    auto* subLabel = MakeLabel(pnlNcData, "leditSubONumberLabel", WindowText::SubONumberCaption);
    leditSubONumber = MakeEdit(pnlNcData, "leditSubONumber", QString());
    subLabel->setBuddy(leditSubONumber);
    for (QLineEdit* edit : {leditONumber, leditSubONumber}) {
        edit->setValidator(new OnlyDigitsValidator(edit));
        // Room for eight digits, whatever the font.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 16);
    }
    {
        auto* grid = new QGridLayout(pnlNcData);
        grid->addWidget(ncDirLabel, 0, 0);
        grid->addWidget(leditNcDir, 0, 1);
        grid->addWidget(mainLabel, 1, 1);
        grid->addWidget(subLabel, 1, 2);
        grid->addWidget(leditONumber, 2, 1);
        grid->addWidget(leditSubONumber, 2, 2);
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(2, 1);
        grid->setRowStretch(3, 1); // a taller panel keeps the captions on their fields
    }

    bbtnStart = KeepsPlace(MakeBigButton<DefaultButton>(Panel2, "bbtnStart", QStyle::SP_DialogOkButton, WindowText::Start));
    bbtnStart->setDefault(true);
    bbtnStart->hide();
    connect(bbtnStart, &QPushButton::clicked, this, [this] { Guarded([this] { bbtnStartClick(); }); });
    bbtnClose = MakeBigButton(Panel2, "bbtnClose", QStyle::SP_DialogCloseButton, QStringLiteral("閉じる(&C)"));
    connect(bbtnClose, &QPushButton::clicked, this, &QWidget::close);
    // In the close button's place while a run goes on; Esc presses it.
    bbtnCancelRun = MakeBigButton(Panel2, "bbtnCancelRun", QStyle::SP_DialogCancelButton, WindowText::CancelRun);
    bbtnCancelRun->setShortcut(QKeySequence(Qt::Key_Escape));
    bbtnCancelRun->hide();
    connect(bbtnCancelRun, &QPushButton::clicked, this, [this] { Guarded([this] { bbtnCancelRunClick(); }); });
    // The close button is as wide as the cancel button's longest caption, so neither jumps.
    const int stopWidth = std::max({bbtnClose->sizeHint().width(), bbtnCancelRun->sizeHint().width(),
                                    bbtnCancelRun->fontMetrics().horizontalAdvance(WindowText::Cancelling) +
                                        bbtnCancelRun->iconSize().width() + 32});
    bbtnClose->setMinimumWidth(stopWidth);
    bbtnCancelRun->setMinimumWidth(stopWidth);
    {
        auto* grid = new QGridLayout(Panel2);
        grid->addWidget(cboxText, 0, 0);
        grid->addWidget(cboxExcel, 1, 0);
        grid->addWidget(cboxNcData, 2, 0);
        grid->addWidget(pnlNcData, 0, 1, 4, 1);
        grid->setRowStretch(3, 1);
        grid->setColumnStretch(1, 1);
    }
    // The buttons below the options, outside their scrolling: always in sight.
    pnlButtons = new QWidget(client);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    {
        auto* row = new QGridLayout(pnlButtons);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(bbtnStart, 0, 0);
        row->addWidget(bbtnClose, 0, 1); // one of the two shows at a time
        row->addWidget(bbtnCancelRun, 0, 1);
        row->setColumnStretch(0, 1);
    }

    // The run's circle lines, right of the panels: it takes the room the window is widened
    // by. A view, out of the Tab chain.
    Memo1 = new CircleLinesView(client);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setMinimumWidth(Memo1->fontMetrics().horizontalAdvance(QStringLiteral("R0000.000 X-0000.000 Y-0000.000")) +
                           Memo1->verticalScrollBar()->sizeHint().width() + 2 * Memo1->frameWidth() + 8);

    // The options scroll on a low screen (200 % on a laptop); the drawing above them and the
    // buttons below stay in sight.
    auto* options = new QWidget;
    options->setObjectName(QStringLiteral("pnlOptions"));
    {
        auto* stack = new QVBoxLayout(options);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->addWidget(grpInputOptions);
        stack->addWidget(Panel2);
        stack->addStretch(1); // a taller window leaves the options as they are
    }
    scrOptions = new OptionsScrollArea(client);
    scrOptions->setObjectName(QStringLiteral("scrOptions"));
    scrOptions->setFrameShape(QFrame::NoFrame);
    scrOptions->setWidgetResizable(true);
    scrOptions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrOptions->setWidget(options);
    scrOptions->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    auto* panels = new QVBoxLayout;
    panels->addWidget(Panel1);
    panels->addWidget(scrOptions, 1);
    panels->addWidget(pnlButtons);
    auto* columns = new QHBoxLayout(client);
    columns->addLayout(panels, 0);
    columns->addWidget(Memo1, 1);
}

void TBorvane_Form::CreateMenus()
{
    menuBar()->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* fileMenu = menuBar()->addMenu(WindowText::FileMenu);
    fileMenu->setObjectName(QStringLiteral("mnuFile"));
    actOpenDrawing = fileMenu->addAction(WindowText::OpenDrawing);
    actOpenDrawing->setObjectName(QStringLiteral("actOpenDrawing"));
    actOpenDrawing->setShortcut(QKeySequence::Open);
    connect(actOpenDrawing, &QAction::triggered, this, [this] { Guarded([this] { OpenDrawingClick(); }); });
    actOpenNc = fileMenu->addAction(WindowText::OpenNcProgram);
    actOpenNc->setObjectName(QStringLiteral("actOpenNc"));
    actOpenNc->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    connect(actOpenNc, &QAction::triggered, this, [this] { Guarded([this] { OpenNcClick(); }); });
    mnuRecent = fileMenu->addMenu(WindowText::RecentDrawings);
    mnuRecent->setObjectName(QStringLiteral("mnuRecent"));
    fileMenu->addSeparator();
    QAction* closeAction = fileMenu->addAction(WindowText::CloseWindow);
    closeAction->setObjectName(QStringLiteral("actClose"));
    closeAction->setShortcut(QKeySequence::Quit);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    // The hole map: one entry of the menu bar, between the file and help menus.
    HoleMap1 = menuBar()->addAction(QStringLiteral("穴位置図"));
    HoleMap1->setObjectName(QStringLiteral("HoleMap1"));
    HoleMap1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    HoleMap1->setToolTip(WindowText::HoleMapTip);
    connect(HoleMap1, &QAction::triggered, this, [this] { Guarded([this] { HoleMap1Click(); }); });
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
}
