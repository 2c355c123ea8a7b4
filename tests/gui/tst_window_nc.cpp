// An NC program on the hole map: opened from the menu or dropped, run on the simulator in a
// thread of its own, shown with its holes, tools and faults; and the set a run wrote, shown when
// the map's NC layer is turned on.

#include "WindowFixture.h"

#include "writers/NcPlot.h"

#include <QDirIterator>
#include <QDockWidget>
#include <QListWidget>
#include <QMouseEvent>
#include <QRegularExpression>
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
        QVERIFY(!map.canvas->Nc()->checked); // no drawing open: the program alone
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
        QVERIFY(!nc->checked); // the run's own set was proofed when written
    }

    // A copy of the set a run wrote, one hole's block deleted and a stray hole added, opened
    // with the drawing open: the map marks the hole never machined and the stray, the list
    // names each with its file, line and place, and a hover over the marks tells them.
    void aProgramOpenedIsComparedWithTheDrawing()
    {
        TBorvane_Form& f = *m_form;
        DropSamplePlate();
        QTRY_VERIFY(!f.IsRunning());
        if (!f.cboxNcData->isChecked())
            f.cboxNcData->click();
        QTest::mouseClick(f.bbtnStart, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!f.IsRunning() && !m_ui.messages.isEmpty(), 60000);
        QVERIFY2(QDir(f.session.NcDataDir).exists("MainPro.nc"), qPrintable(m_ui.messages.join('\n')));
        const int messages = static_cast<int>(m_ui.messages.size());

        // The copy: in the first file with two hole blocks of a cycle (X and Y alone), the
        // second's line is deleted and a stray hole put after the first.
        const QString copy = m_dir->filePath("Edited");
        QVERIFY(QDir().mkpath(copy));
        const QRegularExpression holeBlock(QStringLiteral("^X(-?[0-9.]+)Y(-?[0-9.]+)$"));
        QString editedFile;
        double goneX = 0, goneY = 0;
        int strayLine = 0;
        QDirIterator files(f.session.NcDataDir, QDir::Files);
        while (files.hasNext()) {
            const QString from = files.next();
            QFile in(from);
            QVERIFY(in.open(QIODevice::ReadOnly));
            QStringList lines = QString::fromLatin1(in.readAll()).split('\n');
            if (editedFile.isEmpty()) {
                QList<int> holes;
                for (int i = 0; i < lines.size(); ++i)
                    if (holeBlock.match(lines[i].trimmed()).hasMatch())
                        holes << i;
                if (holes.size() >= 2) {
                    editedFile = files.fileName();
                    const QRegularExpressionMatch gone = holeBlock.match(lines[holes[1]].trimmed());
                    goneX = gone.captured(1).toDouble();
                    goneY = gone.captured(2).toDouble();
                    lines.removeAt(holes[1]);
                    lines.insert(holes[0] + 1, QStringLiteral("X987.000Y654.000"));
                    strayLine = holes[0] + 2;
                }
            }
            Write(copy + '/' + files.fileName(), lines.join('\n').toLatin1());
        }
        QVERIFY2(!editedFile.isEmpty(), "no file of the set has two hole blocks");

        QSignalSpy shown(&f, &TBorvane_Form::NcProgramShown);
        f.OpenNcProgram(copy);
        WaitShown(shown);
        QCOMPARE(m_ui.messages.size(), messages); // nothing to tell but the map
        HoleMapWindow& map = *f.holeMap;
        const NcPlot* nc = map.canvas->Nc();
        QVERIFY(nc && nc->checked);
        QVERIFY(QString::fromStdString(nc->drawing).endsWith("plate.dxf"));

        // Exactly the two differences, each marked.
        QCOMPARE(nc->differences.size(), size_t(2));
        const auto find = [&](NcEventStatus status) {
            return std::find_if(nc->differences.begin(), nc->differences.end(),
                                [&](const NcPlotDifference& d) { return d.status == status; });
        };
        const auto missing = find(NcEventStatus::NotMachined);
        const auto stray = find(NcEventStatus::NoHole);
        QVERIFY(missing != nc->differences.end() && stray != nc->differences.end());
        QCOMPARE(missing->x, goneX);
        QCOMPARE(missing->y, goneY);
        QCOMPARE(missing->event, -1);
        QVERIFY2(QString::fromStdString(missing->where).startsWith(editedFile + ':'), missing->where.c_str());
        QCOMPARE(QString::fromStdString(stray->where), QStringLiteral("%1:%2").arg(editedFile).arg(strayLine));
        QVERIFY(stray->event >= 0);
        const NcPlotEvent& strayEvent = nc->events[static_cast<size_t>(stray->event)];
        QCOMPARE(strayEvent.x, 987.0);
        QCOMPARE(strayEvent.status, NcEventStatus::NoHole);
        QCOMPARE(NcEventColour(strayEvent), QColor(220, 0, 220));
        QCOMPARE(NcStatusColour(NcEventStatus::NotMachined), QColor(220, 0, 0));
        size_t plain = 0;
        for (const NcPlotEvent& e : nc->events)
            plain += e.status == NcEventStatus::Plain;
        QCOMPARE(plain, nc->events.size() - 1);

        // The list: the faults (none) and one line per difference, in the program's order.
        QVERIFY(map.dockNcFaults->isVisible());
        QCOMPARE(map.lstNcFaults->count(), 2);
        QStringList rows;
        for (int i = 0; i < map.lstNcFaults->count(); ++i)
            rows << map.lstNcFaults->item(i)->text();
        const QString all = rows.join('\n');
        QVERIFY2(all.contains(QStringLiteral("%1:%2: 図面に穴のない位置を加工します　X987.000 Y654.000").arg(editedFile).arg(strayLine)),
                 qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("図面の穴を加工していません　X%1 Y%2").arg(goneX, 0, 'f', 3).arg(goneY, 0, 'f', 3)),
                 qPrintable(all));
        QVERIFY2(map.lblNcSummary->text().contains("図面 plate.dxf との違い 2 件"), qPrintable(map.lblNcSummary->text()));

        // A hover over each mark gives its difference.
        map.canvas->Fit();
        const QSizeF device(map.canvas->size());
        const std::vector<size_t> atMissing = map.canvas->NcDifferencesAt(map.canvas->View().ToDevice(goneX, goneY, device));
        QCOMPARE(atMissing.size(), size_t(1));
        QVERIFY(NcDifferenceTip(*nc, atMissing).contains("図面の穴を加工していません"));
        const std::vector<size_t> atStray = map.canvas->NcDifferencesAt(map.canvas->View().ToDevice(987, 654, device));
        QCOMPARE(atStray.size(), size_t(1));
        const QString tip = NcDifferenceTip(*nc, atStray);
        QVERIFY2(tip.contains("図面に穴のない位置を加工します") && tip.contains(QStringLiteral("%1:%2").arg(editedFile).arg(strayLine)),
                 qPrintable(tip));
    }
};

QTEST_MAIN(TestWindowNc)
#include "tst_window_nc.moc"
