// The window before anything is written (the preview of a dropped drawing) and the feature
// mode in the window: its options, the tool table's editor, the result, the map and the setup
// sheet.

#include "app/Borvane_Form.h"
#include "app/HoleMapWindow.h"
#include "app/Messages.h"
#include "dialogs/MessageDlg.h"
#include "dialogs/ToolTableDialog.h"

#include "DropHelper.h"
#include "ManyCircles.h"
#include "ModalHelper.h"
#include "ScriptedInteraction.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QMessageBox>
#include <QAbstractButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <memory>

namespace {

QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A shop plate as entity pairs: an M6 tapped hole (a circle at the tap drill and a 3/4 arc at
// the nominal size), a drilled hole and a bore no tool of the table below has.
const QByteArray kShopPlate = "0\nCIRCLE\n10\n10\n20\n10\n40\n2.5\n"
                              "0\nARC\n10\n10\n20\n10\n40\n3\n50\n0\n51\n270\n"
                              "0\nCIRCLE\n10\n40\n20\n10\n40\n2.5\n"
                              "0\nCIRCLE\n10\n80\n20\n40\n40\n15\n0\nEOF\n";
const QByteArray kShopTools = "kind,dia,pitch,predrill,T,H,cycle,depth,R,Q,P,S,F,name\r\n"
                              "spot,10,,,3,3,G81,-2,3,,,1000,100,センタードリル φ10\r\n"
                              "drill,5,,,8,8,G83,through,3,1.5,,1800,180,ドリル φ5\r\n"
                              "tap,6,1.0,5,20,20,G84,-12,5,,,500,,タップ M6\r\n";

} // namespace

class TestFeatures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }

    void init()
    {
        m_form = std::make_unique<TBorvane_Form>();
        m_form->ShowException = [this](const QString& text) { m_errors.append(text); };
        m_ui = ScriptedInteraction();
        m_form->SetInteraction(&m_ui);
        QVERIFY(m_form->FormCreate(QCoreApplication::applicationDirPath()));
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_errors.clear();
    }
    void cleanup()
    {
        m_form.reset();
        m_dir.reset();
        QFile::remove(m_config.filePath(QStringLiteral("borvane/tools.csv")));
    }

    // A dropped drawing is read at once and nothing is written; the start button then writes
    // what borvane-batch writes for the same drawing.
    void dropShowsTheHolesBeforeAnythingIsWritten()
    {
        TBorvane_Form& f = *m_form;
        const QString drawing = m_dir->filePath(QStringLiteral("plate.dxf"));
        QVERIFY(QFile::copy(QStringLiteral(BORVANE_SOURCE_DIR "/examples/plate.dxf"), drawing));
        QVERIFY(DropOn(f.lblInitMsg, {QUrl::fromLocalFile(drawing)}));
        QTRY_VERIFY(!f.IsRunning());
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        QCOMPARE(f.lblScanSummary->text(), QStringLiteral("穴 9 個・穴径 %1 種類").arg(f.session.Result().Holes.Tools().size()));
        QVERIFY(f.lblUnassigned->text().isEmpty());
        f.HoleMap1Click();
        QCOMPARE(f.holeMap->canvas->Map().holes.size(), size_t(9));
        QCOMPARE(Entries(m_dir->path()), QStringList{QStringLiteral("plate.dxf")});
        QVERIFY(m_ui.messages.isEmpty());

        f.cboxExcel->click();
        f.cboxNcData->click();
        f.bbtnStart->click();
        QTRY_VERIFY(!f.IsRunning());
        QCOMPARE(m_ui.messages.size(), 1);
        QVERIFY2(m_ui.messages[0].startsWith(WindowText::Succeeded), qPrintable(m_ui.messages[0]));
        QVERIFY(m_ui.warnings.isEmpty());

        // The same drawing through borvane-batch, in a folder of its own.
        QTemporaryDir batchDir;
        QVERIFY(QFile::copy(drawing, batchDir.filePath(QStringLiteral("plate.dxf"))));
        const int status = QProcess::execute(QCoreApplication::applicationDirPath() + QStringLiteral("/borvane-batch"),
                                             {QStringLiteral("--no-excel"), QStringLiteral("--nc"),
                                              batchDir.filePath(QStringLiteral("plate.dxf"))});
        QCOMPARE(status, 0);
        QCOMPARE(Bytes(m_dir->filePath(QStringLiteral("plate.TXT"))), Bytes(batchDir.filePath(QStringLiteral("plate.TXT"))));
        for (const QString& name : Entries(batchDir.filePath(QStringLiteral("NcData"))))
            QCOMPARE(Bytes(m_dir->filePath(QStringLiteral("NcData/") + name)),
                     Bytes(batchDir.filePath(QStringLiteral("NcData/") + name)));
        QCOMPARE(Entries(m_dir->filePath(QStringLiteral("NcData"))), Entries(batchDir.filePath(QStringLiteral("NcData"))));
    }

    // Pressed while the drawing is still read, the start button writes once the reading is done.
    void startDuringTheReadingWritesAfterIt()
    {
        TBorvane_Form& f = *m_form;
        const QString drawing = m_dir->filePath(QStringLiteral("plate.dxf"));
        QVERIFY(QFile::copy(QStringLiteral(BORVANE_SOURCE_DIR "/examples/plate.dxf"), drawing));
        QVERIFY(DropOn(f.lblInitMsg, {QUrl::fromLocalFile(drawing)}));
        f.cboxExcel->click();
        f.bbtnStart->click();
        QTRY_VERIFY(!f.IsRunning());
        QCOMPARE(m_ui.messages.size(), 1);
        QVERIFY2(m_ui.messages[0].startsWith(WindowText::Succeeded), qPrintable(m_ui.messages[0]));
        QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("plate.TXT"))));
    }

    // 中止 while a dropped drawing is read: the reading stops, nothing is told or written, the
    // line under the path claims nothing, and the start button then reads the drawing anew.
    void cancelTheReading()
    {
        TBorvane_Form& f = *m_form;
        const QString drawing = m_dir->filePath(QStringLiteral("big.dxf"));
        QVERIFY(WriteManyCircles(drawing, 200000)); // large enough to be still read when stopped
        QVERIFY(DropOn(f.lblInitMsg, {QUrl::fromLocalFile(drawing)}));
        QVERIFY(f.IsRunning());
        QVERIFY(f.bbtnCancelRun->isVisible() && f.bbtnCancelRun->isEnabled());
        QCOMPARE(f.lblScanSummary->text(), WindowText::Previewing);
        f.bbtnCancelRun->click();
        QTRY_VERIFY_WITH_TIMEOUT(!f.IsRunning(), 30000);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        QVERIFY2(m_ui.messages.isEmpty(), qPrintable(m_ui.messages.join('\n')));
        QVERIFY2(f.lblScanSummary->text().isEmpty(), qPrintable(f.lblScanSummary->text()));
        QVERIFY(f.lblUnassigned->text().isEmpty());
        QVERIFY(f.bbtnClose->isVisible() && !f.bbtnCancelRun->isVisible());
        QCOMPARE(f.bbtnStart->text(), WindowText::Start);
        QVERIFY(f.bbtnStart->isEnabled());
        QCOMPARE(Entries(m_dir->path()), QStringList{QStringLiteral("big.dxf")});

        f.cboxExcel->click();
        f.bbtnStart->click();
        QTRY_VERIFY_WITH_TIMEOUT(!f.IsRunning(), 60000);
        QCOMPARE(m_ui.messages.size(), 1);
        QVERIFY2(m_ui.messages[0].startsWith(WindowText::Succeeded), qPrintable(m_ui.messages[0]));
        QCOMPARE(Bytes(m_dir->filePath(QStringLiteral("big.TXT"))).count('\n'), 200000);
    }

    // A reading option changed after the drop reads the drawing again, also when it changes
    // while the drawing is still read; the start button writes what the last reading found.
    void readingOptionChangeReadsAgain_data()
    {
        QTest::addColumn<int>("circles");
        QTest::newRow("after the reading") << 2;
        QTest::newRow("during the reading") << 200000;
    }

    void readingOptionChangeReadsAgain()
    {
        QFETCH(int, circles);
        TBorvane_Form& f = *m_form;
        const QString drawing = m_dir->filePath(QStringLiteral("arcs.dxf"));
        QVERIFY(WriteManyCircles(drawing, circles, true)); // the circles and one arc
        QVERIFY(!f.cboxArcs->isChecked());
        QVERIFY(DropOn(f.lblInitMsg, {QUrl::fromLocalFile(drawing)}));
        if (circles == 2)
            QTRY_VERIFY(!f.IsRunning());
        else
            QVERIFY(f.IsRunning());
        f.cboxArcs->click(); // the arc's centre is a hole too
        QTRY_VERIFY_WITH_TIMEOUT(!f.IsRunning(), 60000);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        QCOMPARE(f.lblScanSummary->text(), QStringLiteral("穴 %1 個・穴径 %2 種類").arg(circles + 1).arg(std::min(circles, 3) + 1));
        f.HoleMap1Click();
        QCOMPARE(f.holeMap->canvas->Map().holes.size(), size_t(circles + 1));
        QCOMPARE(Entries(m_dir->path()), QStringList{QStringLiteral("arcs.dxf")});

        f.cboxExcel->click();
        f.bbtnStart->click();
        QTRY_VERIFY_WITH_TIMEOUT(!f.IsRunning(), 60000);
        QCOMPARE(m_ui.messages.size(), 1);
        QVERIFY2(m_ui.messages[0].startsWith(WindowText::Succeeded), qPrintable(m_ui.messages[0]));
        const QByteArray report = Bytes(m_dir->filePath(QStringLiteral("arcs.TXT")));
        QCOMPARE(report.count('\n'), circles + 1);
        QVERIFY2(report.contains("D=10.000"), report.left(200).constData()); // the arc's diameter
    }

    void featureModeInTheWindow()
    {
        TBorvane_Form& f = *m_form;
        WriteShopFiles();

        f.cboxTools->click();
        f.editThickness->setText(QStringLiteral("10"));
        f.cboxExcel->click();
        f.cboxNcData->click();
        QVERIFY(DropOn(f.lblInitMsg, {QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("shop.dxf")))}));
        QTRY_VERIFY(!f.IsRunning());
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        QCOMPARE(f.lblScanSummary->text(), QStringLiteral("穴形状 2 か所・工具 3 本"));
        QCOMPARE(f.lblUnassigned->text(), QStringLiteral("割り当てなし 1 か所"));
        QCOMPARE(Entries(m_dir->path()), QStringList{QStringLiteral("shop.dxf")});

        QVERIFY(f.bbtnStart->isVisible() && f.bbtnStart->isEnabled());
        f.bbtnStart->click();
        QTRY_VERIFY(!f.IsRunning());
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        QCOMPARE(m_ui.messages.size(), 1);
        const QString message = m_ui.messages[0];
        QVERIFY2(message.contains(QStringLiteral("φ5 キリ 1 か所")) && message.contains(QStringLiteral("M6 タップ 1 か所")),
                 qPrintable(message));
        QVERIFY2(message.startsWith(QStringLiteral("1 か所は加工しません。")), qPrintable(message));
        QCOMPARE(m_ui.warnings, QList<qsizetype>{0});
        QVERIFY2(!message.contains(QStringLiteral("円情報を書き出しました。")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("φ30 の円（工具表に合う工具がない） 1 か所は加工しません。")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("X80.000 Y40.000")), qPrintable(message));
        const QByteArray main = Bytes(m_dir->filePath(QStringLiteral("NcData/MainPro.nc")));
        for (const char* block : {"T03M06", "T08M06", "T20M06", "M29S500"})
            QVERIFY2(main.contains(block), block);

        // The map by the shop's tools, the bore in red, and the setup sheet beside it.
        f.HoleMap1Click();
        const HoleMap& map = f.holeMap->canvas->Map();
        QVERIFY(map.features);
        QCOMPARE(map.unassigned.size(), size_t(1));
        QCOMPARE(map.tools.size(), size_t(3));
        QVERIFY(f.holeMap->actSaveSetupSheet->isEnabled());
        const QString sheet = m_dir->filePath(QStringLiteral("setup.pdf"));
        f.holeMap->SaveSetupSheet(sheet);
        QVERIFY(Bytes(sheet).startsWith("%PDF-"));
    }

    // The result box of a run that leaves a hole out, as the window shows it: in the warning
    // form, its first line the heading of what is not machined, what was written below it.
    void resultLeavingHolesOutIsAWarning()
    {
        TBorvane_Form& f = *m_form;
        WriteShopFiles();
        f.SetInteraction(nullptr); // the window's own dialogs
        f.cboxTools->click();
        f.editThickness->setText(QStringLiteral("10"));
        f.cboxExcel->click();
        f.cboxNcData->click();
        QVERIFY(DropOn(f.lblInitMsg, {QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("shop.dxf")))}));
        QTRY_VERIFY(!f.IsRunning());
        bool warning = false, sign = false, bold = false;
        QStringList lines;
        ModalAnswer answer([&](QWidget* w) {
            auto* dlg = qobject_cast<TqMessageDlg*>(w);
            QVERIFY(dlg);
            warning = dlg->IsWarning();
            sign = dlg->lblIcon->isVisible();
            QTextCursor first(dlg->reditMsg->document()->begin());
            first.movePosition(QTextCursor::NextCharacter);
            bold = first.charFormat().fontWeight() >= QFont::Bold &&
                   first.charFormat().foreground().color() == TqMessageDlg::WarningColour();
            lines = dlg->reditMsg->toPlainText().split(QLatin1Char('\n'));
            dlg->bbtnOK->click();
        });
        f.bbtnStart->click();
        QTRY_VERIFY(answer.answered && !f.IsRunning());
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        QVERIFY2(warning && sign && bold, qPrintable(lines.join(QLatin1Char('\n'))));
        QCOMPARE(lines.value(0), WindowText::NotMachinedHeading.arg(1));
        QCOMPARE(lines.value(1), WindowText::SummaryWritten);
        QVERIFY(!lines.contains(WindowText::Succeeded.section(QStringLiteral("\r\n"), 0, 0)));
    }

    void featureModeWithoutAThicknessIsRefusedBeforeWriting()
    {
        TBorvane_Form& f = *m_form;
        WriteShopFiles();
        f.cboxTools->click();
        f.editThickness->clear();
        QVERIFY(DropOn(f.lblInitMsg, {QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("shop.dxf")))}));
        QTRY_VERIFY(!f.IsRunning());
        f.bbtnStart->click();
        QTRY_VERIFY(!f.IsRunning());
        QCOMPARE(m_ui.messages.size(), 1);
        QVERIFY2(!m_ui.messages[0].startsWith(WindowText::Succeeded), qPrintable(m_ui.messages[0]));
        QCOMPARE(Entries(m_dir->path()), QStringList{QStringLiteral("shop.dxf")});
    }

    // A drawing of arcs only, read without arc centres: the line under the path and the run's
    // message say that 円弧中心も含める would read them; ticked, they are holes.
    void arcsOnlyDrawingSaysHowToReadThem()
    {
        TBorvane_Form& f = *m_form;
        f.cboxTools->setChecked(false);
        const QString path = m_dir->filePath(QStringLiteral("arcs.dxf"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("0\nSECTION\n2\nENTITIES\n0\nARC\n10\n5\n20\n5\n40\n3\n50\n0\n51\n90\n"
                       "0\nARC\n10\n20\n20\n5\n40\n3\n50\n0\n51\n180\n0\nENDSEC\n0\nEOF\n");
        }
        QVERIFY(DropOn(f.lblInitMsg, {QUrl::fromLocalFile(path)}));
        QTRY_VERIFY(!f.IsRunning());
        QCOMPARE(f.lblScanSummary->text(), WindowText::NoHolesInDrawing);
        QCOMPARE(f.lblUnassigned->text(), WindowText::ArcsOnly.arg(2));
        f.bbtnStart->click();
        QTRY_VERIFY(!f.IsRunning());
        QCOMPARE(m_ui.messages.size(), 1);
        QVERIFY2(m_ui.messages[0].startsWith(WindowText::NoCircles) && m_ui.messages[0].contains(WindowText::ArcsNotRead.arg(2)),
                 qPrintable(m_ui.messages[0]));
        f.cboxArcs->click(); // read again at once
        QTRY_VERIFY(!f.IsRunning());
        QVERIFY2(f.lblScanSummary->text().startsWith(QStringLiteral("穴 2 個")), qPrintable(f.lblScanSummary->text()));
        QVERIFY(f.lblUnassigned->text().isEmpty());
    }

    // A changed 板厚 reads the drawing again, as the other reading options do: the red line of
    // a missing thickness goes once it is given.
    void thicknessReadsAgain()
    {
        WriteShopFiles();
        TBorvane_Form& f = *m_form;
        f.cboxTools->setChecked(true);
        f.editThickness->clear();
        QVERIFY(DropOn(f.lblInitMsg, {QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("shop.dxf")))}));
        QTRY_VERIFY(!f.IsRunning());
        QVERIFY2(f.lblUnassigned->text().contains(QStringLiteral("板厚")), qPrintable(f.lblUnassigned->text()));
        f.editThickness->setFocus();
        QTest::keyClicks(f.editThickness, QStringLiteral("12"));
        QTest::keyClick(f.editThickness, Qt::Key_Tab); // leaves the field
        QTRY_VERIFY(!f.IsRunning() && !f.lblUnassigned->text().contains(QStringLiteral("板厚")));
        QVERIFY2(!f.lblScanSummary->text().isEmpty(), qPrintable(f.lblUnassigned->text()));
        QVERIFY(f.holeMap == nullptr || !f.holeMap->canvas->Map().holes.empty());
    }

    // The editor checks the table as the run does, names a bad cell in Japanese and selects it,
    // and saves what it checked, comments kept.
    void toolTableEditor()
    {
        const QString path = m_dir->filePath(QStringLiteral("own/tools.csv"));
        ToolTableDialog dialog(path, QCoreApplication::applicationDirPath() + QStringLiteral("/tools.csv"));
        QTableWidget* table = dialog.table();
        const int rows = table->rowCount();
        QVERIFY(rows > 20);
        table->item(1, 0)->setText(QStringLiteral("dril"));
        QVERIFY(!dialog.Save());
        // Named as the table's row 2 the user sees, by its Japanese head, not the file's line.
        QVERIFY2(dialog.Problem().startsWith(QStringLiteral("表の 2 行目の「種類」")) && dialog.Problem().contains(QStringLiteral("「dril」")),
                 qPrintable(dialog.Problem()));
        QCOMPARE(table->currentRow(), 1);
        QCOMPARE(table->currentColumn(), 0);
        QVERIFY(!QFile::exists(path));

        table->item(1, 0)->setText(QStringLiteral("drill"));
        table->setCurrentCell(0, 0);
        dialog.AddRow(); // a row below the first with a kind and nothing else: refused there
        QCOMPARE(table->rowCount(), rows + 1);
        table->setItem(1, 0, new QTableWidgetItem(QStringLiteral("drill")));
        QVERIFY(!dialog.Save());
        QCOMPARE(table->currentRow(), 1);
        dialog.RemoveRow();
        QCOMPARE(table->rowCount(), rows);
        const QString first = table->item(0, 1)->text(), second = table->item(1, 1)->text();
        table->setCurrentCell(0, 1);
        dialog.MoveRow(1);
        QCOMPARE(table->currentRow(), 1);
        QCOMPARE(table->item(0, 1)->text(), second);
        QCOMPARE(table->item(1, 1)->text(), first);
        QVERIFY2(dialog.Save(), qPrintable(dialog.Problem()));
        const ToolTable saved = LoadToolTable(path);
        QCOMPARE(saved.rows.size(), size_t(rows));
        QVERIFY(Bytes(path).startsWith("\xEF\xBB\xBF#")); // with a mark for Excel, comments kept
    }

    // The editor reads a file as the run reads the table: the same rows and cells, the same
    // comments (kept when it saves), and saved, the run machines with the same table.
    void toolTableEditorReadsAsTheTable_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray head = "kind,dia,pitch,predrill,T,H,cycle,depth,R,Q,P,S,F,name\n";
        const QByteArray drill = "drill,5,,,8,8,G83,through,3,1.5,,1800,180,ドリル φ5\n";
        const QByteArray tap = "tap,6,1.0,5,20,20,G84,-12,5,,,500,,タップ M6\n";
        QTest::newRow("comments") << QByteArray("# 工具表\n" + head + "# 下穴\n" + drill + tap);
        QTest::newRow("comment after blanks") << QByteArray("  # note, with commas\n" + head + "\t# tab\n" + drill + "   #x\n" + tap);
        QTest::newRow("quoted comment") << QByteArray("\"# note, a\",,\n" + head + drill + " \"#b\",\"c\"\n" + tap);
        QTest::newRow("quoted fields")
            << QByteArray(head + "\"drill\",\"5\",,,8,8,G83,through,3,1.5,,1800,180,\"ドリル, 超硬 \"\"A\"\"\"\n" +
                          "tap,6,1.0,5,20,20,G84,-12,5,,,500,,\"タップ\nM6\"\n");
        QTest::newRow("full-width") << QByteArray(head + "drill,5,,,8,8,G83,through,3,1.5,,1800,180,ドリル　φ５　超硬\n" + tap);
        QByteArray crlf = "\xEF\xBB\xBF# 工具表\n" + head + drill + tap;
        crlf.replace("\n", "\r\n");
        QTest::newRow("BOM and CRLF") << crlf;
        QTest::newRow("Shift_JIS") << QByteArray("# \x8D\x48\x8B\xEF\x95\x5C\n" + head // # 工具表
                                                 + "drill,5,,,8,8,G83,through,3,1.5,,1800,180,\x83\x68\x83\x8A\x83\x8B\n" + tap);
        QTest::newRow("blank and padded rows") << QByteArray(head.chopped(1) + ",,\n,,,\n" + drill + "\n  \n" + tap + ",,,,\n");
    }

    void toolTableEditorReadsAsTheTable()
    {
        QFETCH(QByteArray, bytes);
        const QString from = m_dir->filePath(QStringLiteral("from.csv"));
        const QString path = m_dir->filePath(QStringLiteral("own/tools.csv"));
        {
            QFile file(from);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        const ToolTable table = LoadToolTable(from);
        ToolTableDialog dialog(path, from);
        QTableWidget* cells = dialog.table();
        QCOMPARE(cells->rowCount(), int(table.rows.size()));
        const auto text = [&](int r, int c) { return cells->item(r, c) ? cells->item(r, c)->text() : QString(); };
        for (int r = 0; r < cells->rowCount(); ++r) {
            const ToolRow& row = table.rows[size_t(r)];
            QCOMPARE(text(r, 0), ToolKindName(row.kind));
            QCOMPARE(text(r, 1).toDouble(), row.dia);
            QCOMPARE(text(r, 4).toInt(), row.T);
            QCOMPARE(text(r, 13), row.name);
        }
        QVERIFY2(dialog.Save(), qPrintable(dialog.Problem()));
        QCOMPARE(FormatToolTable(LoadToolTable(path)), FormatToolTable(table));
        const auto comments = [](const QByteArray& file) {
            QStringList texts;
            for (const ToolTableRecord& record : SplitToolTable(DecodeToolTable(file)))
                if (record.comment)
                    texts << record.text;
            return texts;
        };
        QCOMPARE(comments(Bytes(path)), comments(bytes));
    }

    // What a Japanese input method types is kept as the file's ASCII; a refused depth or R
    // point says what the column allows; the kind reads in Japanese and is kept as its key.
    void toolTableEditorCells_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("full-width diameter") << 1 << QStringLiteral("２．５") << QStringLiteral("2.5");
        QTest::newRow("full-width minus") << 7 << QStringLiteral("－１２．５") << QStringLiteral("-12.5");
        QTest::newRow("long vowel mark as minus") << 7 << QStringLiteral("ー３") << QStringLiteral("-3");
        QTest::newRow("貫通") << 7 << QStringLiteral("貫通") << QStringLiteral("through");
        QTest::newRow("full-width through") << 7 << QStringLiteral("ＴＨＲＯＵＧＨ") << QStringLiteral("through");
        QTest::newRow("full-width cycle") << 6 << QStringLiteral("ｇ８３") << QStringLiteral("G83");
        QTest::newRow("kind by its label") << 0 << QStringLiteral("タップ") << QStringLiteral("tap");
        QTest::newRow("the name as typed") << 13 << QStringLiteral(" ドリル　φ２．５ ") << QStringLiteral("ドリル　φ２．５");
    }

    void toolTableEditorCells()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(ToolCellText(column, typed), kept);
        ToolTableDialog dialog(m_dir->filePath(QStringLiteral("own/tools.csv")),
                               QCoreApplication::applicationDirPath() + QStringLiteral("/tools.csv"));
        dialog.table()->item(0, column)->setText(typed); // as an edit or a paste leaves it
        QCOMPARE(dialog.table()->item(0, column)->text(), kept);
        QVERIFY(dialog.Modified());
    }

    void toolTableEditorWords()
    {
        ToolTableDialog dialog(m_dir->filePath(QStringLiteral("own/tools.csv")),
                               QCoreApplication::applicationDirPath() + QStringLiteral("/tools.csv"));
        QTableWidget* table = dialog.table();
        QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("径 mm"));
        QCOMPARE(table->horizontalHeader()->visualIndex(13), 1); // the name beside the kind
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("spot"));
        const struct {
            int column;
            QString value;
            QString says;
        } refusals[] = {
            {7, QStringLiteral("12"), QStringLiteral("負の値（例 -12）か through")},
            {8, QStringLiteral("-50"), QStringLiteral("R 点は材料の上")},
            {8, QStringLiteral("0"), QStringLiteral("R 点は材料の上")},
        };
        int drill = -1;
        for (int r = 0; r < table->rowCount() && drill < 0; ++r)
            if (table->item(r, 0)->text() == QStringLiteral("drill"))
                drill = r;
        QVERIFY(drill >= 0);
        for (const auto& refusal : refusals) {
            const QString was = table->item(drill, refusal.column)->text();
            table->item(drill, refusal.column)->setText(refusal.value);
            QVERIFY(!dialog.Save());
            QVERIFY2(dialog.Problem().startsWith(QStringLiteral("表の %1 行目").arg(drill + 1)) && dialog.Problem().contains(refusal.says),
                     qPrintable(dialog.Problem()));
            QCOMPARE(table->currentRow(), drill);
            QCOMPARE(table->currentColumn(), refusal.column);
            table->item(drill, refusal.column)->setText(was);
        }
    }

    // 閉じる with a change not saved asks: 戻る keeps the dialog, 保存しない closes without
    // writing, 保存 writes; without a change it closes at once.
    void toolTableEditorAsksBeforeDroppingChanges_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("saved");
        QTest::newRow("back") << QStringLiteral("戻る") << false << false;
        QTest::newRow("discard") << QStringLiteral("保存しない") << true << false;
        QTest::newRow("save") << QStringLiteral("保存") << true << true;
    }

    void toolTableEditorAsksBeforeDroppingChanges()
    {
        QFETCH(QString, answer);
        QFETCH(bool, closed);
        QFETCH(bool, saved);
        const QString path = m_dir->filePath(QStringLiteral("own/tools.csv"));
        {
            ToolTableDialog untouched(path, QCoreApplication::applicationDirPath() + QStringLiteral("/tools.csv"));
            untouched.show();
            untouched.reject(); // nothing to ask
            QVERIFY(!untouched.isVisible());
        }
        ToolTableDialog dialog(path, QCoreApplication::applicationDirPath() + QStringLiteral("/tools.csv"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.table()->item(0, 13)->setText(QStringLiteral("センタードリル 新"));
        QString asked;
        ModalAnswer reply([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            asked = box->text();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == answer)
                    b->click();
        });
        dialog.reject();
        QVERIFY(reply.answered);
        QCOMPARE(asked, QStringLiteral("工具表の変更を保存していません。保存しますか？"));
        QCOMPARE(!dialog.isVisible(), closed);
        QCOMPARE(QFile::exists(path), saved);
        if (saved)
            QCOMPARE(LoadToolTable(path).rows.front().name, QStringLiteral("センタードリル 新"));
    }

private:
    // The shop's table where the editor saves it, and the shop plate in the test's folder.
    void WriteShopFiles()
    {
        QVERIFY(QDir().mkpath(m_config.filePath(QStringLiteral("borvane"))));
        for (const auto& [path, bytes] : {std::pair{m_config.filePath(QStringLiteral("borvane/tools.csv")), kShopTools},
                                          std::pair{m_dir->filePath(QStringLiteral("shop.dxf")), kShopPlate}}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
    }

    std::unique_ptr<TBorvane_Form> m_form;
    ScriptedInteraction m_ui;
    QStringList m_errors;
    std::unique_ptr<QTemporaryDir> m_dir;
    QTemporaryDir m_config;
};

QTEST_MAIN(TestFeatures)
#include "tst_features.moc"
