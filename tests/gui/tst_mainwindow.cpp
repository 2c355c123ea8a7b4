#include "app/Borvane_Form.h"
#include "app/CircleLinesView.h"
#include "app/HoleMapWindow.h"
#include "util/Utility.h"
#include "app/Messages.h"
#include "dialogs/UserGuide.h"
#include "dialogs/ABOUT.h"
#include "dialogs/MessageDlg.h"
#include "extract/DxfScanner.h"
#include "platform/AtomicFile.h"
#include "platform/OutputLock.h"
#include "platform/xlsx/WorkbookError.h"

#include "DropHelper.h"
#include "ManyCircles.h"
#include "LayoutCheck.h"
#include "ModalHelper.h"
#include "EnvironmentVariable.h"
#include "ScriptedInteraction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QFileDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QScreen>
#include <QToolButton>
#include <QTextEdit>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/stat.h>

namespace {

QUrl Local(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

void Touch(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

const QString kTemplateNames[] = {QStringLiteral("Excel/Circle.xlsx"), QStringLiteral("TempFile/Header.txt"),
                                  QStringLiteral("TempFile/ToolBegin.txt"), QStringLiteral("TempFile/ToolEnd.txt"),
                                  QStringLiteral("TempFile/Footer.txt")};

} // namespace

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

class TestMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Settings go to a folder of the test's own, never the user's.
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }

    void init()
    {
        m_errors.clear();
        m_form = std::make_unique<TBorvane_Form>();
        m_form->ShowException = [this](const QString& text) { m_errors.append(text); };
        m_form->SetInteraction(&m_ui);
        m_ui = ScriptedInteraction();
        QVERIFY(m_form->FormCreate(QCoreApplication::applicationDirPath()));
        m_form->move(100, 200);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup()
    {
        m_form.reset();
        m_dir.reset();
    }

    void skippedCirclesNote()
    {
        dxf::SkippedCircles skipped;
        QVERIFY(SkippedCirclesNote(skipped).isEmpty());
        skipped.ellipses = 2;
        skipped.tilted = 1;
        skipped.paperSpace = 3;
        QCOMPARE(SkippedCirclesNote(skipped), QStringLiteral("楕円になった円 2 個、傾いた円 1 個、用紙空間の円 3 個を除外しました。"));
    }

    void startState()
    {
        TBorvane_Form& f = *m_form;
        QCOMPARE(f.windowTitle(), QStringLiteral("Borvane_Form Ver1.1 "));
        QCOMPARE(f.session.MainONumber, 1000);
        QCOMPARE(f.session.SubONumber, 1001);
        QCOMPARE(f.session.Placeholders.size(), 7);
        QVERIFY(f.session.NcXYZ);
        QVERIFY(f.leditONumber->text().isEmpty());
        QVERIFY(f.leditSubONumber->text().isEmpty());
        QCOMPARE(f.leditNcDir->text(), QStringLiteral("NcData"));
        for (QWidget* w : std::initializer_list<QWidget*>{f.pnlNcData, f.bbtnStart, f.editDxfFilePath, f.editTextFile,
                                                          f.editExcelFile, f.lblTextFile, f.lblExcelFile})
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
        for (QWidget* w : std::initializer_list<QWidget*>{f.lblInitMsg, f.sbtnExplorerOpen, f.bbtnClose, f.cboxText,
                                                          f.cboxExcel, f.cboxNcData, f.menuBar()})
            QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
        QVERIFY(f.cboxText->isChecked() && f.cboxExcel->isChecked() && !f.cboxNcData->isChecked());
        QVERIFY(f.editDxfFilePath->isReadOnly());
        QCOMPARE(f.editDxfFilePath->text(), QStringLiteral(" Drop the DXF_FILE."));
        // The memo stands right of the panels, in view from the start.
        QVERIFY(f.Memo1->isVisible());
        QVERIFY(f.Memo1->geometry().left() >= f.Panel1->geometry().right());
        QVERIFY(f.bbtnStart->isDefault());
        QCOMPARE(f.About1->text(), QStringLiteral("バージョン情報(&A)"));
    }

    void arrangement_data()
    {
        // The designed arrangement, kept on layouts: "a" stands left of, above, or inside "b".
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("relation");
        QTest::addColumn<QString>("b");
        QTest::newRow("path in the drop panel") << "editDxfFilePath" << "inside" << "Panel1";
        QTest::newRow("folder button right of the path") << "editDxfFilePath" << "left of" << "sbtnExplorerOpen";
        QTest::newRow("Open left of the path") << "sbtnOpenDrawing" << "left of" << "editDxfFilePath";
        QTest::newRow("text name left of the workbook's") << "editTextFile" << "left of" << "editExcelFile";
        QTest::newRow("caption above its name") << "lblTextFile" << "above" << "editTextFile";
        QTest::newRow("path above the names") << "editDxfFilePath" << "above" << "editTextFile";
        QTest::newRow("drop panel above the options") << "Panel1" << "above" << "grpInputOptions";
        QTest::newRow("options above the outputs") << "grpInputOptions" << "above" << "Panel2";
        QTest::newRow("Text above Excel") << "cboxText" << "above" << "cboxExcel";
        QTest::newRow("Excel above NcData") << "cboxExcel" << "above" << "cboxNcData";
        QTest::newRow("outputs left of the NC panel") << "cboxNcData" << "left of" << "pnlNcData";
        QTest::newRow("NC folder above the numbers") << "leditNcDir" << "above" << "leditONumber";
        QTest::newRow("main number left of the sub") << "leditONumber" << "left of" << "leditSubONumber";
        QTest::newRow("start left of close") << "bbtnStart" << "left of" << "bbtnClose";
        QTest::newRow("NC panel above the buttons") << "pnlNcData" << "above" << "bbtnStart";
        QTest::newRow("panels left of the memo") << "Panel2" << "left of" << "Memo1";
    }

    void arrangement()
    {
        QFETCH(QString, a);
        QFETCH(QString, relation);
        QFETCH(QString, b);
        TBorvane_Form& f = *m_form;
        QVERIFY(DropOn(f.lblInitMsg, {Local("/data/plate.dxf")}));
        f.cboxNcData->click();
        auto* first = f.findChild<QWidget*>(a);
        auto* second = f.findChild<QWidget*>(b);
        QVERIFY(first && second);
        const QRect ra(first->mapTo(&f, QPoint(0, 0)), first->size());
        const QRect rb(second->mapTo(&f, QPoint(0, 0)), second->size());
        if (relation == "inside")
            QVERIFY(second->isAncestorOf(first));
        else if (relation == "left of")
            QVERIFY2(ra.right() < rb.left(), qPrintable(QStringLiteral("%1 ends at %2, %3 starts at %4").arg(a).arg(ra.right()).arg(b).arg(rb.left())));
        else
            QVERIFY2(ra.bottom() < rb.top(), qPrintable(QStringLiteral("%1 ends at %2, %3 starts at %4").arg(a).arg(ra.bottom()).arg(b).arg(rb.top())));
        // Placed by layouts: the panels and the dialogs hold no control at fixed pixels.
        for (QWidget* panel : std::initializer_list<QWidget*>{f.centralWidget(), f.Panel1, f.Panel2, f.pnlNcData, f.grpInputOptions})
            QVERIFY2(panel->layout(), qPrintable(panel->objectName() + " has no layout"));
    }

    void controlsDoNotOverlap()
    {
        // Nothing hides another, before the drop or after it, with or without the NC panel.
        TBorvane_Form& f = *m_form;
        f.cboxTextClick();
        f.cboxExcelClick();
        for (const int step : {0, 1, 2}) {
            if (step == 1)
                DropSamplePlate();
            if (step == 2)
                f.cboxNcData->click();
            QApplication::processEvents();
            const QStringList overlaps = Overlaps(&f);
            QVERIFY2(overlaps.isEmpty(), qPrintable(QStringLiteral("step %1: ").arg(step) + overlaps.join('\n')));
        }
    }

    void dropOfAFile()
    {
        TBorvane_Form& f = *m_form;
        const QString dxf = m_dir->filePath("plate.dxf");
        Touch(dxf);
        f.editTextFile->setText("typed.TXT");
        f.editExcelFile->setText("typed.xlsx");
        f.session.Memo.append("R002.500 X10.000 Y20.000");
        f.RefillMemo();
        QVERIFY(DropOn(f.lblInitMsg, {Local(dxf)}));

        const QString dir = m_dir->path() + '/';
        QCOMPARE(f.session.DxfFilePath, dxf);
        QCOMPARE(f.session.DxfDir, dir);
        QCOMPARE(f.session.DxfFileName, QStringLiteral("plate.dxf"));
        QCOMPARE(f.session.TextFilePath, dir + "plate.TXT");
        QCOMPARE(f.session.ExcelFilePath, dir + "plate.xlsx");
        QCOMPARE(f.session.NcDataDir, dir + "NcData/");
        QCOMPARE(f.session.MainProFilePath, dir + "NcData/MainPro.nc");
        QCOMPARE(f.editDxfFilePath->text(), dxf);
        QCOMPARE(f.editTextFile->text(), QStringLiteral("plate.TXT"));
        QCOMPARE(f.editExcelFile->text(), QStringLiteral("plate.xlsx"));
        QCOMPARE(f.Memo1->LineCount(), 0);
        for (QWidget* w : std::initializer_list<QWidget*>{f.editDxfFilePath, f.editTextFile, f.editExcelFile,
                                                          f.lblTextFile, f.lblExcelFile, f.bbtnStart})
            QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
        QVERIFY(!f.lblInitMsg->isVisible());
        QVERIFY(f.editDxfFilePath->isReadOnly());
        QCOMPARE(f.session.MainONumber, 1000); // a drop touches no number
        QVERIFY(m_errors.isEmpty());
    }

    void dropOfAFolder()
    {
        TBorvane_Form& f = *m_form;
        QVERIFY(QDir(m_dir->path()).mkpath("job"));
        const QString job = m_dir->filePath("job");
        QVERIFY(DropOn(f.lblInitMsg, {Local(job)}));
        QCOMPARE(f.session.DxfDir, job + '/');
        QCOMPARE(f.session.DxfFileName, QStringLiteral("NcFile.NC"));
        QCOMPARE(f.session.DxfFilePath, job + "/NcFile.NC");
        QCOMPARE(f.session.TextFilePath, job + "/NcFile.TXT");
        QCOMPARE(f.session.NcDataDir, job + "/NcData/");
        QCOMPARE(f.editTextFile->text(), QStringLiteral("NcFile.TXT"));
    }

    void dropOfSeveralTakesTheFirst()
    {
        TBorvane_Form& f = *m_form;
        QVERIFY(DropOn(f.cboxText, {QUrl("https://example.com/remote.dxf"), Local("/data/first.dxf"),
                                     Local("/data/second.dxf"), Local("/data/third.dxf")}));
        QCOMPARE(f.session.DxfFilePath, QStringLiteral("/data/first.dxf"));
        QCOMPARE(f.editTextFile->text(), QStringLiteral("first.TXT"));
        // The others wait for the start button, which runs each in turn.
        QCOMPARE(f.PendingDrawings(), (QStringList{"/data/second.dxf", "/data/third.dxf"}));
        QVERIFY(!f.editTextFile->isEnabled() && !f.editExcelFile->isEnabled());
        QVERIFY(f.editDxfFilePath->text().contains("/data/first.dxf"));
        // A drop of one drawing forgets the waiting ones.
        QVERIFY(DropOn(f.cboxText, {Local("/data/other.dxf")}));
        QVERIFY(f.PendingDrawings().isEmpty());
        QVERIFY(f.editTextFile->isEnabled());
        QCOMPARE(f.editDxfFilePath->text(), QStringLiteral("/data/other.dxf"));
    }

    void dropOverAnEditInsertsNoText_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("text file edit") << "editTextFile";
        QTest::newRow("excel file edit") << "editExcelFile";
        QTest::newRow("NC folder edit") << "leditNcDir";
        QTest::newRow("main O-number edit") << "leditONumber";
        QTest::newRow("sub O-number edit") << "leditSubONumber";
        QTest::newRow("thickness edit") << "editThickness";
        QTest::newRow("path shown") << "editDxfFilePath";
        QTest::newRow("memo") << "Memo1";
        QTest::newRow("check box") << "cboxArcs";
        QTest::newRow("menu bar") << "MainMenu1";
    }

