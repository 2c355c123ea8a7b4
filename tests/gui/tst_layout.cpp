// The window and the dialogs on their layouts, run once per QT_SCALE_FACTOR (1, 1.5, 2) with
// the Japanese fonts of the machine: nothing overlaps, no text is cut off, and the list and
// the map take the room the window is enlarged by.
#include "app/Borvane_Form.h"
#include "app/CircleLinesView.h"
#include "app/HoleMapWindow.h"
#include "app/Messages.h"
#include "dialogs/ABOUT.h"
#include "dialogs/MessageDlg.h"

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
        qInfo("QT_SCALE_FACTOR=%s, device pixel ratio %.2f", qgetenv("QT_SCALE_FACTOR").constData(), qApp->devicePixelRatio());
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
        QVERIFY(ClippedTexts(&f).isEmpty());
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
    std::unique_ptr<TBorvane_Form> m_form;
    ScriptedInteraction m_ui;
    QTemporaryDir m_config;
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
