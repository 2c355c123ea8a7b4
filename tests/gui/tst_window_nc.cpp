// An NC program on the hole map: opened from the menu or dropped, run on the simulator in a
// thread of its own, shown with its holes, tools and faults; and the set a run wrote, shown when
// the map's NC layer is turned on.

#include "WindowFixture.h"

#include "writers/NcPlot.h"

#include <QDockWidget>
#include <QListWidget>
#include <QMouseEvent>
#include <QSignalSpy>

namespace {

// Two tools; the second's holes in a sub program of the folder.
const char* const kMain = "%\nO1000(MAIN)\nG21G17G40G49G80G90\nT01M06\nG00G90G54X0Y0S1000M03\nG43H01Z50.000\n"
                          "G98G81X10.000Y10.000Z-5.000R3.000F100\nX20.000Y10.000\nG80\nM05\nT02M06\n"
                          "G00G90G54X0Y0S800M03\nG43H02Z50.000\nG98G81Z-5.000R3.000F100L0\nM98P1001\nG80\nM05\nM30\n%\n";
const char* const kSub = "%\nO1001\nX30.000Y30.000\nX40.000Y30.000\nX50.000Y30.000\nM99\n%\n";

void Write(const QString& path, const QByteArray& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

class TestWindowNc : public WindowFixture {
    Q_OBJECT

    // Waits for the program under way to be shown (or told as not opened).
    void WaitShown(QSignalSpy& shown)
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown.count() > 0, 60000);
        QVERIFY(!m_form->IsOpeningNc());
    }

private Q_SLOTS:
    void initTestCase() { SetUpCase(); }
    void init() { SetUp(); }
    void cleanup() { TearDown(); }

