// A run from the window: starting it, the memo, the window during the run, cancelling, and the end.

#include "WindowFixture.h"

#include <QStatusBar>

class TestWindowRun : public WindowFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SetUpCase(); }
    void init() { SetUp(); }
    void cleanup() { TearDown(); }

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
        // The run tells the window once it waits for the lock; the cancel comes during that wait.
        QTRY_COMPARE_WITH_TIMEOUT(f.statusBar()->currentMessage(), WindowText::WaitingForOutputs, 30000);
        QVERIFY(f.IsRunning());
        QElapsedTimer sinceCancel;
        sinceCancel.start();
        if (byClosing)
            QVERIFY(!f.close()); // asks first (answered OK)
        else
            QTest::keyClick(&f, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!f.IsRunning(), 30000);
        if (!byClosing)
            QVERIFY(f.statusBar()->currentMessage().isEmpty()); // the wait is over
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
};

QTEST_MAIN(TestWindowRun)
#include "tst_window_run.moc"
