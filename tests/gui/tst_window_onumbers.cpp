// The NC programs' O-numbers: the edits' rules, and runs refused or written by them.

#include "WindowFixture.h"

class TestWindowONumbers : public WindowFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SetUpCase(); }
    void init() { SetUp(); }
    void cleanup() { TearDown(); }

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
};

QTEST_MAIN(TestWindowONumbers)
#include "tst_window_onumbers.moc"
