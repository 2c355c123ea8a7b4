// The window before any run: its controls, their layout, menus, settings and closing.

#include "WindowFixture.h"

#include "dialogs/UserGuide.h"

#include <QScreen>
#include <QTextBrowser>

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

class TestWindowControls : public WindowFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SetUpCase(); }
    void init() { SetUp(); }
    void cleanup() { TearDown(); }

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

    void closingFreesTheBlockReader()
    {
        TBorvane_Form& f = *m_form;
        QVERIFY(f.close());
        QVERIFY(!f.session.NcXYZ);
        QVERIFY(f.session.Placeholders.isEmpty());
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

    // 機械設定: none chosen, or a preset (its file beside the templates read in its place); the
    // choice goes into the run's inputs and is kept for the next session.
    void machineProfileChosenAndKept()
    {
        {
            TBorvane_Form& f = *m_form;
            QCOMPARE(f.cmbMachine->count(), 4);
            QCOMPARE(f.cmbMachine->currentData().toString(), QString());
            QVERIFY(!f.CurrentRunInputs().Machine);
            f.cmbMachine->setCurrentIndex(f.cmbMachine->findData(QStringLiteral("brother")));
            QCOMPARE(f.cmbMachine->currentText(), QStringLiteral("ブラザー型"));
            const RunInputs in = f.CurrentRunInputs();
            QVERIFY(in.Machine);
            QCOMPARE(in.Machine->repeat, RepeatWord::L0);
            QVERIFY(f.close());
        }
        m_form.reset();
        TBorvane_Form restarted;
        restarted.SetInteraction(&m_ui);
        QVERIFY(restarted.FormCreate(QCoreApplication::applicationDirPath()));
        restarted.RestoreSettings();
        QCOMPARE(restarted.cmbMachine->currentData().toString(), QStringLiteral("brother"));
        QSettings(QStringLiteral("borvane"), QStringLiteral("borvane")).clear();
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
};

QTEST_MAIN(TestWindowControls)
#include "tst_window_controls.moc"
