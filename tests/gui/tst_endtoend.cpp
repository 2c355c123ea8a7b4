// Whole runs through the main window as a user makes them: a drawing dropped on the window,
// the options set, the start button pressed, and the window's own message dialog and error
// box answered from a timer. The outputs are compared byte for byte.
#include "app/Borvane_Form.h"
#include "app/CircleLinesView.h"
#include "dialogs/MessageDlg.h"

#include "DropHelper.h"
#include "ModalHelper.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <memory>

namespace {

QByteArray Crlf(std::initializer_list<const char*> lines)
{
    QByteArray out;
    for (const char* line : lines) {
        out.append(line);
        out.append("\r\n");
    }
    return out;
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// One circle in the release 12 layout: entity name, layer, centre, radius.
QByteArray R12Circle(const char* x, const char* y, const char* radius)
{
    return Crlf({"  0", "CIRCLE", "  8", "0", " 10", x, " 20", y, " 30", "0.0", " 40", radius});
}

// The worked example's three circles, not in table order, in a release 12 drawing.
QByteArray WorkedExampleDrawing()
{
    return Crlf({"  0", "SECTION", "  2", "HEADER", "  9", "$ACADVER", "  1", "AC1009", "  0", "ENDSEC", "  0",
                 "SECTION", "  2", "ENTITIES"}) +
           R12Circle("30.0", "20.0", "5.0") + R12Circle("15.0", "40.0", "3.0") + R12Circle("10.0", "20.0", "5.0") +
           Crlf({"  0", "ENDSEC", "  0", "EOF"});
}

// The memo's lines, as the view shows them.
QStringList MemoLines(const CircleLinesView& memo)
{
    QStringList lines;
    for (int i = 0; i < memo.LineCount(); ++i)
        lines.append(memo.Line(i));
    return lines;
}

const QStringList kMemoLines = {QStringLiteral("R005.000 X30.000 Y20.000"), QStringLiteral("R003.000 X15.000 Y40.000"),
                                QStringLiteral("R005.000 X10.000 Y20.000")};

const QByteArray kReport = Crlf({"0001:   X15.000   Y40.000  D=6.000", "0002:   X10.000   Y20.000 D=10.000",
                                 "0003:   X30.000   Y20.000 D=10.000"});
const QByteArray kO1001 = Crlf({"%", "O1001(D=6.000)", "(------------------)", "X15.000Y40.000", "M99", "%"});
const QByteArray kO1002 =
    Crlf({"%", "O1002(D=10.000)", "(------------------)", "X10.000Y20.000", "X30.000Y20.000", "M99", "%"});
const QByteArray kMainPro = Crlf({"%", "O1000(MainProgram)", "N0001(D=6.000)", "T01M06", "G43H01", "M98P1001", "M05",
                                  "N0002(D=10.000)", "T02M06", "G43H02", "M98P1002", "M30", "%"});

const QString kExcelQuestion = QStringLiteral("エクセルファイルが存在しています。\n上書きしていいですか？");
const QString kNcQuestion = QStringLiteral("ＮＣデータ用フォルダが存在します。中のファイルは上書きされます。");

// What a modal window showed when it was answered.
struct Seen {
    QString text;    // the message dialog's lines joined with LF, or the error box's text
    QString buttons; // the message dialog's shown buttons: O OK, C Cancel, A Abort; "error box"
    QString caption; // the start button's caption meanwhile
};

// The rows of the sheet "Data" as openpyxl reads them back (columns A to C).
QJsonArray DataRows(const QString& workbook)
{
    static const char* script = "import json, sys, openpyxl\n"
                                "ws = openpyxl.load_workbook(sys.argv[1])['Data']\n"
                                "print(json.dumps([[c.value for c in row] for row in "
                                "ws.iter_rows(min_row=1, max_row=max(ws.max_row, 5), max_col=3)]))\n";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), workbook});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning("openpyxl: %s", python.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // The replaced workbook goes to a trash of the test's own.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_root.filePath("data")));
        qputenv("HOME", QFile::encodeName(m_root.path()));
        // So do the window's settings.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root.filePath("config")));
    }

    void init()
    {
        // The program's folder: the shipped workbook template and the example NC templates.
        m_exe = std::make_unique<QTemporaryDir>(m_root.filePath("exe-XXXXXX"));
        m_work = std::make_unique<QTemporaryDir>(m_root.filePath("work-XXXXXX"));
        QVERIFY(m_exe->isValid() && m_work->isValid());
        QDir exe(m_exe->path());
        QVERIFY(exe.mkpath("Excel") && exe.mkpath("TempFile"));
        QVERIFY(QFile::copy(QDir(QCoreApplication::applicationDirPath()).filePath("Excel/Circle.xlsx"),
                            exe.filePath("Excel/Circle.xlsx")));
        QVERIFY(WriteBytes(exe.filePath("TempFile/Header.txt"), Crlf({"%", "#ONumber#(#MainComment#)"})));
        QVERIFY(WriteBytes(exe.filePath("TempFile/ToolBegin.txt"),
                           Crlf({"#NNumber#(#BoreDia#)", "#TNumber#M06", "G43#HNumber#", "M98#SubPro#"})));
        QVERIFY(WriteBytes(exe.filePath("TempFile/ToolEnd.txt"), Crlf({"M05"})));
        QVERIFY(WriteBytes(exe.filePath("TempFile/Footer.txt"), Crlf({"M30", "%"})));

        m_form = std::make_unique<TBorvane_Form>();
        QVERIFY(m_form->FormCreate(m_exe->path()));
        m_form->move(100, 200);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }

    void cleanup()
    {
        m_form.reset();
        QDir::setCurrent(m_root.path()); // the NC run leaves the process in its NC folder
        m_work.reset();
        m_exe.reset();
    }

    void startButtonWritesEveryOutput()
    {
        TBorvane_Form& f = *m_form;
        const QDir work(m_work->path());
        QVERIFY(WriteBytes(work.filePath("plate.dxf"), WorkedExampleDrawing()));
        QVERIFY(DropOn(f.lblInitMsg, {QUrl::fromLocalFile(work.filePath("plate.dxf"))}));
        QVERIFY(f.cboxText->isChecked() && f.cboxExcel->isChecked());
        QTest::mouseClick(f.cboxNcData, Qt::LeftButton, {}, QPoint(4, f.cboxNcData->height() / 2));
        QVERIFY(f.cboxNcData->isChecked());
        QCOMPARE(f.leditONumber->text(), QStringLiteral("1000"));
        QCOMPARE(f.leditSubONumber->text(), QStringLiteral("1001"));

        // First run: nothing there yet, so the only message is the result.
        QList<Seen> seen = Run({Answer::Ok});
        QCOMPARE(seen.size(), 1);
        // The designed result first, then what was written where.
        QVERIFY2(seen[0].text.startsWith(QStringLiteral("円情報を書き出しました。\n 続けてドロップ可能です。\n書き出したもの:")),
                 qPrintable(seen[0].text));
        for (const char* output : {"plate.TXT", "plate.xlsx", "NcData"})
            QVERIFY2(seen[0].text.contains(work.filePath(output)), qPrintable(seen[0].text));
        QCOMPARE(seen[0].buttons, QStringLiteral("O"));
        // The run is over when its result shows: the caption is back.
        QCOMPARE(seen[0].caption, QStringLiteral("円座標取出し"));
        QCOMPARE(f.bbtnStart->text(), QStringLiteral("円座標取出し"));
        QCOMPARE(MemoLines(*f.Memo1), kMemoLines);

        QCOMPARE(ReadBytes(work.filePath("plate.TXT")), kReport);
        QCOMPARE(ReadBytes(work.filePath("NcData/O1001")), kO1001);
        QCOMPARE(ReadBytes(work.filePath("NcData/O1002")), kO1002);
        QCOMPARE(ReadBytes(work.filePath("NcData/MainPro.nc")), kMainPro);
        QCOMPARE(QDir(work.filePath("NcData")).entryList(QDir::Files, QDir::Name),
                 (QStringList{"MainPro.nc", "O1001", "O1002"}));
        CheckWorkbook(work.filePath("plate.xlsx"));
        // The edits keep the numbers that the run started from; the field has moved on.
        QCOMPARE(f.leditSubONumber->text(), QStringLiteral("1001"));
        QCOMPARE(f.session.SubONumber, 1003);

        // Second run over the same outputs: the workbook is replaced (OK), the NC folder is
        // not (Cancel), and the run reports failure.
        QVERIFY(QFile::remove(work.filePath("NcData/MainPro.nc")));
        QVERIFY(WriteBytes(work.filePath("plate.TXT"), "old report"));
        seen = Run({Answer::Ok, Answer::Cancel, Answer::Ok});
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen[0].text, kExcelQuestion);
        QCOMPARE(seen[0].buttons, QStringLiteral("OC"));
        QCOMPARE(seen[1].text, kNcQuestion);
        QCOMPARE(seen[1].buttons, QStringLiteral("OC"));
        QVERIFY2(seen[2].text.startsWith(QStringLiteral("正常に終了できませんでした。\n")), qPrintable(seen[2].text));
        QVERIFY2(seen[2].text.contains(QStringLiteral("書き出さなかったもの（キャンセルを選んだため）:\n  ＮＣデータ: ") +
                                       work.filePath("NcData")),
                 qPrintable(seen[2].text));
        QCOMPARE(seen[2].buttons, QStringLiteral("O"));
        // The questions come during the run; the result after it.
        QCOMPARE(seen[0].caption, QStringLiteral("抽出中！"));
        QCOMPARE(seen[1].caption, QStringLiteral("抽出中！"));
        QCOMPARE(seen[2].caption, QStringLiteral("円座標取出し"));
        QCOMPARE(f.bbtnStart->text(), QStringLiteral("円座標取出し"));

        QCOMPARE(ReadBytes(work.filePath("plate.TXT")), kReport);
        CheckWorkbook(work.filePath("plate.xlsx"));
        QCOMPARE(QDir(m_root.filePath("data/Trash/files")).entryList(QDir::Files), QStringList{"plate.xlsx"});
        // Cancel wrote nothing into the NC folder.
        QVERIFY(!QFile::exists(work.filePath("NcData/MainPro.nc")));
        QCOMPARE(ReadBytes(work.filePath("NcData/O1001")), kO1001);
        QCOMPARE(QDir(work.filePath("NcData")).entryList(QDir::Files, QDir::Name), (QStringList{"O1001", "O1002"}));
    }

    void summaryAfterACancelledWorkbookQuestion()
    {
        // Cancel at the workbook question: the report and the NC programs written after it are
        // named in the final message, and the workbook as skipped by the answer.
        TBorvane_Form& f = *m_form;
        const QDir work(m_work->path());
        QVERIFY(WriteBytes(work.filePath("plate.dxf"), WorkedExampleDrawing()));
        QVERIFY(WriteBytes(work.filePath("plate.xlsx"), "old workbook"));
        QVERIFY(DropOn(f.lblInitMsg, {QUrl::fromLocalFile(work.filePath("plate.dxf"))}));
        f.cboxNcData->click();
        const QList<Seen> seen = Run({Answer::Cancel, Answer::Ok});
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0].text, kExcelQuestion);
        const QString& summary = seen[1].text;
        QVERIFY2(summary.startsWith(QStringLiteral("正常に終了できませんでした。\n書き出したもの:\n")), qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("  テキスト: ") + work.filePath("plate.TXT")), qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("  ＮＣデータ: ") + work.filePath("NcData")), qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("書き出さなかったもの（キャンセルを選んだため）:\n  エクセル: ") +
                                  work.filePath("plate.xlsx")),
                 qPrintable(summary));
        QCOMPARE(ReadBytes(work.filePath("plate.xlsx")), QByteArray("old workbook"));
        QCOMPARE(ReadBytes(work.filePath("plate.TXT")), kReport);
        QCOMPARE(ReadBytes(work.filePath("NcData/MainPro.nc")), kMainPro);
    }

    void enterInTheFolderEditRunsWithTheEditsAsTheyStand()
    {
        // Enter presses the default start button without leaving the edit: the run takes the
        // folder name and the O-numbers as typed.
        TBorvane_Form& f = *m_form;
        const QDir work(m_work->path());
        QVERIFY(WriteBytes(work.filePath("plate.dxf"), WorkedExampleDrawing()));
        QVERIFY(DropOn(f.lblInitMsg, {QUrl::fromLocalFile(work.filePath("plate.dxf"))}));
        f.cboxText->click();
        f.cboxExcel->click();
        f.cboxNcData->click();
        f.leditSubONumber->setText("2000");
        f.leditNcDir->setText("NC2");
        QVERIFY(QTest::qWaitForWindowActive(&f));
        f.leditNcDir->setFocus(Qt::OtherFocusReason);
        const QList<Seen> seen = Run({Answer::Ok}, [&] { QTest::keyClick(f.leditNcDir, Qt::Key_Return); });
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].buttons, QStringLiteral("O"));
        QCOMPARE(work.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), (QStringList{"NC2", "plate.dxf"}));
        QCOMPARE(QDir(work.filePath("NC2")).entryList(QDir::Files, QDir::Name),
                 (QStringList{"MainPro.nc", "O2000", "O2001"}));
        QVERIFY(ReadBytes(work.filePath("NC2/MainPro.nc")).contains("M98P2000\r\n"));
    }

    void drawingCutOffInsideAnEntityShowsTheErrorBox()
    {
        TBorvane_Form& f = *m_form;
        const QDir work(m_work->path());
        QByteArray cut = WorkedExampleDrawing();
        cut.truncate(cut.indexOf("15.0")); // inside the second circle, after its "10" code
        QVERIFY(WriteBytes(work.filePath("cut.dxf"), cut));
        QVERIFY(DropOn(f.lblInitMsg, {QUrl::fromLocalFile(work.filePath("cut.dxf"))}));
        f.cboxNcData->click();

        const QList<Seen> seen = Run({Answer::Ok});
        QCOMPARE(seen.size(), 1);
        // In the program's own dialog, in Japanese, naming the drawing.
        QCOMPARE(seen[0].buttons, QStringLiteral("O"));
        QVERIFY2(seen[0].text.startsWith(QStringLiteral("正常に終了できませんでした。\n図面が ")) &&
                     seen[0].text.contains(QStringLiteral(" 行目 で途中で切れています: ") + work.filePath("cut.dxf")),
                 qPrintable(seen[0].text));
        QCOMPARE(f.bbtnStart->text(), QStringLiteral("円座標取出し"));
        // The circle before the cut stays listed; nothing was written.
        QCOMPARE(MemoLines(*f.Memo1), QStringList{kMemoLines[0]});
        QCOMPARE(work.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"cut.dxf"});
        QVERIFY(f.isVisible());
    }

