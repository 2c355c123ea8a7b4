#include "app/Borvane_Form.h"
#include "dialogs/ABOUT.h"
#include "dialogs/MessageDlg.h"

#include "DropHelper.h"
#include "ModalHelper.h"
#include "EnvironmentVariable.h"
#include "ScriptedInteraction.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include <memory>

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
        QCOMPARE(Borvane_Form, nullptr);
    }

    void startState()
    {
        TBorvane_Form& f = *m_form;
        QCOMPARE(Borvane_Form, &f);
        QCOMPARE(f.windowTitle(), QStringLiteral("Borvane_Form Ver1.1 "));
        QCOMPARE(f.centralWidget()->size(), QSize(471, 291));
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
        QVERIFY(!f.editDxfFilePath->isEnabled());
        QCOMPARE(f.editDxfFilePath->text(), QStringLiteral(" Drop the DXF_FILE."));
        // The memo lies right of the designed client area.
        QVERIFY(f.Memo1->geometry().left() >= f.centralWidget()->width());
        QVERIFY(f.bbtnStart->isDefault());
        QCOMPARE(f.About1->text(), QStringLiteral("About"));
    }

    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("designed");
        QTest::newRow("Panel1") << "Panel1" << "ClientArea" << QRect(0, 0, 470, 129);
        QTest::newRow("sbtnExplorerOpen") << "sbtnExplorerOpen" << "Panel1" << QRect(416, 4, 39, 38);
        QTest::newRow("lblExcelFile") << "lblExcelFile" << "Panel1" << QRect(255, 72, 45, 16);
        QTest::newRow("lblInitMsg") << "lblInitMsg" << "Panel1" << QRect(79, 48, 237, 40);
        QTest::newRow("lblTextFile") << "lblTextFile" << "Panel1" << QRect(8, 72, 45, 16);
        QTest::newRow("editDxfFilePath") << "editDxfFilePath" << "Panel1" << QRect(8, 18, 402, 24);
        QTest::newRow("editExcelFile") << "editExcelFile" << "Panel1" << QRect(255, 94, 200, 24);
        QTest::newRow("editTextFile") << "editTextFile" << "Panel1" << QRect(8, 94, 200, 24);
        QTest::newRow("Panel2") << "Panel2" << "ClientArea" << QRect(0, 130, 470, 160);
        QTest::newRow("bbtnStart") << "bbtnStart" << "Panel2" << QRect(8, 105, 320, 50);
        QTest::newRow("bbtnClose") << "bbtnClose" << "Panel2" << QRect(334, 105, 125, 50);
        QTest::newRow("cboxText") << "cboxText" << "Panel2" << QRect(8, 8, 57, 17);
        QTest::newRow("cboxExcel") << "cboxExcel" << "Panel2" << QRect(8, 43, 65, 17);
        QTest::newRow("pnlNcData") << "pnlNcData" << "Panel2" << QRect(100, 5, 360, 95);
        QTest::newRow("leditNcDir") << "leditNcDir" << "pnlNcData" << QRect(67, 10, 140, 24);
        QTest::newRow("leditONumber") << "leditONumber" << "pnlNcData" << QRect(60, 60, 129, 24);
        QTest::newRow("leditSubONumber") << "leditSubONumber" << "pnlNcData" << QRect(210, 60, 129, 24);
        QTest::newRow("cboxNcData") << "cboxNcData" << "Panel2" << QRect(8, 80, 65, 17);
        QTest::newRow("Memo1") << "Memo1" << "ClientArea" << QRect(471, 0, 200, 211);
    }

    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, designed);
        auto* w = m_form->findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(w->parentWidget()->objectName(), parent);
        QCOMPARE(w->pos(), designed.topLeft());
        QCOMPARE(w->height(), designed.height());
        // Captions may widen a label or check box; nothing shrinks.
        QVERIFY2(w->width() >= designed.width(), qPrintable(QString::number(w->width())));
        if (!qobject_cast<QLabel*>(w) && !qobject_cast<QCheckBox*>(w))
            QCOMPARE(w->width(), designed.width());
    }

    void dropOfAFile()
    {
        TBorvane_Form& f = *m_form;
        const QString dxf = m_dir->filePath("plate.dxf");
        Touch(dxf);
        f.editTextFile->setText("typed.TXT");
        f.editExcelFile->setText("typed.xlsx");
        f.Memo1->setPlainText("R002.500 X10.000 Y20.000");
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
        QVERIFY(f.Memo1->toPlainText().isEmpty());
        for (QWidget* w : std::initializer_list<QWidget*>{f.editDxfFilePath, f.editTextFile, f.editExcelFile,
                                                          f.lblTextFile, f.lblExcelFile, f.bbtnStart})
            QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
        QVERIFY(!f.lblInitMsg->isVisible());
        QVERIFY(!f.editDxfFilePath->isEnabled());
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
    }

    void dropOverAnEditInsertsNoText_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("text file edit") << "editTextFile";
        QTest::newRow("excel file edit") << "editExcelFile";
        QTest::newRow("NC folder edit") << "leditNcDir";
        QTest::newRow("memo") << "Memo1";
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
        if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
            w = memo->viewport();
        QVERIFY(DropOn(w, {Local("/data/new.dxf")}));
        QCOMPARE(f.session.DxfFilePath, QStringLiteral("/data/new.dxf"));
        QCOMPARE(f.editTextFile->text(), QStringLiteral("new.TXT")); // the drop replaces what was typed
        QCOMPARE(f.editExcelFile->text(), QStringLiteral("new.xlsx"));
        QCOMPARE(f.leditNcDir->text(), QStringLiteral("NcData"));
        QVERIFY(f.Memo1->toPlainText().isEmpty());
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
            QVERIFY2(m_errors[0].contains(error) && m_errors[0].contains("not a valid integer"), qPrintable(m_errors[0]));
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
        // The real display: an error box with the text, and the program goes on.
        TBorvane_Form& f = *m_form;
        f.ShowException = nullptr;
        f.cboxNcData->click();
        f.leditSubONumber->clear();
        QString boxText;
        ModalAnswer answer([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            boxText = box->text();
            QCOMPARE(box->icon(), QMessageBox::Critical);
            box->accept();
        });
        f.Guarded([&] { f.leditONumberExit(); });
        QVERIFY(answer.answered);
        QVERIFY2(boxText.contains("not a valid integer"), qPrintable(boxText));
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
        const bool ran = !m_errors.isEmpty() || !m_ui.messages.isEmpty();
        QCOMPARE(ran, starts);
        if (starts)
            QCOMPARE(m_errors.size() + m_ui.messages.size(), 1);
        // Enter does not leave the edit: the rules did not rewrite it.
        QCOMPARE(f.leditONumber->text(), QStringLiteral("25"));
        QCOMPARE(f.bbtnStart->text(), kStartCaption);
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

    void fileOpenErrorBox()
    {
        TBorvane_Form& f = *m_form;
        f.SetInteraction(nullptr);
        QString title, text;
        QList<QAbstractButton*> buttons;
        ModalAnswer answer([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            buttons = box->buttons();
            box->accept();
        });
        f.Interaction().ShowFileOpenError("/work/plate.dxf cannot be opened.");
        QVERIFY(answer.answered);
        QCOMPARE(title, QStringLiteral("File Open Error"));
        QCOMPARE(text, QStringLiteral("/work/plate.dxf cannot be opened."));
        QCOMPARE(buttons.size(), 1);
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
        QCOMPARE(ui.messages, message.isEmpty() ? QStringList{} : QStringList{message});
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

    void memoIsRefilledFromTheScan()
    {
        TBorvane_Form& f = *m_form;
        f.Memo1->setPlainText("old");
        f.session.Memo.clear();
        const int lines = 200000;
        for (int i = 0; i < lines; ++i)
            f.session.Memo.append(i % 2 ? "R002.500 X10.000 Y20.000" : "R010.000 X-5.250 Y0.000");
        f.RefillMemo();
        QCOMPARE(f.Memo1->document()->blockCount(), lines);
        QCOMPARE(f.Memo1->document()->firstBlock().text(), QStringLiteral("R010.000 X-5.250 Y0.000"));
        QCOMPARE(f.Memo1->document()->lastBlock().text(), QStringLiteral("R002.500 X10.000 Y20.000"));
        f.session.Memo.clear();
        f.RefillMemo();
        QVERIFY(f.Memo1->toPlainText().isEmpty());
    }

    void startButtonRunsTheDrawing()
    {
        TBorvane_Form& f = *m_form;
        QVERIFY(QFile::copy(QStringLiteral(BORVANE_SOURCE_DIR "/examples/plate.dxf"), m_dir->filePath("plate.dxf")));
        QVERIFY(DropOn(f.lblInitMsg, {Local(m_dir->filePath("plate.dxf"))}));
        f.cboxExcel->click();
        QTest::mouseClick(f.bbtnStart, Qt::LeftButton);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        QCOMPARE(m_ui.messages, QStringList{kSucceededMessage});
        QCOMPARE(f.Memo1->document()->blockCount(), 9); // nine circles; the arc is no hole
        QVERIFY(QFile::exists(m_dir->filePath("plate.TXT")));
        QCOMPARE(f.bbtnStart->text(), kStartCaption);

        // 円弧中心も含める, off by default, lists the arc's centre too.
        QVERIFY(!f.cboxArcs->isChecked());
        QCOMPARE(f.cboxArcs->text(), QStringLiteral("円弧中心も含める"));
        f.cboxArcs->click();
        QTest::mouseClick(f.bbtnStart, Qt::LeftButton);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        QCOMPARE(f.Memo1->document()->blockCount(), 10);
    }

private:
    std::unique_ptr<TBorvane_Form> m_form;
    ScriptedInteraction m_ui;
    QStringList m_errors;
    std::unique_ptr<QTemporaryDir> m_dir; // a fresh one for every test
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
