#pragma once

#include "extract/BorvaneSession.h"
#include "platform/UserInteraction.h"

#include <QMainWindow>

#include <exception>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class TBorvane_Form;

// The start button's captions and the run's result messages.
inline const QString kStartCaption = QStringLiteral("円座標取出し");
inline const QString kRunningCaption = QStringLiteral("抽出中！");
inline const QString kNoCirclesMessage = QStringLiteral("このDXFには、真円データはありませんでした。");
inline const QString kSucceededMessage = QStringLiteral("円情報を書き出しました。\r\n 続けてドロップ可能です。");
inline const QString kFailedMessage = QStringLiteral("正常に終了できませんでした。");

// The main window's answer to the core: its message dialog, placed from the window, and the
// "File Open Error" box.
class FormInteraction : public UserInteraction {
public:
    explicit FormInteraction(TBorvane_Form& form) : m_form(form) {}
    MessageAnswer ShowMessage(const QString& text, MessageMode mode) override;
    void ShowFileOpenError(const QString& text) override;

private:
    TBorvane_Form& m_form;
};

// The main window: a drop target for one DXF drawing, the output options and the start button.
// Every path, number and flag that a run reads lives in `session`.
class TBorvane_Form : public QMainWindow {
    Q_OBJECT
public:
    explicit TBorvane_Form(QWidget* parent = nullptr);
    ~TBorvane_Form() override;

    // Chooses the template folder (beside exeDir, the user's folder, the installed defaults),
    // forms the template paths in it and checks them. A missing template is reported
    // through the interaction and gives false: the program must end with exit code 1 before
    // the window is shown.
    bool FormCreate(const QString& exeDir);

    // Messages go here; the tests put a scripted one in place. Null restores the dialogs.
    void SetInteraction(UserInteraction* ui);
    UserInteraction& Interaction() { return m_ui ? *m_ui : m_formInteraction; }

    // The standard exception display; replaceable for the tests.
    std::function<void(const QString&)> ShowException;

    // Runs a handler's body so that nothing escapes into Qt's event dispatch: an error is
    // shown with its text and the handler's work ends there.
    template <typename F>
    void Guarded(F&& body)
    {
        try {
            body();
        } catch (const std::exception& e) {
            ReportException(QString::fromUtf8(e.what()));
        } catch (...) {
            ReportException(QString());
        }
    }

    // Handlers.
    void WMDropFiles(const QString& droppedPath);
    // A drawing named on the command line (the file manager's "Open with"), taken as a drop.
    void OpenCommandLinePath(const QString& argument);
    void sbtnExplorerOpenClick();
    void cboxTextClick();
    void cboxExcelClick();
    void cboxNcDataClick();
    void leditONumberExit();
    void About1Click();
    void bbtnStartClick();
    void FormClose();

    // What the start button hands to the run.
    RunInputs CurrentRunInputs() const;
    // Memo1 := the session's circle lines, set in one go.
    void RefillMemo();

    BorvaneSession session;
    WId FormHandle = 0;

    // Controls, named as designed.
    QFrame* Panel1 = nullptr;
    QToolButton* sbtnExplorerOpen = nullptr;
    QLabel* lblExcelFile = nullptr;
    QLabel* lblInitMsg = nullptr;
    QLabel* lblTextFile = nullptr;
    QLineEdit* editDxfFilePath = nullptr;
    QLineEdit* editExcelFile = nullptr;
    QLineEdit* editTextFile = nullptr;
    QFrame* Panel2 = nullptr;
    QPushButton* bbtnStart = nullptr;
    QPushButton* bbtnClose = nullptr;
    QCheckBox* cboxText = nullptr;
    QCheckBox* cboxExcel = nullptr;
    QFrame* pnlNcData = nullptr;
    QLineEdit* leditNcDir = nullptr;
    QLineEdit* leditONumber = nullptr;
    QLineEdit* leditSubONumber = nullptr;
    QCheckBox* cboxNcData = nullptr;
    QCheckBox* cboxArcs = nullptr; // arc centres are holes too
    QPlainTextEdit* Memo1 = nullptr;
    QAction* About1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The application-wide hook: sees every event before it is dispatched.
    bool AppMessage(QObject* watched, QEvent* event);
    bool BelongsToForm(QObject* watched) const;
    void ReportException(const QString& text);

    FormInteraction m_formInteraction{*this};
    UserInteraction* m_ui = nullptr;
};

// The program's one main window while it exists.
extern TBorvane_Form* Borvane_Form;

// Reads an O-number edit as the platform's text-to-integer conversion does; throws
// BorvaneError naming the edit for a text that is not a decimal integer (empty included).
int ReadIntegerEdit(const QLineEdit& edit, const QString& caption);
