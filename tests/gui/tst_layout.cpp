// The window and the dialogs on their layouts, run once per screen and QT_SCALE_FACTOR (a
// laptop's 1366 x 768 at 100 %, 1920 x 1080 at 100 %, 150 % and 200 %) with the Japanese fonts
// of the machine: nothing overlaps, no text is cut off, everything fits the screen and can be
// reached, and the list and the map take the room the window is enlarged by.
#include "app/Borvane_Form.h"
#include "app/CircleLinesView.h"
#include "app/HoleMapWindow.h"
#include "app/Messages.h"
#include "dialogs/ABOUT.h"
#include "dialogs/MessageDlg.h"
#include "dialogs/ToolTableDialog.h"
#include "dialogs/UserGuide.h"

#include "LayoutCheck.h"
#include "ModalHelper.h"
#include "DropHelper.h"
#include "ScriptedInteraction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <memory>

class TestLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        qInfo("QT_SCALE_FACTOR=%s, device pixel ratio %.2f, screen %dx%d", qgetenv("QT_SCALE_FACTOR").constData(),
              qApp->devicePixelRatio(), screen.width(), screen.height());
        QVERIFY(m_dir.isValid());
        QVERIFY(QFile::copy(QStringLiteral(BORVANE_SOURCE_DIR "/examples/plate.dxf"), m_dir.filePath("plate.dxf")));
    }

    void init()
    {
        m_form = std::make_unique<TBorvane_Form>();
        m_form->SetInteraction(&m_ui);
        QVERIFY(m_form->FormCreate(QCoreApplication::applicationDirPath()));
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    void cleanup() { m_form.reset(); }

    void mainWindowStates_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<bool>("nc");
        QTest::addColumn<bool>("text");
        QTest::newRow("before a drop") << false << false << true;
        QTest::newRow("after a drop") << true << false << true;
        QTest::newRow("after a drop, the NC panel shown") << true << true << true;
        QTest::newRow("the NC panel alone") << true << true << false;
    }

    void mainWindowStates()
    {
        QFETCH(bool, dropped);
        QFETCH(bool, nc);
        QFETCH(bool, text);
        TBorvane_Form& f = *m_form;
        f.cboxTextClick(); // the names show as after a restart
        f.cboxExcelClick();
        if (dropped) {
            QVERIFY(DropOn(f.Panel1, {QUrl::fromLocalFile(m_dir.filePath("plate.dxf"))}));
            QTRY_VERIFY(!f.IsRunning()); // the reading's counts are shown under the path
        }
        if (nc)
            f.cboxNcData->click();
        if (!text)
            f.cboxText->click();
        QApplication::processEvents(); // the layout follows the texts shown
        QVERIFY(f.Memo1->isVisible());
        QCOMPARE(f.pnlNcData->isVisible(), nc);
        const QStringList overlaps = Overlaps(&f);
        QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join('\n')));
        const QStringList clipped = ClippedTexts(&f);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
        // The window as first shown fits its controls: its size is its layout's.
        QVERIFY(f.width() >= f.minimumSizeHint().width() && f.height() >= f.minimumSizeHint().height());
    }

    // On this screen, placed at its corner as a window manager places it: the drawing's line,
    // the start and close buttons in sight as the window opens and maximised, and every option
    // inside the screen and reachable (the options scroll where the screen is low).
    void fitsTheScreenAndEveryOptionIsReachable()
    {
        TBorvane_Form& f = *m_form;
        QVERIFY(DropOn(f.Panel1, {QUrl::fromLocalFile(m_dir.filePath("plate.dxf"))}));
        QTRY_VERIFY(!f.IsRunning());
        f.cboxNcData->click(); // the NC panel too
        const QRect screen = f.screen()->availableGeometry();
        f.move(screen.topLeft());
        QTRY_COMPARE(f.frameGeometry().topLeft(), screen.topLeft());
        for (const bool maximised : {false, true}) {
            if (maximised) {
                f.showMaximized();
                QTRY_VERIFY(f.isMaximized());
                QTRY_VERIFY(f.frameGeometry().height() >= screen.height() - 2);
            }
            const QString state = maximised ? QStringLiteral("maximised: ") : QString();
            QVERIFY2(screen.contains(f.frameGeometry()),
                     qPrintable(state + QStringLiteral("window %1x%2 on a screen of %3x%4")
                                            .arg(f.frameGeometry().width()).arg(f.frameGeometry().height())
                                            .arg(screen.width()).arg(screen.height())));
            for (QWidget* w : std::initializer_list<QWidget*>{f.editDxfFilePath, f.bbtnStart, f.bbtnClose})
                QVERIFY2(Reachable(f, w, screen), qPrintable(state + w->objectName() + " is not in sight"));
            for (QWidget* w : std::initializer_list<QWidget*>{f.cboxArcs, f.cmbOrder, f.cboxTools, f.btnTools, f.editThickness,
                                                             f.cboxText, f.cboxExcel, f.cboxNcData, f.leditNcDir,
                                                             f.leditONumber, f.leditSubONumber}) {
                f.scrOptions->ensureWidgetVisible(w);
                QApplication::processEvents();
                QVERIFY2(Reachable(f, w, screen), qPrintable(state + w->objectName() + " cannot be reached"));
                const QRect inView(f.scrOptions->viewport()->mapToGlobal(QPoint(0, 0)), f.scrOptions->viewport()->size());
                QVERIFY2(inView.contains(GlobalRect(w)), qPrintable(state + w->objectName() + " is cut by the scrolling"));
            }
            // The O-number captions stay on their fields, however tall the panel.
            for (QLineEdit* edit : {f.leditONumber, f.leditSubONumber}) {
                auto* caption = f.findChild<QLabel*>(edit->objectName() + "Label");
                QVERIFY(caption);
                const int gap = GlobalRect(edit).top() - GlobalRect(caption).bottom();
                QVERIFY2(gap >= 0 && gap < caption->fontMetrics().height(),
                         qPrintable(state + QStringLiteral("%1 stands %2 px above its field").arg(caption->text()).arg(gap)));
            }
            const QStringList overlaps = Overlaps(&f);
            QVERIFY2(overlaps.isEmpty(), qPrintable(state + overlaps.join('\n')));
        }
    }

    // A long line under the path (an error, a long folder name) is cut short with its whole
    // text in the tooltip: the window keeps its width.
    void aLongMessageKeepsTheWindowsWidth()
    {
        TBorvane_Form& f = *m_form;
        const int width = f.width(), least = f.minimumSizeHint().width();
        const QString longText = QStringLiteral("読み込めません: /home/user/") + QString(160, QChar(u'図')) + QStringLiteral("/plate.dxf");
        f.lblUnassigned->setText(longText);
        f.lblScanSummary->setText(longText);
        QApplication::processEvents();
        QCOMPARE(f.width(), width);
        QCOMPARE(f.minimumSizeHint().width(), least);
        QCOMPARE(f.lblUnassigned->text(), longText); // whole, for the tooltip
        const QStringList clipped = ClippedTexts(&f);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
    }

    // The hole map opens beside the window where there is room, and within the screen always;
    // the tool table's editor and the guide within the screen too.
    void otherWindowsWithinTheScreen()
    {
        TBorvane_Form& f = *m_form;
        const QRect screen = f.screen()->availableGeometry();
        f.move(screen.topLeft());
        QTRY_COMPARE(f.frameGeometry().topLeft(), screen.topLeft());
        f.HoleMap1Click();
        QVERIFY(QTest::qWaitForWindowExposed(f.holeMap));
        QVERIFY2(screen.contains(f.holeMap->frameGeometry()),
                 qPrintable(QStringLiteral("map at %1,%2 %3x%4").arg(f.holeMap->frameGeometry().x()).arg(f.holeMap->frameGeometry().y())
                                .arg(f.holeMap->frameGeometry().width()).arg(f.holeMap->frameGeometry().height())));
        if (screen.right() - f.frameGeometry().right() >= f.holeMap->minimumSizeHint().width() + 16 * f.fontMetrics().height() + 20)
            QVERIFY(f.holeMap->frameGeometry().left() > f.frameGeometry().right());
        // Its legend and drawing: the canvas as large as the window leaves it.
        QVERIFY(f.holeMap->canvas->width() > 0 && f.holeMap->canvas->height() > 0);

        ToolTableDialog tools(m_dir.filePath("tools.csv"), QCoreApplication::applicationDirPath() + QStringLiteral("/tools.csv"), &f);
        tools.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tools));
        QVERIFY(tools.frameGeometry().width() <= screen.width() && tools.frameGeometry().height() <= screen.height());
        const QStringList clipped = ClippedTexts(&tools);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
        // The name column wide enough for a Japanese name.
        const int name = 13; // the file's column "name"
        QVERIFY(tools.table()->columnWidth(name) >= tools.fontMetrics().horizontalAdvance(QStringLiteral("ドリル φ10.5 超硬")));
        tools.close();

        UserGuideWindow guide(&f);
        guide.show();
        QVERIFY(QTest::qWaitForWindowExposed(&guide));
        QVERIFY(guide.frameGeometry().width() <= screen.width() && guide.frameGeometry().height() <= screen.height());
    }

    // Where the map opens beside a window: right, left, narrowed to the wider side, over it.
    void placeBeside_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("room on the right") << QRect(0, 0, 600, 500) << QRect(600, 0, 700, 500);
        QTest::newRow("room on the left") << QRect(700, 100, 600, 500) << QRect(0, 100, 700, 500);
        QTest::newRow("narrowed to the right") << QRect(0, 0, 800, 500) << QRect(800, 0, 566, 500);
        QTest::newRow("narrowed to the left") << QRect(500, 0, 800, 500) << QRect(0, 0, 500, 500);
        QTest::newRow("over the window, on the screen") << QRect(200, 400, 1000, 500) << QRect(0, 268, 700, 500);
    }

    void placeBeside()
    {
        QFETCH(QRect, anchor);
        QFETCH(QRect, expected);
        QCOMPARE(PlaceBeside(anchor, QRect(0, 0, 1366, 768), QSize(700, 500), QSize(400, 300)), expected);
    }

    void enlargingTheWindowEnlargesTheList()
    {
        TBorvane_Form& f = *m_form;
        const QSize list = f.Memo1->size();
        const QSize panel = f.Panel1->size();
        f.resize(f.width() + 200, f.height() + 150);
        QTRY_VERIFY(f.Memo1->width() >= list.width() + 200 - 2);
        QVERIFY2(f.Memo1->height() >= list.height() + 150 - 2, qPrintable(QString::number(f.Memo1->height())));
        QCOMPARE(f.Panel1->width(), panel.width()); // the panels keep their size
        QVERIFY(Overlaps(&f).isEmpty());
        // Smaller than its layout allows it cannot be made.
        f.resize(50, 50);
        QApplication::processEvents();
        QVERIFY(f.width() >= f.minimumSizeHint().width());
        const QStringList clipped = ClippedTexts(&f);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
    }

    void theMapGrowsWithItsWindow()
    {
        TBorvane_Form& f = *m_form;
        f.HoleMap1Click();
        QVERIFY(f.holeMap);
        QVERIFY(QTest::qWaitForWindowExposed(f.holeMap));
        const QSize canvas = f.holeMap->canvas->size();
        f.holeMap->resize(f.holeMap->width() + 160, f.holeMap->height() + 120);
        QTRY_COMPARE(f.holeMap->canvas->size(), canvas + QSize(160, 120));
    }

    void oneHoleMapEntryAndNamedIconButtons()
    {
        TBorvane_Form& f = *m_form;
        int entries = 0;
        for (QAction* action : f.menuBar()->actions())
            entries += action->text().remove('&') == QStringLiteral("穴位置図");
        QCOMPARE(entries, 1);
        QVERIFY(!f.menuBar()->cornerWidget(Qt::TopRightCorner));
        for (QAbstractButton* button : f.findChildren<QAbstractButton*>())
            if (button->text().isEmpty() && !button->objectName().startsWith("qt_") && !button->objectName().isEmpty())
                QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->objectName() + " has neither text nor tooltip"));
        // The input options stand apart from the outputs.
        QVERIFY(f.grpInputOptions->isAncestorOf(f.cboxArcs));
        QVERIFY(f.grpInputOptions->isAncestorOf(f.cmbOrder));
        QVERIFY(!f.Panel2->isAncestorOf(f.cboxArcs));
        // The path is read-only, not disabled: it reads in the normal colours.
        QVERIFY(f.editDxfFilePath->isEnabled() && f.editDxfFilePath->isReadOnly());
    }

    void messageDialog_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        QTest::newRow("one short line, OK") << QStringLiteral("中止しました。") << 1;
        QTest::newRow("a question, OK and Cancel") << WindowText::AskCancelOnClose << 2;
        QTest::newRow("the templates, three buttons")
            << WindowText::WordMissingTemplates(true, QStringLiteral("/opt/borvane/bin/Excel/Circle.xlsx"), "/opt/borvane/bin")
            << 3;
    }

    void messageDialog()
    {
        QFETCH(QString, text);
        QFETCH(int, mode);
        QStringList overlaps, clipped;
        bool plainFlags = false, allLinesWhole = false;
        ModalAnswer answer([&](QWidget* w) {
            auto* dlg = qobject_cast<TqMessageDlg*>(w);
            QVERIFY(dlg);
            QVERIFY(QTest::qWaitForWindowExposed(dlg));
            overlaps = Overlaps(dlg);
            clipped = ClippedTexts(dlg);
            plainFlags = !(dlg->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
            // The box opens wide enough for its lines, as far as the screen allows.
            const int lines = int(text.count('\n')) + 1;
            allLinesWhole = dlg->reditMsg->document()->lineCount() == lines ||
                            dlg->width() >= dlg->screen()->availableGeometry().width() * 2 / 3 - 40;
            dlg->bbtnOK->click();
        });
        ShowMessageDialog(m_form.get(), text, 0, 0, mode);
        QVERIFY(answer.answered);
        QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join('\n')));
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
        QVERIFY(plainFlags);
        QVERIFY(allLinesWhole);
    }

    void aboutBox()
    {
        QStringList overlaps, clipped;
        bool plainFlags = false;
        ModalAnswer answer([&](QWidget* w) {
            auto* box = qobject_cast<TqAboutBox*>(w);
            QVERIFY(box);
            QVERIFY(QTest::qWaitForWindowExposed(box));
            overlaps = Overlaps(box);
            clipped = ClippedTexts(box);
            plainFlags = !(box->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
            box->OKButton->click();
        });
        m_form->About1->trigger();
        QVERIFY(answer.answered);
        QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join('\n')));
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
        QVERIFY(plainFlags);
    }

private:
    // In sight on the screen and not hidden: the control itself is what a click at its middle hits.
    static bool Reachable(TBorvane_Form& f, QWidget* w, const QRect& screen)
    {
        if (!w->isVisible() || !screen.contains(GlobalRect(w)))
            return false;
        QWidget* hit = f.childAt(f.mapFromGlobal(GlobalRect(w).center()));
        return hit == w || w->isAncestorOf(hit);
    }

    std::unique_ptr<TBorvane_Form> m_form;
    ScriptedInteraction m_ui;
    QTemporaryDir m_config;
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