    void dropOverAnEditInsertsNoText()
    {
        TBorvane_Form& f = *m_form;
        QVERIFY(DropOn(f.lblInitMsg, {Local("/data/old.dxf")}));
        f.cboxNcData->click();
        f.editTextFile->setText("typed.TXT");
        QFETCH(QString, target);
        QWidget* w = f.findChild<QWidget*>(target);
        QVERIFY(w && w->isVisible());
        if (auto* memo = qobject_cast<CircleLinesView*>(w))
            w = memo->viewport();
        QVERIFY(DropOn(w, {Local("/data/new.dxf")}));
        QCOMPARE(f.session.DxfFilePath, QStringLiteral("/data/new.dxf"));
        QCOMPARE(f.editTextFile->text(), QStringLiteral("new.TXT")); // the drop replaces what was typed
        QCOMPARE(f.editExcelFile->text(), QStringLiteral("new.xlsx"));
        QCOMPARE(f.leditNcDir->text(), QStringLiteral("NcData"));
        QCOMPARE(f.Memo1->LineCount(), 0);
    }

    // Words dragged from an editor into an edit are the edit's: inserted there, and nothing
    // is taken or read.
    void textDroppedIntoAnEditStaysText()
    {
        TBorvane_Form& f = *m_form;
        const QString drawing = m_dir->filePath("plate.dxf");
        QVERIFY(QFile::copy(QStringLiteral(BORVANE_SOURCE_DIR "/examples/plate.dxf"), drawing));
        QVERIFY(DropOn(f.lblInitMsg, {Local(drawing)}));
        QTRY_VERIFY(!f.IsRunning());
        const QString summary = f.lblScanSummary->text();
        QVERIFY(!summary.isEmpty());
        f.cboxNcData->click();
        f.leditNcDir->clear();
        QVERIFY(DropTextOn(f.leditNcDir, QStringLiteral("/data/other.dxf")));
        QCOMPARE(f.leditNcDir->text(), QStringLiteral("/data/other.dxf"));
        QVERIFY(!f.IsRunning());
        QCOMPARE(f.session.DxfFilePath, drawing);
        QCOMPARE(f.editDxfFilePath->text(), drawing);
        QCOMPARE(f.lblScanSummary->text(), summary);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("plate.dxf")});
        QVERIFY(m_ui.messages.isEmpty());
        QVERIFY(m_errors.isEmpty());
        // Over anything but an edit, words are refused.
        QVERIFY(!DropTextOn(f.lblInitMsg, QStringLiteral("/data/other.dxf")));
        QCOMPARE(f.session.DxfFilePath, drawing);
    }

    void dropWithoutALocalFileIsIgnored()
    {
        TBorvane_Form& f = *m_form;
        f.leditNcDir->setText("Out");
        f.cboxNcData->click();
        QVERIFY(!DropOn(f.leditNcDir, {QUrl("https://example.com/plate.dxf")}));
        QCOMPARE(f.leditNcDir->text(), QStringLiteral("Out"));
        QVERIFY(f.session.DxfFilePath.isEmpty());
        QVERIFY(!f.bbtnStart->isVisible());
    }

    void derivedPaths_data()
    {
        QTest::addColumn<QString>("dropped");
        QTest::addColumn<QString>("dxfDir");
        QTest::addColumn<QString>("textFile");
        QTest::addColumn<QString>("excelFile");
        QTest::addColumn<QString>("ncDataDir");
        QTest::newRow("several dots") << "/work/a.b.dxf" << "/work/" << "/work/a.b.TXT" << "/work/a.b.xlsx" << "/work/NcData/";
        QTest::newRow("capital extension") << "/work/PLATE.DXF" << "/work/" << "/work/PLATE.TXT" << "/work/PLATE.xlsx" << "/work/NcData/";
        QTest::newRow("no extension, dotted folder") << "/job.old/part" << "/job.old/" << "/job.old/part.TXT"
                                                     << "/job.old/part.xlsx" << "/job.old/NcData/";
        QTest::newRow("file in the root") << "/plate.dxf" << "/" << "/plate.TXT" << "/plate.xlsx" << "/NcData/";
    }

    void derivedPaths()
    {
        QFETCH(QString, dropped);
        QFETCH(QString, dxfDir);
        QFETCH(QString, textFile);
        QFETCH(QString, excelFile);
        QFETCH(QString, ncDataDir);
        TBorvane_Form& f = *m_form;
        QVERIFY(DropOn(f.lblInitMsg, {Local(dropped)}));
        QCOMPARE(f.session.DxfDir, dxfDir);
        QCOMPARE(f.session.TextFilePath, textFile);
        QCOMPARE(f.session.ExcelFilePath, excelFile);
        QCOMPARE(f.session.NcDataDir, ncDataDir);
        QCOMPARE(f.session.MainProFilePath, ncDataDir + "MainPro.nc");
        QCOMPARE(f.editTextFile->text(), textFile.mid(textFile.lastIndexOf('/') + 1));
    }

    void explorerButtonOpensTheDrawingsFolder()
    {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        TBorvane_Form& f = *m_form;
        QVERIFY(DropOn(f.lblInitMsg, {Local("/work/plate.dxf")}));
        QTest::mouseClick(f.sbtnExplorerOpen, Qt::LeftButton);
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(catcher.opened, (QList<QUrl>{Local("/work/")}));
    }

    void checkBoxesShowTheirEdits()
    {
        TBorvane_Form& f = *m_form;
        // Before any drop, checking a box shows its label and its empty edit.
        f.cboxText->click();
        QVERIFY(!f.lblTextFile->isVisible() && !f.editTextFile->isVisible());
        f.cboxText->click();
        QVERIFY(f.lblTextFile->isVisible() && f.editTextFile->isVisible());
        QVERIFY(f.editTextFile->text().isEmpty());
        f.cboxExcel->click();
        QVERIFY(!f.lblExcelFile->isVisible() && !f.editExcelFile->isVisible());
        QVERIFY(f.lblTextFile->isVisible());
        // A drop shows both pairs whatever the boxes say, and keeps the boxes.
        f.cboxText->click();
        QVERIFY(DropOn(f.lblInitMsg, {Local("/work/plate.dxf")}));
        QVERIFY(f.lblTextFile->isVisible() && f.editTextFile->isVisible());
        QVERIFY(f.lblExcelFile->isVisible() && f.editExcelFile->isVisible());
        QVERIFY(!f.cboxText->isChecked() && !f.cboxExcel->isChecked());
        // The NC box shows its panel.
        f.cboxNcData->click();
        QVERIFY(f.pnlNcData->isVisible());
        f.cboxNcData->click();
        QVERIFY(!f.pnlNcData->isVisible());
    }

    void firstNcClickShowsTheNumbers()
    {
        TBorvane_Form& f = *m_form;
        f.cboxNcData->click();
        QVERIFY(f.pnlNcData->isVisible());
        QCOMPARE(f.leditONumber->text(), QStringLiteral("1000"));
        QCOMPARE(f.leditSubONumber->text(), QStringLiteral("1001"));
        // Clearing hides the panel and still writes both edits from the fields.
        f.session.SubONumber = 1004; // as an NC run leaves it
        f.cboxNcData->click();
        QVERIFY(!f.pnlNcData->isVisible());
        QCOMPARE(f.leditSubONumber->text(), QStringLiteral("1004"));
        QCOMPARE(f.session.SubONumber, 1004);
    }

    void oNumberRules_data()
    {
        QTest::addColumn<QString>("mainText");
        QTest::addColumn<QString>("subText");
        QTest::addColumn<QString>("mainShown");
        QTest::addColumn<QString>("subShown");
        QTest::addColumn<int>("mainNumber");
        QTest::addColumn<int>("subNumber");
        QTest::addColumn<QString>("error"); // a part of the error text, or empty

        QTest::newRow("0 becomes 1000") << "0" << "1001" << "1000" << "1001" << 1000 << 1001 << "";
        QTest::newRow("25 shows 0025") << "25" << "1001" << "0025" << "1001" << 25 << 1001 << "";
        QTest::newRow("equal numbers") << "1200" << "1200" << "1200" << "1201" << 1200 << 1201 << "";
        QTest::newRow("sub below main") << "1000" << "900" << "1000" << "0900" << 1000 << 900 << "";
        QTest::newRow("sub of five digits") << "9999" << "9999" << "9999" << "10000" << 9999 << 10000 << "";
        QTest::newRow("both 0") << "0" << "0" << "1000" << "1001" << 1000 << 1001 << "";
        QTest::newRow("sub 0") << "0500" << "0" << "0500" << "0501" << 500 << 501 << "";
        // An empty edit: the main edit is taken first, nothing is rewritten.
        QTest::newRow("empty sub") << "1500" << "" << "1500" << "" << 1500 << 1001 << "サブプロO番号～";
        QTest::newRow("empty main") << "" << "1300" << "" << "1300" << 1000 << 1001 << "メインプロO番号";
    }

    void oNumberRules()
    {
        QFETCH(QString, mainText);
        QFETCH(QString, subText);
        QFETCH(QString, mainShown);
        QFETCH(QString, subShown);
        QFETCH(int, mainNumber);
        QFETCH(int, subNumber);
        QFETCH(QString, error);
        TBorvane_Form& f = *m_form;
        f.cboxNcData->click();
        f.leditONumber->setText(mainText);
        f.leditSubONumber->setText(subText);
        f.Guarded([&] { f.leditONumberExit(); });
        QCOMPARE(f.leditONumber->text(), mainShown);
        QCOMPARE(f.leditSubONumber->text(), subShown);
        QCOMPARE(f.session.MainONumber, mainNumber);
        QCOMPARE(f.session.SubONumber, subNumber);
        if (error.isEmpty()) {
            QVERIFY(m_errors.isEmpty());
        } else {
            QCOMPARE(m_errors.size(), 1);
            QVERIFY2(m_errors[0].contains(error) && m_errors[0].contains(QStringLiteral("整数ではありません")), qPrintable(m_errors[0]));
        }
    }

    void leavingAnONumberEditAppliesTheRules()
    {
        TBorvane_Form& f = *m_form;
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        f.cboxNcData->click();
        f.leditONumber->setFocus(Qt::OtherFocusReason);
        f.leditONumber->selectAll();
        QTest::keyClicks(f.leditONumber, "x25y");    // letters are refused
        QCOMPARE(f.leditONumber->text(), QStringLiteral("25"));
        QTest::keyClicks(f.leditONumber, "678");     // four typed characters at most
        QCOMPARE(f.leditONumber->text(), QStringLiteral("2567"));
        QTest::keyClick(f.leditONumber, Qt::Key_Tab); // leaves for the sub edit
        QCOMPARE(f.leditONumber->text(), QStringLiteral("2567"));
        QCOMPARE(f.session.MainONumber, 2567);
        f.leditSubONumber->selectAll();
        QTest::keyClicks(f.leditSubONumber, "2567");
        QTest::keyClick(f.leditSubONumber, Qt::Key_Backtab);
        QCOMPARE(f.leditSubONumber->text(), QStringLiteral("2568"));
        QVERIFY(m_errors.isEmpty());
    }

    void invalidIntegerGoesToTheErrorBox()
    {
        // The real display: the program's own message dialog with the text in Japanese, and the
        // program goes on.
        TBorvane_Form& f = *m_form;
        f.ShowException = nullptr;
        f.SetInteraction(nullptr);
        f.cboxNcData->click();
        f.leditSubONumber->clear();
        QString boxText;
        ModalAnswer answer([&](QWidget* w) {
            auto* dlg = qobject_cast<TqMessageDlg*>(w);
            QVERIFY(dlg);
            boxText = dlg->reditMsg->toPlainText();
            dlg->bbtnOK->click();
        });
        f.Guarded([&] { f.leditONumberExit(); });
        QVERIFY(answer.answered);
        QVERIFY2(boxText.contains(QStringLiteral("サブプロO番号～ が整数ではありません")), qPrintable(boxText));
        QVERIFY(f.isVisible());
    }

    void enterStartsARun_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("starts");
        QTest::newRow("NC folder edit") << "leditNcDir" << true;
        QTest::newRow("main O-number edit") << "leditONumber" << true;
        QTest::newRow("text file edit") << "editTextFile" << true;
        QTest::newRow("check box") << "cboxText" << true;
        QTest::newRow("memo keeps its line breaks") << "Memo1" << false;
    }

    void enterStartsARun()
    {
        QFETCH(QString, focus);
        QFETCH(bool, starts);
        TBorvane_Form& f = *m_form;
        QVERIFY(QTest::qWaitForWindowActive(&f));
        // A drawing that does not exist: whatever the run does with it, it reports back.
        QVERIFY(DropOn(f.lblInitMsg, {Local(m_dir->filePath("absent.dxf"))}));
        f.cboxNcData->click();
        f.leditONumber->setText("25");
        auto* w = f.findChild<QWidget*>(focus);
        QVERIFY(w);
        w->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(w, Qt::Key_Return);
        QTRY_VERIFY(!f.IsRunning());
        const bool ran = !m_errors.isEmpty() || !m_ui.messages.isEmpty();
        QCOMPARE(ran, starts);
        if (starts)
            QCOMPARE(m_errors.size() + m_ui.messages.size(), 1);
        // Enter does not leave the edit: the rules did not rewrite it.
        QCOMPARE(f.leditONumber->text(), QStringLiteral("25"));
        QCOMPARE(f.bbtnStart->text(), WindowText::Start);
    }

    // Enter on a focused button: the start button and the cancel button start, the close
    // button closes; a held key's repeats press nothing.
    void enterOnTheButtons_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<int>("runs");
        QTest::addColumn<bool>("closes");
        QTest::newRow("start button") << "bbtnStart" << false << 1 << false;
        QTest::newRow("tool table button") << "btnTools" << false << 1 << false;
        QTest::newRow("drilling order") << "cmbOrder" << false << 1 << false;
        QTest::newRow("close button") << "bbtnClose" << false << 0 << true;
        QTest::newRow("start button, held") << "bbtnStart" << true << 0 << false;
        QTest::newRow("edit, held") << "editTextFile" << true << 0 << false;
        QTest::newRow("close button, held") << "bbtnClose" << true << 0 << false;
    }

    void enterOnTheButtons()
    {
        QFETCH(QString, focus);
        QFETCH(bool, repeat);
        QFETCH(int, runs);
        QFETCH(bool, closes);
        TBorvane_Form& f = *m_form;
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QVERIFY(DropOn(f.lblInitMsg, {Local(m_dir->filePath("absent.dxf"))}));
        QTRY_VERIFY(!f.IsRunning());
        auto* w = f.findChild<QWidget*>(focus);
        QVERIFY(w && w->isVisible());
        w->setFocus(Qt::OtherFocusReason);
        QCOMPARE(QApplication::focusWidget(), w);
        // As the keyboard delivers it: to the focused control.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), repeat);
        QApplication::sendEvent(w, &press);
        QTRY_VERIFY(!f.IsRunning());
        QCOMPARE(int(m_errors.size() + m_ui.messages.size()), runs);
        QCOMPARE(!f.isVisible(), closes);
    }

    void enterBeforeADropDoesNothing()
    {
        TBorvane_Form& f = *m_form;
        QTest::keyClick(f.cboxText, Qt::Key_Return);
        QVERIFY(m_errors.isEmpty());
        QVERIFY(m_ui.messages.isEmpty());
    }

    void runInputsComeFromTheControls()
    {
        TBorvane_Form& f = *m_form;
        QVERIFY(DropOn(f.lblInitMsg, {Local("/work/plate.dxf")}));
        f.cboxExcel->click();
        f.cboxNcData->click();
        f.editTextFile->setText("report.TXT");
        f.leditNcDir->setText("Drill");
        const RunInputs in = f.CurrentRunInputs();
        QVERIFY(in.Text && !in.Excel && in.NcData);
        QCOMPARE(in.TextFileName, QStringLiteral("report.TXT"));
        QCOMPARE(in.ExcelFileName, QStringLiteral("plate.xlsx"));
        QCOMPARE(in.NcDirName, QStringLiteral("Drill"));
        QCOMPARE(in.MainONumberText, QStringLiteral("1000"));
        QCOMPARE(in.SubONumberText, QStringLiteral("1001"));
    }

    void messagesAndAboutBoxStandBesideTheWindow()
    {
        TBorvane_Form& f = *m_form;
        f.SetInteraction(nullptr); // the real message dialog
        QCOMPARE(f.pos(), QPoint(100, 200));
        QPoint dialogAt, aboutAt;
        QString aboutLastLine;
        {
            ModalAnswer answer([&](QWidget* w) {
                dialogAt = w->pos();
                static_cast<TqMessageDlg*>(w)->bbtnCancel->click();
            });
            QCOMPARE(f.Interaction().ShowMessage("question", MessageMode::OkCancel), MessageAnswer::Cancel);
        }
        {
            ModalAnswer answer([&](QWidget* w) {
                aboutAt = w->pos();
                aboutLastLine = static_cast<TqAboutBox*>(w)->Memo->toPlainText().section(u'\n', -1);
                static_cast<TqAboutBox*>(w)->OKButton->click();
            });
            f.About1->trigger();
            QVERIFY(answer.answered);
        }
        QCOMPARE(dialogAt, QPoint(150, 250));
        QCOMPARE(aboutAt, QPoint(150, 250));
        // The description ends with the place of the templates in use.
        QCOMPARE(aboutLastLine, QStringLiteral("テンプレート: プログラムと同じフォルダ (%1/)")
                                    .arg(QDir::toNativeSeparators(QCoreApplication::applicationDirPath())));
    }

    void commandLineDrawingIsTakenAsADrop_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("drawing"); // relative to the folder the program started in
        QTest::newRow("relative") << "plate.dxf" << "plate.dxf";
        QTest::newRow("absolute") << "<dir>/plate.dxf" << "plate.dxf";
        QTest::newRow("with dots") << "./job/../plate.dxf" << "plate.dxf";
        QTest::newRow("folder") << "job" << "job/NcFile.NC";
    }

    void commandLineDrawingIsTakenAsADrop()
    {
        QFETCH(QString, argument);
        QFETCH(QString, drawing);
        TBorvane_Form& f = *m_form;
        Touch(m_dir->filePath("plate.dxf"));
        QVERIFY(QDir(m_dir->path()).mkpath("job"));
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir->path()));
        f.OpenCommandLinePath(argument.replace("<dir>", m_dir->path()));
        QDir::setCurrent(before);
        QCOMPARE(f.session.DxfFilePath, m_dir->filePath(drawing));
        QCOMPARE(f.editDxfFilePath->text(), m_dir->filePath(drawing));
        QCOMPARE(f.editTextFile->text(), QFileInfo(drawing).completeBaseName() + ".TXT");
        QVERIFY(f.bbtnStart->isVisible());
        QVERIFY(!f.lblInitMsg->isVisible());
        QVERIFY(m_errors.isEmpty());
    }

    void fileOpenErrorBox_data()
    {
        QTest::addColumn<bool>("writing");
        QTest::addColumn<int>("cause");
        QTest::addColumn<int>("error"); // errno of the system's reason, 0 for none
        QTest::addColumn<QString>("expected");
        using Cause = FileOpenFailure::Cause;
        QTest::newRow("no permission") << true << int(Cause::System) << EACCES
                                       << "書き込めません: /shop/plate.TXT（フォルダに書き込み権限がありません）";
        QTest::newRow("disk full") << true << int(Cause::System) << ENOSPC
                                   << "書き込めません: /shop/plate.TXT（ディスクの空きがありません）";
        QTest::newRow("missing") << false << int(Cause::System) << ENOENT
                                 << "読み込めません: /shop/plate.TXT（ファイルまたはフォルダがありません）";
        QTest::newRow("no reason given") << true << int(Cause::System) << 0
                                         << "書き込めません: /shop/plate.TXT（理由はわかりません）";
        QTest::newRow("no name") << false << int(Cause::NoName) << 0 << "読み込めません: /shop/plate.TXT（ファイル名がありません）";
        QTest::newRow("a folder") << true << int(Cause::IsFolder) << 0
                                  << "書き込めません: /shop/plate.TXT（同じ名前のフォルダがあります）";
        QTest::newRow("not a regular file") << true << int(Cause::NotRegularFile) << 0
                                            << "書き込めません: /shop/plate.TXT（普通のファイルではありません（パイプや装置など））";
        QTest::newRow("the template") << true << int(Cause::IsTemplate) << 0
                                      << "書き込めません: /shop/plate.TXT（テンプレートのファイルそのものです。別の名前にしてください）";
    }

    void fileOpenErrorBox()
    {
        // The core hands over the failure's parts; the window words them in Japanese, in the
        // program's own message dialog like every message, with one OK button.
        QFETCH(bool, writing);
        QFETCH(int, cause);
        QFETCH(int, error);
        QFETCH(QString, expected);
        TBorvane_Form& f = *m_form;
        f.SetInteraction(nullptr);
        QString text;
        bool onlyOk = false;
        ModalAnswer answer([&](QWidget* w) {
            auto* dlg = qobject_cast<TqMessageDlg*>(w);
            QVERIFY(dlg);
            text = dlg->reditMsg->toPlainText();
            onlyOk = dlg->bbtnOK->isVisible() && !dlg->bbtnCancel->isVisible() && !dlg->bbtnAbort->isVisible();
            dlg->bbtnOK->click();
        });
        f.Interaction().ShowFileOpenError(FileOpenFailure{writing, QStringLiteral("/shop/plate.TXT"),
                                                          static_cast<FileOpenFailure::Cause>(cause),
                                                          error ? QString::fromLocal8Bit(std::strerror(error)) : QString()});
        QVERIFY(answer.answered);
        QCOMPARE(text, expected);
        QVERIFY(onlyOk);
    }

    void missingTemplates_data()
    {
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<bool>("asFolder");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("userFolderComplete");
        const QString excel = QStringLiteral("Excel temporary file does not exist.");
        const QString nc = QStringLiteral("Template file does not exist.");
        QTest::newRow("none") << QStringList{} << false << QString() << false;
        QTest::newRow("Circle.xlsx") << QStringList{"Excel/Circle.xlsx"} << false << excel << false;
        QTest::newRow("Circle.xlsx is a folder") << QStringList{"Excel/Circle.xlsx"} << true << excel << false;
        QTest::newRow("Header.txt") << QStringList{"TempFile/Header.txt"} << false << nc << false;
        QTest::newRow("ToolBegin.txt") << QStringList{"TempFile/ToolBegin.txt"} << false << nc << false;
        QTest::newRow("ToolEnd.txt") << QStringList{"TempFile/ToolEnd.txt"} << false << nc << false;
        QTest::newRow("Footer.txt") << QStringList{"TempFile/Footer.txt"} << false << nc << false;
        QTest::newRow("all: the workbook is named") << QStringList(std::begin(kTemplateNames), std::end(kTemplateNames))
                                                    << false << excel << false;
        // The user's own complete set stands in for what the program's folder lacks.
        QTest::newRow("Footer.txt, the user's folder complete") << QStringList{"TempFile/Footer.txt"} << false
                                                                << QString() << true;
    }

    void missingTemplates()
    {
        QFETCH(QStringList, missing);
        QFETCH(bool, asFolder);
        QFETCH(QString, message);
        QFETCH(bool, userFolderComplete);
        QTemporaryDir exeDir;
        QVERIFY(exeDir.isValid());
        const EnvironmentVariable config("XDG_CONFIG_HOME", QFile::encodeName(exeDir.filePath("config")));
        if (userFolderComplete)
            for (const QString& name : kTemplateNames) {
                QVERIFY(QDir().mkpath(QFileInfo(exeDir.filePath("config/borvane/" + name)).path()));
                QVERIFY(QFile::copy(QDir(QCoreApplication::applicationDirPath()).filePath(name),
                                    exeDir.filePath("config/borvane/" + name)));
            }
        const QDir bin(QCoreApplication::applicationDirPath());
        QDir out(exeDir.path());
        QVERIFY(out.mkpath("Excel") && out.mkpath("TempFile"));
        for (const QString& name : kTemplateNames) {
            if (missing.contains(name)) {
                if (asFolder)
                    QVERIFY(out.mkpath(name));
                continue;
            }
            QVERIFY(QFile::copy(bin.filePath(name), out.filePath(name)));
        }
        ScriptedInteraction ui;
        TBorvane_Form form;
        form.SetInteraction(&ui);
        const bool started = form.FormCreate(exeDir.path()); // false: the program ends with code 1
        QCOMPARE(started, message.isEmpty());
        // The designed line first, the missing file on a line of its own; then, in Japanese,
        // every place searched and the fix.
        const QString named = message.isEmpty() ? QString() : message + QStringLiteral("\r\n") + exeDir.filePath(missing.first());
        QCOMPARE(ui.messages.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) {
            const QString text = ui.messages.first();
            QVERIFY2(text.startsWith(named + "\n"), qPrintable(text));
            for (const QString& place : {exeDir.path() + "/", exeDir.filePath("config/borvane/"),
                                         QDir::cleanPath(exeDir.filePath("../share/borvane")) + "/"})
                QVERIFY2(text.contains(QStringLiteral("  %1（").arg(place)), qPrintable(place + " is not named in:\n" + text));
            QVERIFY2(text.contains(QStringLiteral("borvane-batch --init-templates")), qPrintable(text));
            QVERIFY2(text.section('\n', 2, 3) == WindowText::TemplatesMissing.section('\n', 0, 1), qPrintable(text));
        }
        QCOMPARE(ui.modes, message.isEmpty() ? QList<int>{} : QList<int>{1});
        QVERIFY(!form.isVisible());
        if (userFolderComplete) {
            QCOMPARE(form.session.Templates.place, TemplatePlace::UserFolder);
            QCOMPARE(form.session.FooterFilePath, exeDir.filePath("config/borvane/TempFile/Footer.txt"));
        }
    }

    void closingFreesTheBlockReader()
    {
        TBorvane_Form& f = *m_form;
        QVERIFY(f.close());
        QVERIFY(!f.session.NcXYZ);
        QVERIFY(f.session.Placeholders.isEmpty());
    }

    void memoKeepsTheScansLinesAfterTheRun()
    {
        // Circles written twice, negative places, radii of one to four digits, a place beyond
        // what the map keeps in 32 bits: after the run the memo lists exactly the scan's lines
        // in file order, whatever the drilling order, and a click on a map hole finds its line.
        struct Case {
            DrillOrder order;
            bool far;
        };
        for (const Case c : {Case{DrillOrder::Table, false}, Case{DrillOrder::Shortest, false}, Case{DrillOrder::Rows, false},
                             Case{DrillOrder::Shortest, true}}) {
            TBorvane_Form& f = *m_form;
            QByteArray dxf = "0\nSECTION\n2\nENTITIES\n";
            const auto circle = [&dxf](double x, double y, double r) {
                dxf += "0\nCIRCLE\n8\n0\n10\n" + QByteArray::number(x, 'f', 4) + "\n20\n" + QByteArray::number(y, 'f', 4) +
                       "\n30\n0\n40\n" + QByteArray::number(r, 'f', 4) + "\n";
            };
            for (int i = 0; i < 40; ++i)
                circle((i * 37) % 11 * 12.5 - 40, (i * 13) % 7 * -8.25, i % 3 == 0 ? 2.5 : i % 3 == 1 ? 0.4 : 1250.125);
            circle(10, 20, 2.5);
            circle(10, 20, 2.5); // written twice: one hole, two lines
            circle(c.far ? 3000000 : 5, -7.5, 3);
            dxf += "0\nENDSEC\n0\nEOF\n";
            const QString path = m_dir->filePath(QStringLiteral("memo.dxf"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(dxf) == dxf.size());
            file.close();

            BorvaneSession reference;
            reference.TakeDrop(path);
            reference.ScanDxfCircles();
            QCOMPARE(reference.Memo.size(), size_t(43));

            f.cmbOrder->setCurrentIndex(f.cmbOrder->findData(static_cast<int>(c.order)));
            QVERIFY(DropOn(f.lblInitMsg, {Local(path)}));
            QTRY_VERIFY(!f.IsRunning());
            if (f.cboxExcel->isChecked())
                f.cboxExcel->click();
            QTest::mouseClick(f.bbtnStart, Qt::LeftButton);
            QTRY_VERIFY(!f.IsRunning());
            QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
            QVERIFY(f.session.Memo.empty()); // the window keeps the lines, the session lets go
            QCOMPARE(f.Memo1->LineCount(), 43);
            for (int i = 0; i < 43; ++i)
                QCOMPARE(f.Memo1->Line(i), reference.Memo.text(size_t(i)));

            f.HoleMap1Click();
            QVERIFY(f.holeMap);
            const HoleMap& map = f.holeMap->canvas->Map();
            QCOMPARE(map.holes.size(), size_t(42));
            QCOMPARE(map.holes.InThousandths(), !c.far);
            for (size_t k = 0; k < map.holes.size(); ++k) {
                f.SelectMemoLineOf(static_cast<long long>(k));
                const QString line = f.Memo1->Line(f.Memo1->currentIndex().row());
                const MapHole hole = map.holes[k];
                QVERIFY2(line.endsWith(QStringLiteral(" X%1 Y%2").arg(FixedDecimals(hole.x, 3), FixedDecimals(hole.y, 3))),
                         qPrintable(line));
            }
            m_ui.messages.clear();
        }
    }

    void memoViewShowsScrollsAndSelects()
    {
        // A hundred thousand lines: the view paints the rows in sight, scrolls a row to the
        // centre, selects the row under a click and moves with the keys.
        CircleLines lines;
        for (int i = 0; i < 100000; ++i)
            lines.append("R002.500 X" + std::to_string(i) + ".000 Y20.000");
        CircleLinesView view;
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.SetLines(&lines);
        QCOMPARE(view.LineCount(), 100000);
        QCOMPARE(view.verticalScrollBar()->value(), 0);
        const int rows = view.verticalScrollBar()->pageStep();
        QVERIFY(rows >= 3);
        QCOMPARE(view.verticalScrollBar()->maximum(), 100000 - rows);

        view.scrollTo(view.model()->index(50000, 0), QAbstractItemView::PositionAtCenter);
        QCOMPARE(view.verticalScrollBar()->value(), 50000 - rows / 2);
        const int rowHeight = view.viewport()->height() / rows;
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(10, rowHeight * 2 + rowHeight / 2));
        QCOMPARE(view.currentIndex().row(), 50000 - rows / 2 + 2);
        QCOMPARE(view.currentIndex().data().toString(), lines.text(size_t(50000 - rows / 2 + 2)));
        QTest::keyClick(&view, Qt::Key_End);
        QCOMPARE(view.currentIndex().row(), 99999);
        QCOMPARE(view.verticalScrollBar()->value(), 100000 - rows);
        // The current line is painted highlighted, at the bottom of the view.
        const QImage shot = view.viewport()->grab().toImage();
        int highlighted = -1;
        for (int y = 0; y < shot.height() && highlighted < 0; ++y)
            if (shot.pixelColor(1, y) == view.palette().color(QPalette::Highlight))
                highlighted = y;
        QVERIFY2(highlighted > shot.height() / 2, qPrintable(QString::number(highlighted)));
        view.SetLines(nullptr);
        QCOMPARE(view.LineCount(), 0);
        QVERIFY(!view.currentIndex().isValid());
    }

    void startButtonRunsTheDrawing()
    {
        TBorvane_Form& f = *m_form;
        DropSamplePlate();
        f.cboxExcel->click();
        QTest::mouseClick(f.bbtnStart, Qt::LeftButton);
        QTRY_VERIFY(!f.IsRunning());
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        QCOMPARE(m_ui.messages.size(), 1);
        QVERIFY2(m_ui.messages[0].startsWith(WindowText::Succeeded), qPrintable(m_ui.messages[0]));
        QCOMPARE(f.Memo1->LineCount(), 9); // nine circles; the arc is no hole
        QVERIFY(QFile::exists(m_dir->filePath("plate.TXT")));
        QCOMPARE(f.bbtnStart->text(), WindowText::Start);

        // 円弧中心も含める, off by default, lists the arc's centre too.
        QVERIFY(!f.cboxArcs->isChecked());
        QCOMPARE(f.cboxArcs->text(), QStringLiteral("円弧中心も含める"));
        f.cboxArcs->click();
        QTest::mouseClick(f.bbtnStart, Qt::LeftButton);
        QTRY_VERIFY(!f.IsRunning());
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        QCOMPARE(f.Memo1->LineCount(), 10);
    }

    void tabNeverReachesTheMemo()
    {
        TBorvane_Form& f = *m_form;
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QVERIFY(DropOn(f.lblInitMsg, {Local("/data/plate.dxf")}));
        QTRY_VERIFY(!f.IsRunning()); // the drawing is read at once (here: found missing)
        f.cboxNcData->click();
        // Widened, the memo is on screen: it still takes no focus.
        f.resize(f.width() + 220, f.height());
        QVERIFY(f.Memo1->isVisible());
        f.editTextFile->setFocus(Qt::OtherFocusReason);
        QList<QWidget*> visited;
        for (int i = 0; i < 24; ++i) {
            visited.append(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        for (int i = 0; i < 24; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        visited.append(QApplication::focusWidget());
        QVERIFY(!visited.contains(f.Memo1));
        QVERIFY(!visited.contains(f.Memo1->viewport()));
        for (QWidget* w : std::initializer_list<QWidget*>{f.editTextFile, f.editExcelFile, f.cboxText, f.leditNcDir,
                                                          f.leditONumber, f.leditSubONumber, f.bbtnStart, f.bbtnClose})
            QVERIFY2(visited.contains(w), qPrintable(w->objectName() + " is not reached by Tab"));
        // Tab order follows the reading order: the text name, then the workbook name.
        f.editTextFile->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(f.editTextFile, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.editExcelFile);
        // A click into the memo does not take the keyboard either.
        QTest::mouseClick(f.Memo1->viewport(), Qt::LeftButton);
        QVERIFY(QApplication::focusWidget() != f.Memo1);
    }

    void settingsRestoredAfterRestart()
    {
        {
            TBorvane_Form& f = *m_form;
            QVERIFY(DropOn(f.lblInitMsg, {Local(m_dir->filePath("plate.dxf"))}));
            QTRY_VERIFY(!f.IsRunning()); // the drawing is read at once
            f.cboxText->click();
            f.cboxNcData->click();
            f.leditNcDir->setText("Drill");
            f.leditONumber->setText("2000");
            f.leditSubONumber->setText("2100");
            f.Guarded([&] { f.leditONumberExit(); });
            QVERIFY(f.close()); // closing keeps the settings
        }
        m_form.reset();
        TBorvane_Form restarted;
        restarted.SetInteraction(&m_ui);
        QVERIFY(restarted.FormCreate(QCoreApplication::applicationDirPath()));
        restarted.RestoreSettings();
        restarted.show();
        QVERIFY(!restarted.cboxText->isChecked());
        QVERIFY(restarted.cboxExcel->isChecked());
        QVERIFY(restarted.cboxNcData->isChecked());
        QVERIFY(restarted.pnlNcData->isVisible());
        QVERIFY(!restarted.editTextFile->isVisible());
        QCOMPARE(restarted.leditNcDir->text(), QStringLiteral("Drill"));
        QCOMPARE(restarted.leditONumber->text(), QStringLiteral("2000"));
        QCOMPARE(restarted.leditSubONumber->text(), QStringLiteral("2100"));
        QCOMPARE(restarted.session.MainONumber, 2000);
        QCOMPARE(restarted.session.SubONumber, 2100);
        // The Open dialog starts in the last folder.
        QString dialogFolder;
        ModalAnswer answer([&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            QVERIFY(dialog);
            dialogFolder = dialog->directory().absolutePath();
            dialog->reject();
        });
        restarted.actOpenDrawing->trigger();
        QVERIFY(answer.answered);
        QCOMPARE(dialogFolder, QDir(m_dir->path()).absolutePath());
        QVERIFY(restarted.isVisible());
        // Settings of the next test start from nothing.
        QSettings(QStringLiteral("borvane"), QStringLiteral("borvane")).clear();
    }

    void openDialogAndRecentDrawings()
    {
        TBorvane_Form& f = *m_form;
        QCOMPARE(f.actOpenDrawing->shortcut(), QKeySequence(QKeySequence::Open));
        QVERIFY(QFile::copy(QStringLiteral(BORVANE_SOURCE_DIR "/examples/plate.dxf"), m_dir->filePath("plate.dxf")));
        QVERIFY(QFile::copy(QStringLiteral(BORVANE_SOURCE_DIR "/examples/plate.dxf"), m_dir->filePath("second.dxf")));
        QStringList chosen;
        ModalAnswer answer(
            [&](QWidget* w) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                QVERIFY(dialog);
                ChooseFilesWhenListed(*dialog, m_dir->path(), {QStringLiteral("plate.dxf"), QStringLiteral("second.dxf")});
                chosen = dialog->selectedFiles();
                static_cast<QDialog*>(dialog)->accept();
            },
            60000);
        f.sbtnOpenDrawing->click();
        QVERIFY(answer.answered);
        QCOMPARE(chosen, (QStringList{m_dir->filePath("plate.dxf"), m_dir->filePath("second.dxf")}));
        QCOMPARE(f.session.DxfFilePath, m_dir->filePath("plate.dxf"));
        QCOMPARE(f.PendingDrawings(), QStringList{m_dir->filePath("second.dxf")});
        // Both are run in turn with the same options; both land in the recent menu.
        f.cboxExcel->click();
        QTest::mouseClick(f.bbtnStart, Qt::LeftButton);
        QTRY_VERIFY(!f.IsRunning());
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        QVERIFY(QFile::exists(m_dir->filePath("plate.TXT")));
        QVERIFY(QFile::exists(m_dir->filePath("second.TXT")));
        QVERIFY(!QFile::exists(m_dir->filePath("plate.xlsx")));
        QCOMPARE(f.RecentDrawings(), (QStringList{m_dir->filePath("second.dxf"), m_dir->filePath("plate.dxf")}));
        const QList<QAction*> recent = f.mnuRecent->actions();
        QCOMPARE(recent.size(), 2);
        recent[1]->trigger();
        QCOMPARE(f.session.DxfFilePath, m_dir->filePath("plate.dxf"));
        QSettings(QStringLiteral("borvane"), QStringLiteral("borvane")).clear();
    }

    void helpMenu()
    {
        TBorvane_Form& f = *m_form;
        auto* help = f.findChild<QMenu*>("mnuHelp");
        QVERIFY(help);
        QCOMPARE(help->title(), QStringLiteral("ヘルプ(&H)"));
        QCOMPARE(f.actUserGuide->shortcut(), QKeySequence(QKeySequence::HelpContents));
        QVERIFY(help->actions().contains(f.About1));
        QVERIFY(help->actions().contains(f.actUserGuide));
        // In a folder without the guide: a clear message naming where it was looked for.
        QTemporaryDir exeDir;
        f.ProgramDir = exeDir.path();
        f.actUserGuide->trigger();
        QCOMPARE(m_ui.messages.size(), 1);
        QVERIFY2(m_ui.messages[0].contains("docs/guide/ja.html"), qPrintable(m_ui.messages[0]));
        // With the guide beside the program, F1 shows it in the program's own window: nothing
        // is handed to the desktop, which may have no browser at all.
        QVERIFY(QDir(exeDir.path()).mkpath("docs/guide"));
        {
            QFile page(exeDir.filePath("docs/guide/ja.html"));
            QVERIFY(page.open(QIODevice::WriteOnly));
            page.write("<html><body><h1>Borvane 使い方</h1><p id=\"x\">図面をドロップします</p></body></html>");
        }
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        QDesktopServices::setUrlHandler("http", &catcher, "open");
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QTest::keyClick(&f, Qt::Key_F1);
        QTRY_VERIFY(f.guideWindow && f.guideWindow->isVisible());
        QDesktopServices::unsetUrlHandler("file");
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("https");
        QVERIFY(catcher.opened.isEmpty());
        QVERIFY2(f.guideWindow->browser->toPlainText().contains(QStringLiteral("図面をドロップします")),
                 qPrintable(f.guideWindow->browser->toPlainText()));
        QCOMPARE(m_ui.messages.size(), 1);
        // F1 again raises the same window.
        UserGuideWindow* first = f.guideWindow;
        f.actUserGuide->trigger();
        QCOMPARE(f.guideWindow, first);
    }

    // The guide as built beside the tests: the program's own window shows it whole, its
    // contents up to the last chapter, its pictures found.
    void builtGuideInItsWindow()
    {
        TBorvane_Form& f = *m_form;
        f.ProgramDir = QCoreApplication::applicationDirPath();
        QVERIFY2(!FindUserGuide(f.ProgramDir).isEmpty(), "the guide is not built beside the tests");
        f.actUserGuide->trigger();
        QTRY_VERIFY(f.guideWindow && f.guideWindow->isVisible());
        const QString text = f.guideWindow->browser->toPlainText();
        QVERIFY2(text.contains(QStringLiteral("9. ")), qPrintable(text.left(2000)));
        QVERIFY(f.guideWindow->frameGeometry().height() <= f.guideWindow->screen()->availableGeometry().height());
        QCOMPARE(m_ui.messages.size(), 0);
    }

    void emptyONumberStopsTheRunBeforeWriting_data()
    {
        QTest::addColumn<QString>("emptied");
        QTest::addColumn<QString>("caption");
        QTest::newRow("main") << "leditONumber" << "メインプロO番号";
        QTest::newRow("sub") << "leditSubONumber" << "サブプロO番号～";
    }

    void emptyONumberStopsTheRunBeforeWriting()
    {
        QFETCH(QString, emptied);
        QFETCH(QString, caption);
        TBorvane_Form& f = *m_form;
        DropSamplePlate();
        QTRY_VERIFY(!f.IsRunning()); // the drawing is read at once
        f.cboxNcData->click();
        f.findChild<QLineEdit*>(emptied)->clear();
        QTest::mouseClick(f.bbtnStart, Qt::LeftButton);
        QTRY_VERIFY(!f.IsRunning());
        QCOMPARE(m_ui.messages.size(), 1);
        QVERIFY2(m_ui.messages[0].contains(caption), qPrintable(m_ui.messages[0]));
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"plate.dxf"});
    }

    void textOnlyRunKeepsTheSubONumber()
    {
        TBorvane_Form& f = *m_form;
        DropSamplePlate();
        f.cboxExcel->click();
        QTest::mouseClick(f.bbtnStart, Qt::LeftButton);
        QTRY_VERIFY(!f.IsRunning());
        QCOMPARE(f.session.MainONumber, 1000);
        QCOMPARE(f.session.SubONumber, 1001);
        // An NC run moves it on, one per tool.
        f.cboxNcData->click();
        QTest::mouseClick(f.bbtnStart, Qt::LeftButton);
        QTRY_VERIFY(!f.IsRunning());
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        QVERIFY(f.session.SubONumber > 1001);
    }

    void windowStaysLiveDuringARun()
    {
        // The run goes on in its worker thread: the caption and the progress bar show at once,
        // and the close button gives way to the cancel button until the run is over.
        TBorvane_Form& f = *m_form;
        DropSamplePlate();
        f.bbtnStart->click();
        QVERIFY(f.IsRunning());
        QCOMPARE(f.bbtnStart->text(), WindowText::Running);
        QVERIFY(f.bbtnCancelRun->isVisible() && !f.bbtnClose->isVisible());
        QVERIFY(f.pbRun->isEnabled());
        QVERIFY(!f.cboxText->isEnabled());
        // A drop during the run is refused.
        QVERIFY(!DropOn(f.lblInitMsg, {Local("/data/other.dxf")}));
        QTRY_VERIFY(!f.IsRunning());
        QCOMPARE(f.session.DxfFilePath, m_dir->filePath("plate.dxf"));
        QCOMPARE(f.bbtnStart->text(), WindowText::Start);
        QVERIFY(!f.bbtnCancelRun->isVisible() && f.bbtnClose->isVisible());
        QVERIFY(f.cboxText->isEnabled());
    }

    void cancelledRunLeavesNoOutput_data()
    {
        QTest::addColumn<bool>("byClosing");
        QTest::newRow("cancel button") << false;
        QTest::newRow("closing the window") << true;
    }

    void cancelledRunLeavesNoOutput()
    {
        // A drawing large enough that the run is still scanning when it is stopped: its reading
        // (on two threads) must outlast the clicks and the key press by far, also on a fast
        // machine under load.
        QFETCH(bool, byClosing);
        TBorvane_Form& f = *m_form;
        const QString drawing = m_dir->filePath("big.dxf");
        QVERIFY(WriteManyCircles(drawing, 1000000));
        QVERIFY(DropOn(f.lblInitMsg, {Local(drawing)}));
        f.cboxNcData->click();
        f.bbtnStart->click();
        QVERIFY(f.IsRunning());
        if (byClosing) {
            QVERIFY(!f.close()); // asks first (answered OK), then waits for the run to stop
            QCOMPARE(m_ui.messages, QStringList{WindowText::AskCancelOnClose});
            QCOMPARE(m_ui.modes, QList<int>{2});
        } else {
            QTest::keyClick(&f, Qt::Key_Escape);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!f.IsRunning(), 30000);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"big.dxf"});
        if (byClosing) {
            QTRY_VERIFY(!f.isVisible());
            QCOMPARE(m_ui.messages.size(), 1); // nothing more after the question
        } else {
            QVERIFY(f.isVisible());
            QCOMPARE(m_ui.messages.size(), 1);
            QVERIFY2(m_ui.messages[0].startsWith(WindowText::Cancelled), qPrintable(m_ui.messages[0]));
            QCOMPARE(f.bbtnStart->text(), WindowText::Start);
        }
    }

    void cancelWhileAnotherRunHoldsTheOutputs_data()
    {
        QTest::addColumn<bool>("byClosing");
        QTest::newRow("cancel button") << false;
        QTest::newRow("closing the window") << true;
    }

    void cancelWhileAnotherRunHoldsTheOutputs()
    {
        // Another run holds the drawing's outputs, so this run waits for them on its worker
        // thread. 中止 or closing ends the wait at once, not after the lock's whole wait, and
        // nothing is written.
        QFETCH(bool, byClosing);
        TBorvane_Form& f = *m_form;
        DropSamplePlate();
        const OutputLock otherRun(f.session.DxfFilePath);
        f.bbtnStart->click();
        QVERIFY(f.IsRunning());
        QTest::qWait(500); // the sample's scan is over long before: the run waits for the lock
        QVERIFY(f.IsRunning());
        QElapsedTimer sinceCancel;
        sinceCancel.start();
        if (byClosing)
            QVERIFY(!f.close()); // asks first (answered OK)
        else
            QTest::keyClick(&f, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!f.IsRunning(), 30000);
        // Far below the lock's own wait; a loose bound for a loaded machine.
        QVERIFY2(sinceCancel.elapsed() < std::chrono::milliseconds(OutputLock::kWait).count() - 2000,
                 qPrintable(QString::number(sinceCancel.elapsed())));
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{".borvane-lock", "plate.dxf"}));
        if (byClosing) {
            QTRY_VERIFY(!f.isVisible());
            QCOMPARE(m_ui.messages, QStringList{WindowText::AskCancelOnClose});
        } else {
            QCOMPARE(m_ui.messages.size(), 1);
            QVERIFY2(m_ui.messages[0].startsWith(WindowText::Cancelled), qPrintable(m_ui.messages[0]));
        }
    }

    void errorKindsInJapanese_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("error");   // errno of the system's reason, 0 for none
        QTest::addColumn<QString>("expected");
        QTest::newRow("cannot write, no permission") << int(ErrorKind::CannotWrite) << EACCES
                                                     << "書き込めません: /shop/plate.TXT（フォルダに書き込み権限がありません）";
        QTest::newRow("cannot write, disk full") << int(ErrorKind::CannotWrite) << ENOSPC
                                                 << "書き込めません: /shop/plate.TXT（ディスクの空きがありません）";
        QTest::newRow("cannot read, missing") << int(ErrorKind::CannotRead) << ENOENT
                                              << "読み込めません: /shop/plate.TXT（ファイルまたはフォルダがありません）";
        QTest::newRow("bad drawing") << int(ErrorKind::BadDrawing) << 0
                                     << "図面を読み取れません: /shop/plate.TXT の 12 行目付近（途中で切れているか、DXF 図面ではありません）";
        QTest::newRow("bad value") << int(ErrorKind::BadValue) << 0 << "入力が正しくありません（";
        QTest::newRow("out of memory") << int(ErrorKind::OutOfMemory) << 0
                                       << "メモリが足りません: /shop/plate.TXT（図面が大きすぎます）";
        QTest::newRow("other") << int(ErrorKind::Other) << 0 << "処理を続けられませんでした（";
    }

    void errorKindsInJapanese()
    {
        QFETCH(int, kind);
        QFETCH(int, error);
        QFETCH(QString, expected);
        const BorvaneError e(QStringLiteral("English text"), static_cast<ErrorKind>(kind), QStringLiteral("/shop/plate.TXT"),
                             kind == int(ErrorKind::BadDrawing) ? 12 : 0,
                             error ? QString::fromLocal8Bit(std::strerror(error)) : QString());
        const QString worded = WindowText::WordError(e);
        QVERIFY2(worded.startsWith(expected), qPrintable(worded));
    }

    void drawingRefusalsInJapanese_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder") << "folder" << "同じ名前のフォルダがあります";
        QTest::newRow("a pipe") << "fifo" << "普通のファイルではありません（パイプや装置など）";
    }

    void drawingRefusalsInJapanese()
    {
        // A drawing refused for what stands at its path is worded like the same cause of an
        // output, not with the scanner's English reason.
        QFETCH(QString, place);
        QFETCH(QString, reason);
        const QString path = m_dir->filePath(QStringLiteral("plate.dxf"));
        if (place == "folder")
            QVERIFY(QDir(m_dir->path()).mkpath("plate.dxf"));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        CircleLines memo;
        try {
            ScanDxfCircles(path, memo);
            QFAIL("the drawing was read");
        } catch (const BorvaneError& e) {
            QCOMPARE(WindowText::WordError(e), QStringLiteral("読み込めません: %1（%2）").arg(QDir::toNativeSeparators(path), reason));
        }
        QVERIFY(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
    }

    void runErrorShowsInTheMessageDialog()
    {
        // A text report whose name is taken by a folder: the run stops with the error worded
        // in Japanese, in the program's own message dialog, and the summary says what happened.
        TBorvane_Form& f = *m_form;
        f.SetInteraction(nullptr);
        f.ShowException = nullptr;
        DropSamplePlate();
        QVERIFY(QDir(m_dir->path()).mkpath("plate.TXT"));
        f.cboxExcel->click();
        QString text;
        RunAndReadTheFinalDialog(text);
        QVERIFY2(text.startsWith(WindowText::Failed), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("書き込めません: %1（同じ名前のフォルダがあります）").arg(m_dir->filePath("plate.TXT"))),
                 qPrintable(text));
    }

    void fileCausesInJapanese_data()
    {
        QTest::addColumn<QString>("place");    // what stands where the output goes
        QTest::addColumn<bool>("asWorkbook");  // the failure passed on as the workbook's
        QTest::addColumn<QString>("reason");
        for (const bool workbook : {false, true}) {
            const char* suffix = workbook ? ", workbook output" : "";
            QTest::addRow("a folder%s", suffix) << "folder" << workbook << "同じ名前のフォルダがあります";
            QTest::addRow("a pipe%s", suffix) << "fifo" << workbook << "普通のファイルではありません（パイプや装置など）";
            QTest::addRow("no name%s", suffix) << "" << workbook << "ファイル名がありません";
        }
    }

    void fileCausesInJapanese()
    {
        // A refusal of the file's own, not the system's, reaches the window as a typed cause,
        // also when the workbook layer passes it on as its own failure.
        QFETCH(QString, place);
        QFETCH(bool, asWorkbook);
        QFETCH(QString, reason);
        const QString path = place.isEmpty() ? QString() : m_dir->filePath("plate.xlsx");
        if (place == "folder")
            QVERIFY(QDir().mkpath(path));
        if (place == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QString worded;
        try {
            const AtomicFileWriter writer(path, AtomicFileWriter::Link::Replace);
            QFAIL("no error");
        } catch (const BorvaneError& e) {
            worded = asWorkbook ? WindowText::WordError(WorkbookError::FromOutputError(e)) : WindowText::WordError(e);
        }
        QCOMPARE(worded, QStringLiteral("書き込めません: %1（%2）").arg(path, reason));
    }

    void workbookErrorsShowInTheMessageDialog_data()
    {
        QTest::addColumn<QString>("kind");     // the template, as the workbook tests' helper makes it
        QTest::addColumn<QString>("workbook"); // the エクセル name
        QTest::addColumn<QString>("expected"); // %T the template, %O the output workbook
        QTest::newRow("no template") << "" << "plate.xlsx"
                                     << "エクセルのテンプレートを読み込めません: %T（ファイルまたはフォルダがありません）";
        QTest::newRow("a folder") << "folder" << "plate.xlsx"
                                  << "エクセルのテンプレートを読み込めません: %T（普通のファイルではありません（パイプや装置など））";
        QTest::newRow("not a zip") << "notzip" << "plate.xlsx" << "エクセルのテンプレートが .xlsx 形式のブックではありません: %T";
        QTest::newRow("encrypted or .xls") << "encrypted" << "plate.xlsx"
                                           << "エクセルのテンプレートを開けません: %T\nパスワードで保護されたブックまたは古い .xls 形式です。";
        QTest::newRow("not XML") << "malformed" << "plate.xlsx"
                                 << "エクセルのテンプレートが壊れています: %T（xl/worksheets/data.xml が正しい XML ではありません）";
        QTest::newRow("bad checksum") << "badcrc" << "plate.xlsx"
                                      << "エクセルのテンプレートが壊れています: %T（xl/styles.xml を取り出せません）";
        QTest::newRow("no Data sheet") << "nodata" << "plate.xlsx" << "エクセルのテンプレートにワークシート「Data」がありません: %T";
        QTest::newRow("shared formula") << "shared" << "plate.xlsx"
                                        << "エクセルのテンプレートのセル Data!B2 には、ほかのセルと共有する数式があるため書き込めません: %T";
        QTest::newRow("xlsm name, no macros") << "prefixed" << "plate.xlsm"
                                              << "エクセルファイルの名前が .xlsm ですが、テンプレート %T にはマクロがありません: %O";
    }

    void workbookErrorsShowInTheMessageDialog()
    {
        // Each failure of the Excel template or workbook ends the run with the file and the
        // reason in Japanese, in the program's own dialog, under the workbook that failed.
        QFETCH(QString, kind);
        QFETCH(QString, workbook);
        QFETCH(QString, expected);
        TBorvane_Form& f = *m_form;
        const QString templatePath = m_dir->filePath("template.xlsx");
        if (kind == "folder") {
            QVERIFY(QDir().mkpath(templatePath));
        } else if (!kind.isEmpty()) {
            MakeTemplate(kind, templatePath);
        }
        f.SetInteraction(nullptr);
        f.ShowException = nullptr;
        DropSamplePlate();
        f.session.ExcelTempFilePath = templatePath;
        f.editExcelFile->setText(workbook);
        f.cboxText->click(); // the workbook alone
        QString text;
        RunAndReadTheFinalDialog(text);
        QVERIFY2(text.startsWith(WindowText::Failed), qPrintable(text));
        QVERIFY2(text.contains(WindowText::SummaryFailed), qPrintable(text));
        expected.replace("%T", templatePath).replace("%O", m_dir->filePath(workbook));
        QVERIFY2(text.contains(expected), qPrintable(text + "\n--- expected ---\n" + expected));
        QVERIFY2(!text.contains("workbook") && !text.contains("Cannot"), qPrintable(text)); // no English
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
                 kind.isEmpty() || kind == "folder" ? QStringList{"plate.dxf"} : (QStringList{"plate.dxf", "template.xlsx"}));
    }

    void summaryTellsTheSplitMergedRangesAndTheWorkbooksName_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("workbook");
        QTest::addColumn<int>("unmerged");
        // The sample's nine holes fill rows 2 to 10: A3:C3 and A10:C10 are crossed, E1:F1 is not.
        QTest::newRow("merged ranges") << "merged" << "plate.xlsx" << 2;
        // A macro-enabled template gives an .xlsm workbook, and the summary names that one.
        QTest::newRow("macro template") << "macro" << "plate.xlsm" << 0;
    }

    void summaryTellsTheSplitMergedRangesAndTheWorkbooksName()
    {
        QFETCH(QString, kind);
        QFETCH(QString, workbook);
        QFETCH(int, unmerged);
        TBorvane_Form& f = *m_form;
        const QString templatePath = m_dir->filePath("template.xlsx");
        MakeTemplate(kind, templatePath); // openpyxl for merged cells
        DropSamplePlate();
        f.session.ExcelTempFilePath = templatePath;
        f.cboxText->click(); // the workbook alone
        QTest::mouseClick(f.bbtnStart, Qt::LeftButton);
        QTRY_VERIFY(!f.IsRunning());
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        QCOMPARE(m_ui.messages.size(), 1);
        const QString summary = m_ui.messages[0];
        QVERIFY2(summary.startsWith(WindowText::Succeeded), qPrintable(summary));
        QVERIFY2(summary.contains(WindowText::OutputWorkbook + ": " + m_dir->filePath(workbook)), qPrintable(summary));
        QVERIFY(QFile::exists(m_dir->filePath(workbook)));
        QCOMPARE(summary.contains(WindowText::UnmergedRanges.arg(unmerged)), unmerged > 0);
        QVERIFY2(!summary.contains(QStringLiteral("結合セル")) || unmerged > 0, qPrintable(summary));
    }

    void oNumbersPastTheLimitAreRefusedBeforeWriting_data()
    {
        QTest::addColumn<QString>("mainNumber");
        QTest::addColumn<QString>("subNumber");
        QTest::addColumn<bool>("refused");
        // Three diameters: sub programs sub … sub + 2.
        QTest::newRow("9997 ends at 9999") << "1000" << "9997" << false;
        QTest::newRow("9998 would reach 10000") << "1000" << "9998" << true;
        QTest::newRow("main 9999, sub follows") << "9999" << "9999" << true;
    }

    void oNumbersPastTheLimitAreRefusedBeforeWriting()
    {
        QFETCH(QString, mainNumber);
        QFETCH(QString, subNumber);
        QFETCH(bool, refused);
        TBorvane_Form& f = *m_form;
        QVERIFY(WriteManyCircles(m_dir->filePath("plate.dxf"), 6));
        QVERIFY(DropOn(f.lblInitMsg, {Local(m_dir->filePath("plate.dxf"))}));
        f.cboxNcData->click();
        f.leditONumber->setText(mainNumber);
        f.leditSubONumber->setText(subNumber);
        f.Guarded([&] { f.leditONumberExit(); });
        QTest::mouseClick(f.bbtnStart, Qt::LeftButton);
        QTRY_VERIFY(!f.IsRunning());
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        QCOMPARE(m_ui.messages.size(), 1);
        const QStringList written = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QSettings settings(QStringLiteral("borvane"), QStringLiteral("borvane"));
        if (refused) {
            QVERIFY2(m_ui.messages[0].contains("9999"), qPrintable(m_ui.messages[0]));
            QVERIFY2(m_ui.messages[0].contains(QStringLiteral("O番号")), qPrintable(m_ui.messages[0]));
            QCOMPARE(written, QStringList{"plate.dxf"});
            QCOMPARE(f.session.SubONumber, f.leditSubONumber->text().toInt()); // nothing moved
        } else {
            QVERIFY2(m_ui.messages[0].startsWith(WindowText::Succeeded), qPrintable(m_ui.messages[0]));
            QVERIFY(QFile::exists(m_dir->filePath("NcData/O9999")));
        }
        // A refused run's numbers are not kept, neither after the run nor when the window
        // closes; an accepted run's are.
        QVERIFY(f.close());
        const int keptSub = settings.value(QStringLiteral("Output/SubONumber")).toInt();
        const int keptMain = settings.value(QStringLiteral("Output/MainONumber")).toInt();
        if (refused)
            QVERIFY2(keptSub != subNumber.toInt() || keptMain != mainNumber.toInt(),
                     qPrintable(QStringLiteral("%1 %2 kept").arg(keptMain).arg(keptSub)));
        else
            QCOMPARE(keptSub, f.session.SubONumber);
        settings.clear();
    }

    void summaryListsTheONumbersWritten()
    {
        // The final message names the programs by their O-numbers: the main program's, and
        // the first and last sub program's.
        TBorvane_Form& f = *m_form;
        QVERIFY(WriteManyCircles(m_dir->filePath("plate.dxf"), 6)); // three diameters
        QVERIFY(DropOn(f.lblInitMsg, {Local(m_dir->filePath("plate.dxf"))}));
        f.cboxText->click();
        f.cboxExcel->click();
        f.cboxNcData->click();
        f.leditSubONumber->setText("2001");
        f.Guarded([&] { f.leditONumberExit(); });
        QTest::mouseClick(f.bbtnStart, Qt::LeftButton);
        QTRY_VERIFY(!f.IsRunning());
        QCOMPARE(m_ui.messages.size(), 1);
        QVERIFY2(m_ui.messages[0].contains(QStringLiteral("%1: %2（メイン O1000、サブ O2001–O2003）")
                                               .arg(WindowText::OutputNcPrograms, m_dir->filePath("NcData"))),
                 qPrintable(m_ui.messages[0]));
        QVERIFY(QFile::exists(m_dir->filePath("NcData/O2003")) && !QFile::exists(m_dir->filePath("NcData/O2004")));
        QSettings(QStringLiteral("borvane"), QStringLiteral("borvane")).clear();
    }

    void captionEndsWhenTheResultIsShown()
    {
        // While the final message is up, the run is over: 円座標取出し again, the close button back.
        TBorvane_Form& f = *m_form;
        DropSamplePlate();
        f.cboxExcel->click();
        QString caption;
        bool closeShown = false;
        m_ui.onMessage = [&](const QString&) {
            caption = f.bbtnStart->text();
            closeShown = f.bbtnClose->isVisible() && !f.bbtnCancelRun->isVisible();
        };
        QTest::mouseClick(f.bbtnStart, Qt::LeftButton);
        QTRY_VERIFY(!f.IsRunning());
        QCOMPARE(m_ui.messages.size(), 1);
        QCOMPARE(caption, WindowText::Start);
        QVERIFY(closeShown);
        m_ui.onMessage = nullptr;
    }

