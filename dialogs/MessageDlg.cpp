#include "dialogs/MessageDlg.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

Qt::WindowFlags DialogWindowFlags()
{
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
}

namespace {
QPushButton* MakeButton(QDialog* parent, const char* name, const QString& caption, QStyle::StandardPixmap icon, int result)
{
    QIcon glyph = parent->style()->standardIcon(icon);
    if (glyph.isNull() && icon == QStyle::SP_DialogAbortButton)
        glyph = parent->style()->standardIcon(QStyle::SP_BrowserStop); // styles without an abort glyph
    auto* button = new QPushButton(glyph, caption, parent);
    button->setObjectName(QLatin1String(name));
    // A hidden button keeps its place in the row: the others never move between the modes.
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    button->setSizePolicy(policy);
    QObject::connect(button, &QPushButton::clicked, parent, [parent, result] { parent->done(result); });
    return button;
}

// The message's lines, as the dialog shows them.
QStringList SplitLines(const QStringList& entries)
{
    QStringList lines;
    for (const QString& entry : entries) {
        QString text = entry;
        text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        lines += text.split(QLatin1Char('\n'));
    }
    return lines;
}
} // namespace

TqMessageDlg::TqMessageDlg(QWidget* owner) : QDialog(owner, DialogWindowFlags())
{
    setObjectName(QStringLiteral("qMessageDlg"));
    setWindowTitle(QStringLiteral("Message"));

    reditMsg = new QTextEdit(this);
    reditMsg->setObjectName(QStringLiteral("reditMsg"));
    reditMsg->setAcceptRichText(false);
    reditMsg->setTabChangesFocus(true);
    // The message is for reading (and copying): neither typing nor a file dropped on the
    // open dialog changes it.
    reditMsg->setReadOnly(true);
    reditMsg->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    reditMsg->setAcceptDrops(false);
    setAcceptDrops(false);

    bbtnOK = MakeButton(this, "bbtnOK", QStringLiteral("OK"), QStyle::SP_DialogOkButton, 1);
    bbtnCancel = MakeButton(this, "bbtnCancel", QStringLiteral("キャンセル"), QStyle::SP_DialogCancelButton, 2);
    bbtnAbort = MakeButton(this, "bbtnAbort", QStringLiteral("中止"), QStyle::SP_DialogAbortButton, 3);
    bbtnOK->setDefault(true);

    // The three of one size, the largest caption's.
    QSize buttonSize;
    for (QPushButton* button : {bbtnOK, bbtnCancel, bbtnAbort})
        buttonSize = buttonSize.expandedTo(button->sizeHint());
    for (QPushButton* button : {bbtnOK, bbtnCancel, bbtnAbort})
        button->setMinimumSize(buttonSize);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {bbtnOK, bbtnCancel, bbtnAbort})
        buttons->addWidget(button);
    buttons->addStretch(1);
    // The warning sign beside the text, as a message box places its icon; hidden unless warned.
    lblIcon = new QLabel(this);
    lblIcon->setObjectName(QStringLiteral("lblMsgIcon"));
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    lblIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(iconSize, iconSize));
    lblIcon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    lblIcon->hide();
    auto* message = new QHBoxLayout;
    message->addWidget(lblIcon, 0, Qt::AlignTop);
    message->addWidget(reditMsg, 1);
    auto* column = new QVBoxLayout(this);
    column->addLayout(message, 1);
    column->addLayout(buttons);

    // Tab order as designed: the buttons first, then the text.
    setTabOrder(bbtnOK, bbtnCancel);
    setTabOrder(bbtnCancel, bbtnAbort);
    setTabOrder(bbtnAbort, reditMsg);
}

TqMessageDlg::~TqMessageDlg() = default;

void TqMessageDlg::SetButtonMode(int mode)
{
    bbtnOK->setVisible(mode >= 1 && mode <= 3);
    bbtnCancel->setVisible(mode == 2 || mode == 3);
    bbtnAbort->setVisible(mode == 3);
}

void TqMessageDlg::AddMessageText(const QString& text)
{
    msgLines.append(text);
}

