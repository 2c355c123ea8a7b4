#pragma once

#include <QColor>
#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class QTextEdit;

// The small modal window through which the program's own messages reach the user. Laid out
// by Qt: the text above, the buttons in a row below; the box opens as large as its text needs
// (within the screen) and can be resized.
class TqMessageDlg : public QDialog {
    Q_OBJECT
public:
    explicit TqMessageDlg(QWidget* owner);
    ~TqMessageDlg() override;

    // 1 OK; 2 OK and Cancel; 3 OK, Cancel and Abort; any other value no button.
    void SetButtonMode(int mode);
    // One entry; line breaks inside it become lines when the dialog shows.
    void AddMessageText(const QString& text);
    // The warning form: the style's warning sign beside the text and its first line bold in
    // the warning colour, for a result that must not pass for a complete one.
    void SetWarning(bool warning);
    bool IsWarning() const { return m_warning; }
    static QColor WarningColour();

    int baseTop = 0;
    int baseLeft = 0;

    QPushButton* bbtnOK = nullptr;
    QPushButton* bbtnCancel = nullptr;
    QPushButton* bbtnAbort = nullptr;
    QTextEdit* reditMsg = nullptr;
    QLabel* lblIcon = nullptr; // the warning sign, shown in the warning form

    void reject() override; // the title-bar close button gives Cancel's result
    QSize sizeHint() const override; // as large as the text needs, within the screen

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormActivate();

    QStringList msgLines;
    bool m_activated = false;
    bool m_warning = false;
};

// Window flags of the program's dialogs: a title and a close button, never minimise or
// maximise (a modal box that vanishes into the task bar blocks the window behind it).
Qt::WindowFlags DialogWindowFlags();

// Shows text modally 50 pixels right of and below (left, top) and returns 1 for OK, 2 for
// Cancel or the window's close button, 3 for Abort; warning: in the warning form.
int ShowMessageDialog(QWidget* owner, const QString& text, int top, int left, int mode, bool warning = false);