    void openAFolderThroughTheMenu()
    {
        TBorvane_Form& f = *m_form;
        const QString set = m_dir->filePath("NcData");
        QVERIFY(QDir().mkpath(set));
        Write(set + "/MainPro.nc", kMain);
        Write(set + "/O1001", kSub);
        QSignalSpy shown(&f, &TBorvane_Form::NcProgramShown);
        ModalAnswer answer([&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            QVERIFY2(dialog, w->metaObject()->className());
            ChooseFilesWhenListed(*dialog, m_dir->path(), {"NcData"});
            QCOMPARE(dialog->selectedFiles(), QStringList{set});
            static_cast<QDialog*>(dialog)->accept(); // a folder holding a program opens, not entered
        });
        QVERIFY(f.actOpenNc->isEnabled());
        QCOMPARE(f.actOpenNc->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
        f.actOpenNc->trigger();
        QVERIFY(answer.answered);
        WaitShown(shown);

        QVERIFY(f.holeMap && f.holeMap->isVisible());
        HoleMapWindow& map = *f.holeMap;
        QVERIFY(map.actNcLayer->isChecked());
        QVERIFY(map.canvas->NcLayerShown());
        QVERIFY(map.canvas->Nc());
        QCOMPARE(map.canvas->Nc()->events.size(), size_t(5));
        QCOMPARE(map.canvas->Nc()->tools, (std::vector<int>{1, 2}));
        QVERIFY2(map.lblNcSummary->text().contains("NcData") && map.lblNcSummary->text().contains("5 穴") &&
                     map.lblNcSummary->text().contains("T01 T02") &&
                     map.lblNcSummary->text().contains("異常 0 件"),
                 qPrintable(map.lblNcSummary->text()));
        QCOMPARE(map.lstNcFaults->count(), 0);
        QVERIFY(!map.dockNcFaults->isVisible());
        QVERIFY(m_ui.messages.isEmpty());
        QVERIFY(m_errors.isEmpty());

        // The pointer's place in work coordinates; the layer turns off and on again.
        const QPointF at = map.canvas->View().ToDevice(20, 10, QSizeF(map.canvas->size()));
        QMouseEvent move(QEvent::MouseMove, at, map.canvas->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(map.canvas, &move);
        QVERIFY2(map.lblCursor->text().startsWith("X20.") && map.lblCursor->text().contains("Y10."),
                 qPrintable(map.lblCursor->text()));
        map.actNcLayer->trigger();
        QVERIFY(!map.canvas->NcLayerShown());
        QVERIFY(map.lblNcSummary->text().isEmpty());
        map.actNcLayer->trigger();
        QVERIFY(map.canvas->NcLayerShown());
    }

    void dropsOfPrograms()
    {
        TBorvane_Form& f = *m_form;
        // A faulty program: the second tool's cycle without a place drills where the tool stands.
        QByteArray faulty = QByteArray(kMain).replace("G98G81Z-5.000R3.000F100L0\nM98P1001\n", "G98G81Z-5.000R3.000F100\n");
        Write(m_dir->filePath("part.NC"), faulty);
        QSignalSpy shown(&f, &TBorvane_Form::NcProgramShown);
        QVERIFY(DropOn(f.lblInitMsg, {Local(m_dir->filePath("part.NC"))}));
        WaitShown(shown);
        HoleMapWindow& map = *f.holeMap;
        QCOMPARE(map.canvas->Nc()->events.size(), size_t(3)); // still shown, the faulty hole with them
        QVERIFY(map.dockNcFaults->isVisible());
        QCOMPARE(map.lstNcFaults->count(), 1);
        const QString fault = map.lstNcFaults->item(0)->text();
        QVERIFY2(fault.contains("part.NC の 14 行目") && fault.contains("G98G81Z-5.000R3.000F100") &&
                     fault.contains("工具の今の位置で固定サイクルを実行します"),
                 qPrintable(fault));
        QVERIFY(map.lblNcSummary->text().contains("異常 1 件"));
        QVERIFY(f.session.DxfFilePath.isEmpty()); // not taken for a drawing

        // A .txt by its content: a program opens; a drawing's text report is said not to be one.
        Write(m_dir->filePath("program.txt"), kMain);
        Write(m_dir->filePath("plate.txt"), "0001:   X35.000   Y40.000  D=5.000\n0002:   X50.000   Y40.000  D=5.000\n");
        shown.clear();
        QVERIFY(DropOn(f.lblInitMsg, {Local(m_dir->filePath("program.txt"))}));
        WaitShown(shown);
        QCOMPARE(map.canvas->Nc()->events.size(), size_t(2)); // its sub program is not beside it
        QVERIFY(map.lstNcFaults->item(0)->text().contains("呼び出すプログラムがありません"));
        QVERIFY(DropOn(f.lblInitMsg, {Local(m_dir->filePath("plate.txt"))}));
        QCOMPARE(m_ui.messages.size(), 1);
        QVERIFY2(m_ui.messages[0].contains("plate.txt") && m_ui.messages[0].contains("NC プログラムではありません"),
                 qPrintable(m_ui.messages[0]));
        QVERIFY(!f.IsOpeningNc());
        QVERIFY(QString::fromStdString(f.ShownNcPlot()->source).endsWith("program.txt"));
        QVERIFY(f.session.DxfFilePath.isEmpty());

        // A file that cannot be read: a message naming it, the map as it was.
        shown.clear();
        f.OpenNcProgram(m_dir->filePath("gone.nc"));
        WaitShown(shown);
        QCOMPARE(m_ui.messages.size(), 2);
        QVERIFY2(m_ui.messages[1].contains("gone.nc") && m_ui.messages[1].contains("開けません"), qPrintable(m_ui.messages[1]));
        QVERIFY(QString::fromStdString(f.ShownNcPlot()->source).endsWith("program.txt"));
    }

    void theSetARunWroteWhenTheLayerIsTurnedOn()
    {
        TBorvane_Form& f = *m_form;
        DropSamplePlate();
        QTRY_VERIFY(!f.IsRunning());
        if (!f.cboxNcData->isChecked())
            f.cboxNcData->click();
        QTest::mouseClick(f.bbtnStart, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!f.IsRunning() && !m_ui.messages.isEmpty(), 60000);
        QVERIFY2(QDir(f.session.NcDataDir).exists("MainPro.nc"), qPrintable(m_ui.messages.join('\n')));
        f.HoleMap1Click();
        HoleMapWindow& map = *f.holeMap;
        // Off by default: the map as it was.
        QVERIFY(!map.actNcLayer->isChecked());
        QVERIFY(!map.canvas->Nc());
        QSignalSpy shown(&f, &TBorvane_Form::NcProgramShown);
        map.actNcLayer->trigger();
        WaitShown(shown);
        QVERIFY(map.canvas->NcLayerShown());
        const NcPlot* nc = map.canvas->Nc();
        QVERIFY(nc);
        // Every hole of the drawing, machined once each by the tool of its size.
        QCOMPARE(nc->events.size(), map.canvas->Map().holes.size());
        QCOMPARE(nc->tools.size(), map.canvas->Map().tools.size());
        QVERIFY(nc->faults.empty());
        QVERIFY(QString::fromStdString(nc->source).startsWith(f.session.NcDataDir.chopped(1)));
    }
};

QTEST_MAIN(TestWindowNc)
#include "tst_window_nc.moc"
