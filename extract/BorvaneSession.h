#pragma once

#include "extract/CircleLines.h"
#include "nc/Ncxyz.h"
#include "platform/TemplateLocation.h"
#include "platform/TextFile.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class UserInteraction;

// A drawing that cannot be read or scanned (missing, unreadable, cut off inside an entity).
class ScanError : public BorvaneError {
public:
    using BorvaneError::BorvaneError;
};

// What the controls of the options panel and the file-name edits hold when a run starts.
struct RunInputs {
    bool Text = true;                            // cboxText
    bool Excel = true;                           // cboxExcel
    bool NcData = false;                         // cboxNcData
    QString TextFileName;                        // editTextFile
    QString ExcelFileName;                       // editExcelFile
    QString NcDirName = QStringLiteral("NcData"); // leditNcDir
    QString MainONumberText;                     // leditONumber
    QString SubONumberText;                      // leditSubONumber
};

// Lets a front end follow a run: the start button's caption and the memo.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual void CaptionChanged(const QString& caption) { (void)caption; }
    virtual void MemoChanged() {} // after the scan, also when it failed part way
};

enum class RunOutcome { NoCircles, Succeeded, Failed };

inline const QString kStartCaption = QStringLiteral("円座標取出し");
inline const QString kRunningCaption = QStringLiteral("抽出中！");
inline const QString kNoCirclesMessage = QStringLiteral("このDXFには、真円データはありませんでした。");
inline const QString kSucceededMessage = QStringLiteral("円情報を書き出しました。\r\n 続けてドロップ可能です。");
inline const QString kFailedMessage = QStringLiteral("正常に終了できませんでした。");

// The state behind the main window: every path derived from a drop, the template paths, the
// NC numbers, the block reader and the output flags, and the extraction run over them. The
// main window and the batch front end each own one.
class BorvaneSession {
public:
    BorvaneSession();
    ~BorvaneSession();

    // Paths of the drop.
    QString DxfFilePath, DxfDir, DxfFileName, TextFilePath, ExcelFilePath;
    // Template paths.
    QString ExeDir, ExcelTempDir, ExcelTempFilePath;
    QString NcDataDir, MainProFilePath;
    std::array<QString, 128> SubProgramNames;
    QString TempFileDir, HeaderFilePath, ToolBeginFilePath, ToolEndFilePath, FooterFilePath;
    QStringList Placeholders;
    std::unique_ptr<qNcXYZ> NcXYZ;
    int MainONumber = 0;
    int SubONumber = 0;
    bool OutputText = false, OutputExcel = false, OutputNcData = false;

    // The circle lines of the last scan, in file order (the memo's content).
    CircleLines Memo;

    enum class TemplateCheck { Ok, ExcelTemplateMissing, NcTemplateMissing };
    // Forms the template paths in exeDir (ending in a separator) and checks that the files
    // exist; on success sets the O-numbers to 1000 and 1001 and makes the block reader and the
    // placeholder list.
    TemplateCheck LocateTemplates(const QString& exeDir);
    // Chooses the template folder for a program in exeDir (FindTemplates: beside the program,
    // the user's folder, the installed defaults) and checks it as LocateTemplates does.
    TemplateCheck FindAndLocateTemplates(const QString& exeDir);
    // Where the templates in use come from (set by FindAndLocateTemplates).
    TemplateLocation Templates;

    // Derives every path of a run from a dropped file or folder (native paths).
    void TakeDrop(const QString& path);

    // The whole run of the start button. Shows the result message through ui (mode 1).
    // Throws BorvaneError (ScanError for the drawing) when an error ends the run.
    RunOutcome RunExtraction(const RunInputs& inputs, UserInteraction& ui, RunObserver* observer = nullptr);

    // The run's steps, for the front ends and the tests.
    void ScanDxfCircles(); // Memo := the circle lines of DxfFilePath
    bool WriteTextReport(const CircleLines& table, const RunInputs& inputs);
    bool WriteExcelWorkbook(const CircleLines& table, const RunInputs& inputs, UserInteraction& ui);
    bool GenerateNcPrograms(const CircleLines& table, const RunInputs& inputs, UserInteraction& ui);
};

// Sorted distinct circle lines with the leading zeros of the radius removed.
CircleLines BuildCircleTable(const CircleLines& memo);
