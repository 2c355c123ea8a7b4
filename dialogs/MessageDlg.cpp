#include "dialogs/MessageDlg.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

TqMessageDlg* qMessageDlg = nullptr;

namespace {
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, QStyle::StandardPixmap icon,
                        int left, int result)
{
    QIcon glyph = parent->style()->standardIcon(icon);
    if (glyph.isNull() && icon == QStyle::SP_DialogAbortButton)
        glyph = parent->style()->standardIcon(QStyle::SP_BrowserStop); // styles without an abort glyph
    auto* button = new QPushButton(glyph, caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, 176, 75, 25);
    QObject::connect(button, &QPushButton::clicked, parent, [parent, result] { static_cast<QDialog*>(parent)->done(result); });
    return button;
}
} // namespace

TqMessageDlg::TqMessageDlg(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("qMessageDlg"));
    setWindowTitle(QStringLiteral("Message"));
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
    resize(314, 215);

    // Tab order as designed: the buttons first, then the text.
    bbtnOK = MakeButton(this, "bbtnOK", QStringLiteral("OK"), QStyle::SP_DialogOkButton, 24, 1);
    bbtnCancel = MakeButton(this, "bbtnCancel", QStringLiteral("キャンセル"), QStyle::SP_DialogCancelButton, 113, 2);
    bbtnAbort = MakeButton(this, "bbtnAbort", QStringLiteral("中止"), QStyle::SP_DialogAbortButton, 214, 3);
    bbtnOK->setDefault(true);

    reditMsg = new QTextEdit(this);
    reditMsg->setObjectName(QStringLiteral("reditMsg"));
    reditMsg->setGeometry(8, 8, 281, 153);
    reditMsg->setAcceptRichText(false);
    reditMsg->setTabChangesFocus(true);
    // The message is for reading (and copying): neither typing nor a file dropped on the
    // open dialog changes it.
    reditMsg->setReadOnly(true);
    reditMsg->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    reditMsg->setAcceptDrops(false);
    setAcceptDrops(false);
}

TqMessageDlg::~TqMessageDlg() = default;

void TqMessageDlg::SetButtonMode(int mode)
{
    // A hidden button keeps its gap: the others stay at their places.
    bbtnOK->setVisible(mode >= 1 && mode <= 3);
    bbtnCancel->setVisible(mode == 2 || mode == 3);
    bbtnAbort->setVisible(mode == 3);
}

void TqMessageDlg::AddMessageText(const QString& text)
{
    msgLines.append(text);
}

void TqMessageDlg::FormActivate()
{
    move(baseLeft + 50, baseTop + 50);
    // Plain text, line by line: a message naming a file must not be taken for markup, and an
    // empty first line must not fall into the document's initial empty block.
    QTextCursor cursor(reditMsg->document());
    cursor.movePosition(QTextCursor::End);
    bool first = reditMsg->document()->isEmpty();
    for (const QString& entry : std::as_const(msgLines)) {
        QString lines = entry;
        lines.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        for (const QString& line : lines.split(QLatin1Char('\n'))) {
            if (!first)
                cursor.insertBlock();
            first = false;
            cursor.insertText(line);
        }
    }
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

int ShowMessageDialog(QWidget* owner, const QString& text, int top, int left, int mode)
{
    TqMessageDlg dialog(owner);
    TqMessageDlg* const outer = qMessageDlg;
    qMessageDlg = &dialog;
    dialog.SetButtonMode(mode);
    dialog.baseTop = top;
    dialog.baseLeft = left;
    dialog.AddMessageText(text);
    const int result = dialog.exec();
    qMessageDlg = outer;
    return result;
}