void TqMessageDlg::SetWarning(bool warning)
{
    m_warning = warning;
    lblIcon->setVisible(warning);
}

QColor TqMessageDlg::WarningColour()
{
    return QColor(0xb0, 0x00, 0x00); // the tool table editor's refusals, the map's red
}

QSize TqMessageDlg::sizeHint() const
{
    // Wide enough for the longest line and tall enough for every line, within two thirds of
    // the screen; longer texts wrap and scroll. Qt sizes the dialog by this when it shows. The
    // text is laid out as the box will show it, fallback fonts (the Japanese ones) included.
    QTextDocument text;
    text.setDefaultFont(reditMsg->font());
    text.setDocumentMargin(reditMsg->document()->documentMargin());
    text.setPlainText(SplitLines(msgLines).join(QLatin1Char('\n')));
    const QFontMetrics metrics(reditMsg->font());
    const QRect screenArea = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    int chrome = 2 * reditMsg->frameWidth() + reditMsg->verticalScrollBar()->sizeHint().width() + 2;
    if (m_warning) {
        // The bold first line is wider than the plain font measures it.
        QFont bold = reditMsg->font();
        bold.setBold(true);
        chrome += QFontMetrics(bold).horizontalAdvance(SplitLines(msgLines).value(0)) - metrics.horizontalAdvance(SplitLines(msgLines).value(0));
    }
    const int least = metrics.averageCharWidth() * 40;
    const int textWidth = std::clamp(static_cast<int>(std::ceil(text.idealWidth())) + chrome, least,
                                     std::max(least, screenArea.width() * 2 / 3));
    text.setTextWidth(textWidth - chrome);
    const int textHeight = std::clamp(static_cast<int>(std::ceil(text.size().height())) + 2 * reditMsg->frameWidth() + 2,
                                      metrics.lineSpacing() * 5, std::max(metrics.lineSpacing() * 5, screenArea.height() * 2 / 3));
    return QDialog::sizeHint() - reditMsg->sizeHint() + QSize(textWidth, textHeight);
}

void TqMessageDlg::FormActivate()
{
    move(baseLeft + 50, baseTop + 50);
    // Plain text, line by line: a message naming a file must not be taken for markup, and an
    // empty first line must not fall into the document's initial empty block.
    QTextCursor cursor(reditMsg->document());
    cursor.movePosition(QTextCursor::End);
    bool first = reditMsg->document()->isEmpty();
    const QTextCharFormat plain = cursor.charFormat();
    QTextCharFormat warning = plain;
    warning.setFontWeight(QFont::Bold);
    warning.setForeground(WarningColour());
    bool heading = m_warning;
    for (const QString& line : SplitLines(msgLines)) {
        if (!first)
            cursor.insertBlock(cursor.blockFormat(), plain);
        first = false;
        cursor.insertText(line, heading ? warning : plain);
        heading = false;
    }
    reditMsg->moveCursor(QTextCursor::Start);
    // Enter presses OK: the first shown button takes the focus, not the text.
    for (QPushButton* button : {bbtnOK, bbtnCancel, bbtnAbort})
        if (!button->isHidden()) {
            button->setFocus();
            break;
        }
}

void TqMessageDlg::showEvent(QShowEvent* event)
{
    // The text and the place are taken once, when the dialog first shows; a later
    // re-activation must not add the text again.
    if (!m_activated) {
        m_activated = true;
        FormActivate();
    }
    QDialog::showEvent(event);
}

void TqMessageDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Esc is Cancel where Cancel is shown; where OK is the only button it closes the box,
        // as the title-bar close button does.
        // Every mode with buttons shows OK; without any, only the close button ends it.
        if (!bbtnOK->isHidden())
            done(2);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TqMessageDlg::reject()
{
    done(2);
}

int ShowMessageDialog(QWidget* owner, const QString& text, int top, int left, int mode, bool warning)
{
    TqMessageDlg dialog(owner);
    dialog.SetButtonMode(mode);
    dialog.SetWarning(warning);
    dialog.baseTop = top;
    dialog.baseLeft = left;
    dialog.AddMessageText(text);
    return dialog.exec();
}
