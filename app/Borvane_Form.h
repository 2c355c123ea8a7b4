#pragma once

#include "app/GuiThreadInteraction.h"
#include "app/RunReport.h"
#include "extract/BorvaneSession.h"
#include "writers/HoleMapData.h"
#include "writers/SetupSheetData.h"
#include "platform/UserInteraction.h"

#include <QMainWindow>
#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

class CircleLinesView;
struct NcPlot;
struct RunMemo;
class QAction;
class QCheckBox;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QComboBox;
class HoleMapWindow;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QThread;
class UserGuideWindow;
class QToolButton;

// The sentence about the circles a scan left out, told below the result; empty when none was.
QString SkippedCirclesNote(const SkippedShapes& skipped);

class TBorvane_Form;

// The main window's answer to the core: its message dialog, placed from the window, and the
// "File Open Error" box.
class FormInteraction : public UserInteraction {
public:
    explicit FormInteraction(TBorvane_Form& form) : m_form(form) {}
    MessageAnswer ShowMessage(const QString& text, MessageMode mode) override;
    MessageAnswer ShowWarning(const QString& text, MessageMode mode) override;
    void ShowFileOpenError(const FileOpenFailure& failure) override;
    MessageAnswer Ask(Question question, const QString& path) override;
    void TellTooManyTools(size_t diameters, int limit) override;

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
    // A drop or an Open of several drawings: the first is shown, the others wait; the start
    // button runs each in turn with the same options.
    void TakeDrawings(const QStringList& paths);
    void OpenDrawingClick();    // Open… (Ctrl+O): a file dialog in the last folder
    void OpenNcClick();         // NC を開く… (Ctrl+Shift+O): a file dialog for a program file or folder
    // Runs an NC program (a file, or a folder holding MainPro.nc or .nc files) on the control
    // simulator in a worker thread and shows its backplot on the hole map; NcProgramShown
    // follows, also when it could not be opened (told in a message).
    void OpenNcProgram(const QString& path);
    bool IsOpeningNc() const { return m_ncThread != nullptr; }
    // The program the hole map's NC layer shows, or null.
    std::shared_ptr<const NcPlot> ShownNcPlot() const { return m_ncPlot; }
    void UserGuideClick();      // 使い方 (F1)
    void bbtnCancelRunClick();  // stops the run at its next safe point
    // A drawing named on the command line (the file manager's "Open with"), taken as a drop.
    void OpenCommandLinePath(const QString& argument);
    void sbtnExplorerOpenClick();
    void cboxTextClick();
    void cboxExcelClick();
    void cboxNcDataClick();
    void leditONumberExit();
    void About1Click();
    void HoleMap1Click(); // opens (or raises) the hole map
    void bbtnStartClick();
    void btnToolsClick(); // 工具表…: the tool table's editor
    // Reads the shown drawing in the worker thread without writing anything: the hole map and
    // the line under the path show what a run would write; the start button then writes from
    // that reading while the drawing and the reading options stay the same.
    void StartPreview();
    // The tool table the feature mode reads (the user's own first); empty when there is none.
    QString ToolTablePath() const;
    // The machine profiles' folder beside the templates in use, and the combo's entries from it.
    QString MachineProfileFolder() const;
    void FillMachineProfiles();
    void FormClose();

    // What the start button hands to the run.
    RunInputs CurrentRunInputs() const;
    // Memo1 shows the session's circle lines (a view: nothing is copied).
    void RefillMemo();
    // The hole map shows the last run's table.
    void RefreshHoleMap();
    // The travel the drilling order saved, per tool and in all, for the final message; empty
    // when the table's own order was kept.
    QString TravelSummaryText() const;
    // Selects the memo's circle line of circle-table entry k (the hole clicked on the map).
    void SelectMemoLineOf(long long k);

    // The progress bar, in thousandths of the run.
    void ShowProgress(int permille);
    // A run is going on in its worker thread.
    bool IsRunning() const { return m_runThread != nullptr; }
    // A run that writes is going on (or will, once the drawing being read is read).
    bool Writing() const { return IsRunning() && !(m_previewing && !m_startAfterPreview); }
    // The drawings that the start button will run after the shown one.
    const QStringList& PendingDrawings() const { return m_pendingDrawings; }

    // The output options, NC folder, O-numbers, drilling order, the last folder and the recent
    // drawings, kept between sessions; values a run refused are not kept.
    void SaveSettings() const;
    void RestoreSettings();
    QStringList RecentDrawings() const;

    BorvaneSession session;
    WId FormHandle = 0;
    // The program's folder, as FormCreate was given it: the user guide is looked for there.
    QString ProgramDir;