private:
    enum class Answer { Ok, Cancel };

    // Presses the start button (or does what press says) and answers each modal window that
    // the run shows, in order; returns what they showed.
    QList<Seen> Run(const std::vector<Answer>& answers, std::function<void()> press = {})
    {
        QList<Seen> seen;
        std::vector<std::function<void(QWidget*)>> steps;
        for (const Answer answer : answers)
            steps.push_back([this, &seen, answer](QWidget* w) {
                Seen s;
                s.caption = m_form->bbtnStart->text();
                if (auto* dlg = qobject_cast<TqMessageDlg*>(w)) {
                    s.text = dlg->reditMsg->toPlainText();
                    for (QPushButton* b : {dlg->bbtnOK, dlg->bbtnCancel, dlg->bbtnAbort})
                        if (b->isVisible())
                            s.buttons += b == dlg->bbtnOK ? "O" : b == dlg->bbtnCancel ? "C" : "A";
                    seen.append(s);
                    (answer == Answer::Ok ? dlg->bbtnOK : dlg->bbtnCancel)->click();
                } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
                    s.text = box->text();
                    s.buttons = box->icon() == QMessageBox::Critical ? "error box" : "other box";
                    seen.append(s);
                    box->accept();
                } else {
                    s.buttons = "unexpected " + QString::fromLatin1(w->metaObject()->className());
                    seen.append(s);
                    w->close();
                }
            });
        ModalScript script(std::move(steps));
        if (press)
            press();
        else
            QTest::mouseClick(m_form->bbtnStart, Qt::LeftButton);
        // The run goes on in its own thread; its questions come through the event loop.
        if (!QTest::qWaitFor([this] { return !m_form->IsRunning(); }, 60000))
            seen.append(Seen{QString(), QStringLiteral("run did not end"), QString()});
        // A window beyond the expected ones shows in the result as well.
        for (size_t i = 0; i < script.unexpected; ++i)
            seen.append(Seen{QString(), QStringLiteral("unexpected window"), QString()});
        return seen;
    }

    // The sheet "Data" holds the table from row 2 on; the rest is the template's.
    void CheckWorkbook(const QString& path)
    {
        const QJsonArray out = DataRows(path);
        const QJsonArray templ = DataRows(QDir(m_exe->path()).filePath("Excel/Circle.xlsx"));
        QCOMPARE(out.size(), 5);
        QCOMPARE(QJsonValue(out[0]), QJsonValue(templ[0]));
        const double expected[3][3] = {{3, 15, 40}, {5, 10, 20}, {5, 30, 20}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                const QJsonValue cell = out[r + 1].toArray()[c];
                QVERIFY2(cell.isDouble(), qPrintable(QStringLiteral("row %1 column %2").arg(r + 2).arg(c + 1)));
                QCOMPARE(cell.toDouble(), expected[r][c]);
            }
        QCOMPARE(QJsonValue(out[4]), QJsonValue(templ[4]));
    }

    QTemporaryDir m_root;
    std::unique_ptr<QTemporaryDir> m_exe;
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<TBorvane_Form> m_form;
};

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
