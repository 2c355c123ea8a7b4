// How a drawing reaches the window: drops, the command line, the open dialog and the recent drawings, and the paths derived from it.

#include "WindowFixture.h"

class TestWindowDrops : public WindowFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SetUpCase(); }
    void init() { SetUp(); }
    void cleanup() { TearDown(); }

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
};

QTEST_MAIN(TestWindowDrops)
#include "tst_window_drops.moc"