    // Controls, named as designed. Every one stands in a Qt layout and takes the size its text
    // needs; the window can be resized and the memo takes the extra room.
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
    CircleLinesView* Memo1 = nullptr;
    QAction* About1 = nullptr;
    // How the drawing is read, apart from the outputs: 円弧中心も含める and 加工順. Its grid has
    // a row per option (caption, field, button), so more options fit in below.
    QGroupBox* grpInputOptions = nullptr;
    QComboBox* cmbOrder = nullptr;       // 図面順 / 行ごと / 最短
    QCheckBox* cboxTools = nullptr;      // 工具表を使う: the feature mode
    QPushButton* btnTools = nullptr;     // 工具表…
    QLineEdit* editThickness = nullptr;  // 板厚 (mm), for "through" depths
    QComboBox* cmbMachine = nullptr;     // 機械設定: none chosen (""), a preset's or a profile file's key
    // Under the path, each cut short with "…" where its room ends (the whole text in its
    // tooltip), so a long one never widens the window.
    QLabel* lblScanSummary = nullptr;    // what the drawing holds
    QLabel* lblUnassigned = nullptr;     // beside it, in red: holes no tool machines, or why the drawing cannot be read
    // The reading options and the outputs scroll here on a low screen; the start and close
    // buttons stand below, outside it, always in sight.
    QScrollArea* scrOptions = nullptr;
    QWidget* pnlButtons = nullptr;
    QAction* HoleMap1 = nullptr;         // 穴位置図 (Ctrl+M), the menu bar's one entry for it
    HoleMapWindow* holeMap = nullptr;    // made on first use, kept while the window lives
    // Beyond the design: opening a drawing, the run's progress and its cancel button, help.
    QToolButton* sbtnOpenDrawing = nullptr;
    QPushButton* bbtnCancelRun = nullptr;
    QProgressBar* pbRun = nullptr;
    QAction* actOpenDrawing = nullptr;
    QAction* actOpenNc = nullptr;
    QMenu* mnuRecent = nullptr;
    QAction* actUserGuide = nullptr;
    UserGuideWindow* guideWindow = nullptr; // 使い方: made on first use, kept while the window lives

Q_SIGNALS:
    void NcProgramShown();

protected:
    // The window's edits: a file drag passes through them to the window; leaving an O-number
    // edit for another control checks it.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The controls and their layouts, the menu bar and the status bar.
    void CreateControls();
    void CreateMenus();
    // Takes a drag of local files over the window and hands a drop of them to TakeDrawings.
    void AppMessage(QDropEvent* event);
    void ReportException(const QString& text);

    // The run in its worker thread: started by the start button, one drawing at a time.
    // The file names of the chosen outputs and the O-numbers of an NC run: a missing one is
    // told, and the run does not start.
    bool CheckEditsBeforeRun();
    void StartRun(const RunInputs& inputs);
    void RunFinished();
    void PreviewFinished();
    // Makes the hole map (and in the feature mode the setup sheet) of what the session holds
    // now, for the map window, shown or opened later.
    void KeepMapOfTheRun();
    void KeepMemoOfTheRun();
    void StopPreview(); // stops a preview under way and waits for its thread
    void ShowScanSummary();
    void SetRunning(bool running);
    void ShowDrawingNames();
    void RememberDrawing(const QString& path);
    void RebuildRecentMenu();
    // The NC layer: a program opened or the set the last run wrote, simulated in m_ncThread.
    void StartNcWorker(const QString& path, bool ofRun);
    void NcWorkerFinished();
    void ShowNcPlotOnMap(bool shown);
    // After a run: the NC layer is to show the set it wrote (simulated now if the layer is on,
    // else when it is turned on); a run that wrote none leaves no set of an earlier run there.
    void TakeRunNcSet();
    void DropRunNcSet();
    // Sorts a drop: NC programs (opened) apart from drawings (returned); a .txt is an NC program
    // only when its content reads as one, and is told otherwise.
    QStringList TakeNcPrograms(const QStringList& paths);

    FormInteraction m_formInteraction{*this};
    UserInteraction* m_ui = nullptr;

    QThread* m_runThread = nullptr;
    std::atomic<bool> m_cancel{false};
    GuiThreadInteraction m_threadInteraction{*this, [this]() -> UserInteraction& { return Interaction(); }, m_cancel};
    RunReport m_report;           // what the run in progress did
    QList<RunReport> m_reports;   // the runs of the drawings run in turn so far
    bool m_closeAfterRun = false; // the user closed the window during the run
    bool m_previewing = false;       // the worker thread reads the drawing for the preview
    bool m_startAfterPreview = false; // the start button was pressed during the preview
    bool m_previewAgain = false;      // a reading option changed during the preview
    QString m_previewError;          // why the preview could not read the drawing, worded
    QString m_readThickness;         // 板厚 as the last reading took it
    bool m_previewStopped = false;   // 中止 stopped the preview before the drawing was read
    // The last reading's or run's map and setup sheet: all the window keeps of a run besides
    // the memo's lines.
    std::shared_ptr<const HoleMap> m_lastMap;
    // The memo's lines of the last scan, taken from the session once it is done (m_memoScans:
    // the session's scan count then), so a later scan never refills lines the memo shows.
    std::shared_ptr<const RunMemo> m_memo;
    uint64_t m_memoScans = 0;
    std::shared_ptr<const SetupSheet> m_lastSheet;
    QStringList m_pendingDrawings;
    QThread* m_ncThread = nullptr;
    QString m_ncPath, m_ncNext;           // being simulated; the one asked for meanwhile
    bool m_ncOfRun = false, m_ncNextOfRun = false;
    std::shared_ptr<const NcPlot> m_ncLoaded; // handed over by the worker
    QString m_ncError;
    QString m_ncCheckError; // the drawing could not be read for the comparison
    std::shared_ptr<const NcPlot> m_ncPlot; // shown on the map's NC layer
    bool m_ncPlotOfRun = false;             // the last run's own set, not a program opened
    QString m_runNcFolder;                  // the NC set the last run wrote and proved
    QStringList m_recent;
    QString m_lastFolder;
    // The O-numbers of the last run that was refused for them: not kept as settings while the
    // window still holds them.
    struct RefusedValues {
        bool any = false;
        int mainONumber = 0, subONumber = 0;
    } m_refused;
};

// Reads an O-number edit as the platform's text-to-integer conversion does; throws
// BorvaneError naming the edit for a text that is not a decimal integer (empty included).
int ReadIntegerEdit(const QLineEdit& edit, const QString& caption);