private:
    // A template made by the workbook tests' helper.
    static void MakeTemplate(const QString& kind, const QString& path)
    {
        QProcess python;
        python.start("/usr/bin/python3", {BORVANE_XLSX_TOOL, "make", kind, path});
        QVERIFY(python.waitForFinished(60000));
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    }

    // Starts the run with the program's own dialogs in place and reads its final message.
    void RunAndReadTheFinalDialog(QString& text)
    {
        TBorvane_Form& f = *m_form;
        ModalAnswer answer([&](QWidget* w) {
            auto* dlg = qobject_cast<TqMessageDlg*>(w);
            QVERIFY2(dlg, w->metaObject()->className());
            text = dlg->reditMsg->toPlainText();
            dlg->bbtnOK->click();
        });
        QTest::mouseClick(f.bbtnStart, Qt::LeftButton);
        QTRY_VERIFY(!f.IsRunning());
        QTRY_VERIFY(answer.answered);
    }

    // The sample drawing, copied into the test's folder and dropped on the window.
    void DropSamplePlate()
    {
        QVERIFY(QFile::copy(QStringLiteral(BORVANE_SOURCE_DIR "/examples/plate.dxf"), m_dir->filePath("plate.dxf")));
        QVERIFY(DropOn(m_form->lblInitMsg, {Local(m_dir->filePath("plate.dxf"))}));
    }

    std::unique_ptr<TBorvane_Form> m_form;
    ScriptedInteraction m_ui;
    QStringList m_errors;
    std::unique_ptr<QTemporaryDir> m_dir; // a fresh one for every test
    QTemporaryDir m_config;
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
