// The window's wording tables, which need no window: what was left out, the error kinds, the
// refusals of a drawing and of an output, in Japanese.

#include "app/Borvane_Form.h"
#include "app/Messages.h"
#include "extract/DxfScanner.h"
#include "extract/ScanError.h"
#include "platform/AtomicFile.h"
#include "platform/xlsx/WorkbookError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/stat.h>

class TestWording : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup() { m_dir.reset(); }

    void skippedCirclesNote()
    {
        SkippedShapes skipped;
        QVERIFY(SkippedCirclesNote(skipped).isEmpty());
        skipped.ellipses = 2;
        skipped.tilted = 1;
        skipped.paperSpace = 3;
        QCOMPARE(SkippedCirclesNote(skipped), QStringLiteral("楕円になった円 2 個、傾いた円 1 個、用紙空間の円 3 個を除外しました。"));
    }

    // The result's first line: the success line only when nothing was left out; holes left out
    // head the message, for several drawings their sum above the drawings' blocks.
    void resultHeading_data()
    {
        QTest::addColumn<QList<int>>("leftOut"); // per drawing; -1: a run that failed
        QTest::addColumn<QString>("first");
        QTest::newRow("one, complete") << QList<int>{0} << WindowText::Succeeded.section(QStringLiteral("\r\n"), 0, 0);
        QTest::newRow("one, holes left out") << QList<int>{3} << WindowText::NotMachinedHeading.arg(3);
        QTest::newRow("several, complete") << QList<int>{0, 0} << WindowText::SeveralDone.arg(2).arg(2);
        QTest::newRow("several, holes left out") << QList<int>{2, 0, 5} << WindowText::NotMachinedHeading.arg(7);
        QTest::newRow("failed") << QList<int>{-1} << WindowText::Failed;
    }

    void resultHeading()
    {
        QFETCH(QList<int>, leftOut);
        QFETCH(QString, first);
        QList<RunReport> reports;
        for (const int n : leftOut) {
            RunReport report;
            report.drawing = QStringLiteral("/shop/plate%1.dxf").arg(reports.size());
            report.ending = n < 0 ? RunReport::Ending::Failed : RunReport::Ending::Succeeded;
            report.notMachined = static_cast<size_t>(std::max(n, 0));
            OutputReport text;
            text.status = OutputReport::Status::Written;
            text.path = QStringLiteral("/shop/plate.TXT");
            report.outputs << text;
            reports << report;
        }
        const QStringList lines = WindowText::Summary(reports).split(QLatin1Char('\n'));
        QCOMPARE(lines.first().section(QLatin1Char('\r'), 0, 0), first);
        QCOMPARE(lines.count(WindowText::SummaryWritten), reports.size());
        size_t sum = 0;
        for (const int n : leftOut)
            sum += static_cast<size_t>(std::max(n, 0));
        QCOMPARE(WindowText::NotMachined(reports), sum);
        QVERIFY(sum == 0 || !WindowText::Summary(reports).contains(WindowText::Succeeded));
    }

    void errorKindsInJapanese_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("error");   // errno of the system's reason, 0 for none
        QTest::addColumn<QString>("expected");
        QTest::newRow("cannot write, no permission") << int(ErrorKind::CannotWrite) << EACCES
                                                     << "書き込めません: /shop/plate.TXT（フォルダに書き込み権限がありません）";
        QTest::newRow("cannot write, disk full") << int(ErrorKind::CannotWrite) << ENOSPC
                                                 << "書き込めません: /shop/plate.TXT（ディスクの空きがありません）";
        QTest::newRow("cannot read, missing") << int(ErrorKind::CannotRead) << ENOENT
                                              << "読み込めません: /shop/plate.TXT（ファイルまたはフォルダがありません）";
        QTest::newRow("bad drawing") << int(ErrorKind::BadDrawing) << 0
                                     << "図面を読み取れません: /shop/plate.TXT の 12 行目付近（途中で切れているか、DXF 図面ではありません）";
        QTest::newRow("bad value") << int(ErrorKind::BadValue) << 0 << "入力が正しくありません（";
        QTest::newRow("out of memory") << int(ErrorKind::OutOfMemory) << 0
                                       << "メモリが足りません: /shop/plate.TXT（図面が大きすぎます）";
        QTest::newRow("other") << int(ErrorKind::Other) << 0 << "処理を続けられませんでした（";
    }

    void errorKindsInJapanese()
    {
        QFETCH(int, kind);
        QFETCH(int, error);
        QFETCH(QString, expected);
        const BorvaneError e(QStringLiteral("English text"), static_cast<ErrorKind>(kind), QStringLiteral("/shop/plate.TXT"),
                             kind == int(ErrorKind::BadDrawing) ? 12 : 0,
                             error ? QString::fromLocal8Bit(std::strerror(error)) : QString());
        const QString worded = WindowText::WordError(e);
        QVERIFY2(worded.startsWith(expected), qPrintable(worded));
    }

    void drawingRefusalsInJapanese_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder") << "folder" << "同じ名前のフォルダがあります";
        QTest::newRow("a pipe") << "fifo" << "普通のファイルではありません（パイプや装置など）";
    }

    void drawingRefusalsInJapanese()
    {
        // A drawing refused for what stands at its path is worded like the same cause of an
        // output, not with the scanner's English reason.
        QFETCH(QString, place);
        QFETCH(QString, reason);
        const QString path = m_dir->filePath(QStringLiteral("plate.dxf"));
        if (place == "folder")
            QVERIFY(QDir(m_dir->path()).mkpath("plate.dxf"));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        CircleLines memo;
        try {
            ScanDxfCircles(path, memo);
            QFAIL("the drawing was read");
        } catch (const BorvaneError& e) {
            QCOMPARE(WindowText::WordError(e), QStringLiteral("読み込めません: %1（%2）").arg(QDir::toNativeSeparators(path), reason));
        }
        QVERIFY(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
    }

    void readerErrorsInJapanese_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("expected");
        using Kind = ReaderError::Kind;
        const int line = int(ReaderError::Unit::Line), byte = int(ReaderError::Unit::Byte);
        QTest::newRow("not its format") << int(Kind::NotThisFormat) << line << WindowText::DrawingNotDxf.arg("%1");
        QTest::newRow("cut off at a byte") << int(Kind::CutOff) << byte << WindowText::DrawingCutOff.arg("%1", WindowText::AtByte.arg(7));
        QTest::newRow("a bad number") << int(Kind::BadNumber) << line << WindowText::DrawingBadNumber.arg("%1", WindowText::AtLine.arg(7));
        QTest::newRow("too many") << int(Kind::TooMany) << line << WindowText::DrawingTooMany.arg("%1", WindowText::AtLine.arg(7));
    }

    void readerErrorsInJapanese()
    {
        // Whatever format's reader refused the drawing, the window words the neutral error.
        QFETCH(int, kind);
        QFETCH(int, unit);
        QFETCH(QString, expected);
        const QString path = QStringLiteral("/shop/plate.jww");
        try {
            try {
                throw ReaderError(ReaderError::Kind(kind), path, ReaderError::Unit(unit), 7, QStringLiteral("detail"));
            } catch (const ReaderError&) {
                throw ScanError(QStringLiteral("unread"), ErrorKind::BadDrawing, path, 7);
            }
        } catch (const BorvaneError& e) {
            QCOMPARE(WindowText::WordError(e), expected.arg(path));
        }
    }

    void openFilterListsTheFormats()
    {
        QCOMPARE(WindowText::OpenDialogFilter(), QStringLiteral("DXF 図面 (*.dxf *.DXF);;すべてのファイル (*)"));
        RegisterDrawingFormat({QStringLiteral("JWW"), {QStringLiteral("jww")}, nullptr, nullptr});
        QCOMPARE(WindowText::OpenDialogFilter(),
                 QStringLiteral("すべての図面 (*.dxf *.DXF *.jww *.JWW);;DXF 図面 (*.dxf *.DXF);;JWW 図面 (*.jww *.JWW);;"
                                "すべてのファイル (*)"));
    }

    void fileCausesInJapanese_data()
    {
        QTest::addColumn<QString>("place");    // what stands where the output goes
        QTest::addColumn<bool>("asWorkbook");  // the failure passed on as the workbook's
        QTest::addColumn<QString>("reason");
        for (const bool workbook : {false, true}) {
            const char* suffix = workbook ? ", workbook output" : "";
            QTest::addRow("a folder%s", suffix) << "folder" << workbook << "同じ名前のフォルダがあります";
            QTest::addRow("a pipe%s", suffix) << "fifo" << workbook << "普通のファイルではありません（パイプや装置など）";
            QTest::addRow("no name%s", suffix) << "" << workbook << "ファイル名がありません";
        }
    }

    void fileCausesInJapanese()
    {
        // A refusal of the file's own, not the system's, reaches the window as a typed cause,
        // also when the workbook layer passes it on as its own failure.
        QFETCH(QString, place);
        QFETCH(bool, asWorkbook);
        QFETCH(QString, reason);
        const QString path = place.isEmpty() ? QString() : m_dir->filePath("plate.xlsx");
        if (place == "folder")
            QVERIFY(QDir().mkpath(path));
        if (place == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QString worded;
        try {
            const AtomicFileWriter writer(path, AtomicFileWriter::Link::Replace);
            QFAIL("no error");
        } catch (const BorvaneError& e) {
            worded = asWorkbook ? WindowText::WordError(WorkbookError::FromOutputError(e)) : WindowText::WordError(e);
        }
        QCOMPARE(worded, QStringLiteral("書き込めません: %1（%2）").arg(path, reason));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir; // a fresh one for every test
};

QTEST_GUILESS_MAIN(TestWording)
#include "tst_wording.moc"
